#include "platform/core/Shutdown.h"

#include <QCoreApplication>
#include <mutex>

#include "platform/core/SerialQueue.h"
#include "platform/core/TemporaryFolder.h"
#include "platform/core/WorkerThreads.h"

namespace core {

void Shutdown::install() {
    static std::once_flag installed;
    std::call_once(installed, [] { qAddPostRoutine(&Shutdown::run); });
}

void Shutdown::run() {
    // Queues first: what they still run may start a worker (a conversion), which the
    // second step then cancels.
    SerialQueue::shutDownAll();
    WorkerThreads::shutDownAll();
    // Only now: a queue's last work or a cancelled worker (a download's file, a killed
    // conversion's output) may still have written into it.
    TemporaryFolder::removeClaimed();
}

}  // namespace core
