#include "tests/e2e/save_driver/StopPoints.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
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
    for (;;) ::pause();
}

// "before rename /download-" and the like, for the path part that SAVE_DRIVER_STOP names.
void around(const char* when, const char* call, const char* path) {
    if (wanted() == nullptr || path == nullptr) return;
    const std::string prefix = std::string(when) + " " + call + " ";
    const std::string name = wanted();
    if (name.rfind(prefix, 0) != 0) return;
    stopIf(std::strstr(path, name.c_str() + prefix.size()) != nullptr, name);
}

// The file behind a descriptor, for the calls that name none.
std::string pathOf(int descriptor) {
    char path[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

template <typename Function>
Function* real(const char* symbol) {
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

pid_t fork() noexcept {
    static auto* const next = real<pid_t()>("fork");
    stopIf(true, "before fork");
    const pid_t child = next();
    // The child must not stop: it may only make async-signal-safe calls until it execs.
    if (child > 0) stopIf(true, "after fork");
    return child;
}

}  // extern "C"
