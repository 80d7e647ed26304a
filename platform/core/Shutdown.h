#pragma once

namespace core {

// The orderly end of the process's threads. Just before the Qt application object goes
// (a Qt post routine, which runs first in its destructor), every serial queue stops, the
// last made first, and then every worker thread is cancelled and joined: no thread of ours
// runs on into a process whose application, and later whose statics, are gone. Last, with
// nothing left to write into it, the process's temporary folder is removed.
class Shutdown {
public:
    // Arranges the end; the queues, the worker threads and the temporary folder call it
    // when they are made.
    static void install();
    // The end itself; idempotent.
    static void run();
};

}  // namespace core
