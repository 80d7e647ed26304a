#include "platform/core/Shutdown.h"

#include <QCoreApplication>
#include <mutex>

#include "platform/core/SerialQueue.h"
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
}

}  // namespace core
