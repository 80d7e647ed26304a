/*
 * Gives each piece of blocking work a thread of its own and keeps that thread in one mutex-guarded
 * list until it is taken off to be joined. Starting work first collects the threads that have
 * ended; shutdown marks the list closed, empties it, cancels what still runs and then joins. Both
 * join after letting go of the mutex, so work that itself tries to start a thread cannot deadlock
 * with them.
 */
#include "platform/core/WorkerThreads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Shutdown.h"

namespace core {

namespace {

struct Worker {
    std::thread thread;
    std::function<void()> cancel;
    std::atomic<bool> finished{false};
};

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Worker>> workers;
    bool shutDown = false;
};

Registry& registry() {
    // Never deleted, so it can still be used while static objects are being destroyed.
    static auto* workers = new Registry();
    return *workers;
}

}  // namespace

bool WorkerThreads::start(std::function<void()> work, std::function<void()> cancel) {
    Shutdown::install();
    auto& workers = registry();
    std::vector<std::shared_ptr<Worker>> done;
    {
        std::lock_guard lock(workers.mutex);
        if (workers.shutDown) return false;
        // Threads whose work has ended are joined as new ones start, so the list stays short.
        std::erase_if(workers.workers, [&done](const auto& worker) {
            if (!worker->finished) return false;
            done.push_back(worker);
            return true;
        });
        auto worker = std::make_shared<Worker>();
        worker->cancel = std::move(cancel);
        // The raw pointer stays valid: the list, or the local vector that takes over from it,
        // holds the worker until the thread is joined.
        worker->thread = std::thread([worker = worker.get(), work = std::move(work)] {
            work();
            worker->finished = true;
        });
        workers.workers.push_back(std::move(worker));
    }
    for (const auto& worker : done) worker->thread.join();
    return true;
}

void WorkerThreads::shutDownAll() {
    std::vector<std::shared_ptr<Worker>> running;
    {
        auto& workers = registry();
        std::lock_guard lock(workers.mutex);
        workers.shutDown = true;
        running.swap(workers.workers);
    }
    for (const auto& worker : running) {
        // The work may end between this check and the call, so `cancel` has to tolerate finished
        // work.
        if (!worker->finished && worker->cancel) worker->cancel();
    }
    for (const auto& worker : running) worker->thread.join();
}

}  // namespace core
