/*
 * Runs each queue as a QThread whose event loop delivers work posted to a context object living on
 * that thread. A process-wide registry holds weak references to the queues, so that shutDownAll()
 * can stop them while their owners still exist. Stopping marks the queue, posts the quit behind
 * the work already queued and waits for the thread.
 */
#include "platform/core/SerialQueue.h"

#include <QObject>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/Shutdown.h"

namespace core {

namespace detail {

struct SerialQueueState {
    std::string name;
    QThread thread;
    QObject* context = nullptr;  // deleted on the queue's thread when it ends
    std::mutex mutex;
    bool stopped = false;

    void stop() {
        {
            // Shared with async(), so no work can slip in behind the quit.
            std::lock_guard lock(mutex);
            if (stopped) return;
            stopped = true;
            // Queued after everything else, so earlier work still runs.
            QMetaObject::invokeMethod(context, [this] { thread.quit(); }, Qt::QueuedConnection);
        }
        // Waits without the lock, since work still running may call async() on this queue and
        // needs it; that new work is dropped.
        thread.wait();
    }
};

}  // namespace detail

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<detail::SerialQueueState>> queues;  // in the order made
    bool shutDown = false;
};

Registry& registry() {
    // Never deleted, so it outlasts the statics that may still reach it.
    static auto* queues = new Registry();
    return *queues;
}

}  // namespace

SerialQueue::SerialQueue(const std::string& name) : state(std::make_shared<detail::SerialQueueState>()) {
    state->name = name;
    state->thread.setObjectName(QString::fromStdString(name));
    Shutdown::install();
    auto& queues = registry();
    std::lock_guard lock(queues.mutex);
    if (queues.shutDown) {
        // The context stays null and the thread unstarted; the flag keeps async() and stop() from
        // touching either.
        state->stopped = true;
        return;
    }
    std::erase_if(queues.queues, [](const auto& queue) { return queue.expired(); });
    queues.queues.push_back(state);
    state->context = new QObject();
    // Queued calls run on the thread their context belongs to, so this move is what takes the work
    // off the caller's thread.
    state->context->moveToThread(&state->thread);
    QObject::connect(&state->thread, &QThread::finished, state->context, &QObject::deleteLater);
    state->thread.start();
}

SerialQueue::~SerialQueue() { state->stop(); }

void SerialQueue::async(std::function<void()> work) {
    std::lock_guard lock(state->mutex);
    if (state->stopped) return;
    QMetaObject::invokeMethod(state->context, std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const { return QThread::currentThread() == &state->thread; }

const std::string& SerialQueue::name() const { return state->name; }

QObject* SerialQueue::context() const { return state->context; }

void SerialQueue::shutDownAll() {
    std::vector<std::shared_ptr<detail::SerialQueueState>> running;
    {
        auto& queues = registry();
        std::lock_guard lock(queues.mutex);
        queues.shutDown = true;
        for (auto it = queues.queues.rbegin(); it != queues.queues.rend(); ++it) {
            // The shared pointer keeps the state and its thread object alive until stop() returns,
            // even if the owner lets go meanwhile. Expired entries are skipped.
            if (auto queue = it->lock()) running.push_back(std::move(queue));
        }
        // Leaves nothing for a second call to stop.
        queues.queues.clear();
    }
    // Not under the registry's lock: the work still queued may make or drop queues.
    for (const auto& queue : running) queue->stop();
}

}  // namespace core
