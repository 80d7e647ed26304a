#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace core {

namespace detail {
struct SerialQueueState;
}

// A named worker thread with an event loop of its own; work runs one item at a time,
// in the order queued. Qt objects made inside the work belong to this thread.
class SerialQueue {
public:
    explicit SerialQueue(const std::string& name);
    // Runs what is still queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues work on this queue; callable from any thread. Work given to a stopped queue
    // is dropped.
    void async(std::function<void()> work);
    // True when called from inside this queue's work.
    bool isCurrent() const;
    const std::string& name() const;
    // An object that lives on the queue's thread (a parent or context for Qt objects).
    QObject* context() const;

    // Stops every queue of the process, the last made first: each runs what is queued
    // and its thread ends. Queues made afterwards never start a thread. Runs by itself
    // (core::Shutdown) just before the Qt application object goes.
    static void shutDownAll();

private:
    std::shared_ptr<detail::SerialQueueState> state;
};

}  // namespace core
