#pragma once

#include <functional>
#include <memory>

namespace services {

// One running copy of the application per home. The first start holds a lock on a file in
// the private data folder (the kernel lets it go when the process ends, however it ends) and
// listens on a local socket beside it; a later start finds the lock taken and asks that copy
// over the socket to come forward. Main thread only.
class SingleInstance {
public:
    // Made on first use, never destroyed.
    static SingleInstance& shared();

    // True for the first copy, which keeps the lock to its end; false when another copy of
    // this home runs, after asking it to come forward (when it can be reached within a second).
    bool claim();

    // Runs in the first copy, on the main queue, each time a later start asks it to come forward.
    std::function<void()> onActivationRequest;

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance();
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace services
