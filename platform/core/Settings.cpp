/*
 * Builds one JSON object from up to three layers and answers lookups from it. load() starts empty
 * and lays each source over the result so far, so later sources win. A source that cannot be used
 * is reported and skipped, leaving the earlier layers as they were. After loading, the values are
 * only read.
 */
#include "platform/core/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/Console.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Paths.h"

namespace core {

namespace {
constexpr const char* kBuiltIn = ":/keepsake/Settings.json";

// Lines name the file and the fault only: a parser message could quote a secret value.
void reportSkipped(const std::string& file, const std::string& reason) {
    Console::print("⚠️ Settings file skipped: " + file + " (" + reason + ")");
}

// The patch is parsed and checked in full before values changes, so a bad file never applies in
// part. Objects merge key by key, null removes a key, and anything else, arrays included, is
// replaced whole: {"a":{"x":1,"y":2}} overlaid with {"a":{"y":null,"z":3}} gives
// {"a":{"x":1,"z":3}}.
void overlay(nlohmann::json& values, const std::string& file, const std::string& text) {
    nlohmann::json patch;
    try {
        patch = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        reportSkipped(file, "not valid JSON at byte " + std::to_string(error.byte));
        return;
    }
    if (!patch.is_object()) {
        reportSkipped(file, "not a JSON object");
        return;
    }
    values.merge_patch(patch);
}

// The whole file, or none when it cannot be read (also a folder in its place).
std::optional<std::string> readWhole(const std::filesystem::path& file) {
    const FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor) return std::nullopt;
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(descriptor.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Text read so far is thrown away, so a cut-off file is never parsed.
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

void overlayFile(nlohmann::json& values, const std::filesystem::path& file, bool mustExist) {
    std::error_code error;
    // With an error code the check does not throw.
    if (!std::filesystem::exists(file, error)) {
        if (mustExist) reportSkipped(file.string(), "no such file");
        return;
    }
    const auto text = readWhole(file);
    if (!text) {
        reportSkipped(file.string(), "unreadable");
        return;
    }
    overlay(values, file.string(), *text);
}

nlohmann::json load() {
    nlohmann::json values = nlohmann::json::object();
    QFile builtIn(kBuiltIn);
    if (builtIn.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = builtIn.readAll();
        overlay(values, kBuiltIn, bytes.toStdString());
    } else {
        reportSkipped(kBuiltIn, "missing from the program");
    }
    overlayFile(values, Paths::configDirectory() / "settings.json", false);
    // A file named on purpose is reported when absent; the user's own file may be absent without a
    // word.
    if (const char* named = std::getenv("KEEPSAKE_SETTINGS"); named != nullptr && *named != '\0') {
        overlayFile(values, named, true);
    }
    return values;
}
}  // namespace

const Settings& Settings::shared() {
    // Made once, even when threads race for it, and never destroyed, so references from value()
    // stay valid to the end of the process.
    static const Settings* settings = new Settings(load());
    return *settings;
}

// Parentheses matter here: braces could wrap the object in a one-element JSON array.
Settings::Settings(nlohmann::json values) : values(std::move(values)) {}

const nlohmann::json& Settings::value(std::string_view key) const {
    // Static, because the caller gets a reference that must outlive the call.
    static const nlohmann::json absent;
    if (!values.is_object()) return absent;
    const auto found = values.find(std::string(key));
    return found == values.end() ? absent : *found;
}

std::optional<std::string> Settings::text(std::string_view key) const {
    const auto& found = value(key);
    // Nothing is converted: the number 5 gives no text, not "5".
    if (!found.is_string()) return std::nullopt;
    return found.get<std::string>();
}

std::string Settings::text(std::string_view key, std::string_view fallback) const {
    // The fallback also covers null and values of another type, but an empty string that was set
    // is kept.
    return text(key).value_or(std::string(fallback));
}

}  // namespace core
