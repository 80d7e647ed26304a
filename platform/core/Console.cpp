/*
 * Writes lines to standard output and passes each one to the registered listeners. One mutex
 * covers the write, the listener table and the calls, so listeners get lines in the order they
 * were written.
 */
#include "platform/core/Console.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace core {

namespace {
struct ConsoleState {
    std::mutex mutex;
    std::map<int, Console::Listener> listeners;
    int nextHandle = 1;
};

ConsoleState& state() {
    // Never destroyed, so code that runs during exit can still print.
    static auto* shared = new ConsoleState();
    return *shared;
}

void writeWhole(const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written <= 0) return;  // a closed console loses the line; nothing else to do
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}
// The line's first kMaxLineBytes bytes, less any character they would split, and its length.
std::string shortened(std::string_view line) {
    if (line.size() <= Console::kMaxLineBytes) return std::string(line);
    // `end` is the first byte dropped. If a three-byte character starts at 4095, byte 4096 is a
    // continuation byte, so `end` moves back to 4095 and the whole character goes.
    std::size_t end = Console::kMaxLineBytes;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return std::string(line.substr(0, end)) + "… (cut, " + std::to_string(line.size()) + " bytes in all)";
}
}  // namespace

void Console::print(std::string_view whole) {
    const std::string line = shortened(whole);
    std::string text = line;
    text.push_back('\n');
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    writeWhole(text);
    // The lock is still held here, so a listener must not print, add or remove listeners. It gets
    // the shortened line without the newline.
    for (auto& [handle, listener] : shared.listeners) listener(line);
}

int Console::addListener(Listener listener) {
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    // Handles are not reused, so removing one again does not hit a later listener.
    const int handle = shared.nextHandle++;
    shared.listeners.emplace(handle, std::move(listener));
    return handle;
}

void Console::removeListener(int handle) {
    auto& shared = state();
    std::lock_guard lock(shared.mutex);
    shared.listeners.erase(handle);
}

}  // namespace core
