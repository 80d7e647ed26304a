/*
 * Wraps several C library calls so that the driver halts at one chosen step and can be killed
 * there. A file-system wrapper looks up the next definition with dlsym, shows its path to around
 * before passing the call on and, in some wrappers, again after success. On a match with the name
 * from wanted, control never comes back. fork and prctl work as a pair: fork records its process
 * id and a flag, and the child's copies tell prctl to wait for the parent's death.
 */
#include "tests/e2e/save_driver/StopPoints.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/core/Console.h"

namespace {

const char* wanted() {
    static const char* const name = ::getenv("SAVE_DRIVER_STOP");
    return name;
}

void stopIf(bool matches, const std::string& moment) {
    if (!matches || wanted() == nullptr || moment != wanted()) return;
    core::Console::print("stop: " + moment);
    // pause returns once a signal handler has run, so the loop is what keeps the process here
    // until it is killed.
    for (;;) ::pause();
}

// "before rename /download-" and the like, for the path part that SAVE_DRIVER_STOP names.
void around(const char* when, const char* call, const char* path) {
    if (wanted() == nullptr || path == nullptr) return;
    const std::string prefix = std::string(when) + " " + call + " ";
    const std::string name = wanted();
    // The name has to begin with the prefix, whose closing space keeps "rename" apart from
    // "renameat2". For "before rename /download-" the prefix is "before rename ", and "/download-"
    // is then looked for anywhere in the path.
    if (name.rfind(prefix, 0) != 0) return;
    stopIf(std::strstr(path, name.c_str() + prefix.size()) != nullptr, name);
}

// The file behind a descriptor, for the calls that name none.
std::string pathOf(int descriptor) {
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path);
    // readlink writes no closing zero, so the length it returns bounds the string.
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

template <typename Function>
Function* real(const char* symbol) {
    // RTLD_NEXT skips this definition and finds the one behind it; calling the function by its own
    // name would recurse without end.
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

namespace savedriver {

void stopAtTheEnd() { stopIf(true, "complete"); }

}  // namespace savedriver

extern "C" {

int mkostemp(char* pattern, int flags) {
    static auto* const next = real<int(char*, int)>("mkostemp");
    around("before", "mkostemp", pattern);
    const int made = next(pattern, flags);
    // By now the X's that end the pattern have been replaced by the name that was made, so a PART
    // meant to match both before and after has to come from the fixed text.
    if (made >= 0) around("after", "mkostemp", pattern);
    return made;
}

int rename(const char* from, const char* to) noexcept {
    static auto* const next = real<int(const char*, const char*)>("rename");
    around("before", "rename", from);
    const int renamed = next(from, to);
    if (renamed == 0) around("after", "rename", from);
    return renamed;
}

int link(const char* from, const char* to) noexcept {
    static auto* const next = real<int(const char*, const char*)>("link");
    around("before", "link", to);
    const int linked = next(from, to);
    if (linked == 0) around("after", "link", to);
    return linked;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
    static auto* const next = real<int(int, const char*, int, const char*, unsigned int)>("renameat2");
    around("before", "renameat2", from);
    const int renamed = next(fromFolder, from, toFolder, to, flags);
    if (renamed == 0) around("after", "renameat2", from);
    return renamed;
}

int remove(const char* path) noexcept {
    static auto* const next = real<int(const char*)>("remove");
    around("before", "remove", path);
    return next(path);
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t length,
                        unsigned int flags) noexcept {
    static auto* const next = real<ssize_t(int, loff_t*, int, loff_t*, size_t, unsigned int)>("copy_file_range");
    around("before", "copy_file_range", pathOf(to).c_str());
    return next(from, fromOffset, to, toOffset, length, flags);
}

namespace {
// Set before a fork, read by the child, which may only make async-signal-safe calls.
pid_t forkingProcess = 0;
bool childWaitsForItsParent = false;
// Found on first use, which comes before any fork: libraries call prctl while they load.
auto* realPrctl() {
    static auto* const next = real<int(int, unsigned long, unsigned long, unsigned long, unsigned long)>("prctl");
    return next;
}
}  // namespace

pid_t fork() noexcept {
    static auto* const next = real<pid_t()>("fork");
    stopIf(true, "before fork");
    // Called only for its effect: the dlsym lookup is finished in the parent, so the child finds
    // the pointer ready.
    realPrctl();
    forkingProcess = ::getpid();
    childWaitsForItsParent = wanted() != nullptr && std::strcmp(wanted(), "child before prctl") == 0;
    const pid_t child = next();
    if (child > 0) stopIf(true, "after fork");
    return child;
}

// "child before prctl": a new child, before it asks to die with its parent, waits until
// that parent has been killed and then goes on.
int prctl(int option, ...) noexcept {
    va_list list;
    va_start(list, option);
    unsigned long arguments[4];
    for (auto& argument : arguments) argument = va_arg(list, unsigned long);
    va_end(list);
    // The parent holds the same flag, so the process id is what tells the child apart.
    if (childWaitsForItsParent && ::getpid() != forkingProcess) {
        childWaitsForItsParent = false;
        constexpr char line[] = "stop: child before prctl\n";
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, line, sizeof line - 1);
        // Once the parent dies the child is given another parent, getppid changes and the loop,
        // which looks about every millisecond, ends.
        const timespec pause{0, 1'000'000};
        while (::getppid() == forkingProcess) ::nanosleep(&pause, nullptr);
    }
    return realPrctl()(option, arguments[0], arguments[1], arguments[2], arguments[3]);
}

}  // extern "C"
