#pragma once

namespace services {

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in the terminal, the terminal closed) end the
// app as closing its window does, so that the orderly end runs and its temporary folder goes;
// left at their default they would kill it outright. Programs the app starts get the default
// actions back when they exec.
class QuitSignals {
public:
    // Call once, on the main thread, after the application object is made.
    static void install();
};

}  // namespace services
