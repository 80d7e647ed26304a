/*
 * Registers a console listener that copies each line into a list, and answers questions about that
 * list under the same mutex, so one thread may print while another looks.
 */
#include "platform/core/testing/ConsoleCapture.h"

#include "platform/core/Console.h"

namespace core::testing {

// `handle` is declared last, so the mutex and the list already exist when the listener can first
// run.
ConsoleCapture::ConsoleCapture()
    : handle(Console::addListener([this](std::string_view line) {
          std::lock_guard lock(mutex);
          recorded.emplace_back(line);
      })) {}

ConsoleCapture::~ConsoleCapture() { Console::removeListener(handle); }

// Returns a copy, which the caller can walk without the lock while more lines arrive.
std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard lock(mutex);
    return recorded;
}

bool ConsoleCapture::hasLine(std::string_view line) const {
    std::lock_guard lock(mutex);
    for (const auto& recordedLine : recorded) {
        if (recordedLine == line) return true;
    }
    return false;
}

bool ConsoleCapture::hasLineStartingWith(std::string_view prefix) const {
    std::lock_guard lock(mutex);
    for (const auto& line : recorded) {
        if (std::string_view(line).starts_with(prefix)) return true;
    }
    return false;
}

void ConsoleCapture::clear() {
    std::lock_guard lock(mutex);
    recorded.clear();
}

}  // namespace core::testing
