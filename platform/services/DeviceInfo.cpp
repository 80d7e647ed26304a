/*
 * Reads the machine type, system version and host name from the system on each call, and keeps one
 * UUID per installation in a file. The identifier comes from that file when it holds a valid one.
 * Otherwise a new one is written to a partial file, put in place under the final name and read
 * back, so the caller gets what later calls will find.
 */
#include "platform/services/DeviceInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/Paths.h"
#include "platform/core/Uuid.h"

namespace services {

namespace {

constexpr const char* kVendorFile = "vendor-id";

std::string kernelRelease() {
    struct utsname names;
    std::memset(&names, 0, sizeof names);
    if (::uname(&names) != 0) return {};
    return names.release;
}

// An os-release value: unquoted, or in single or double quotes with backslash escapes.
std::string unquote(std::string value) {
    // A value whose quotes do not match is returned as it stands. The bound on i + 2 keeps a
    // backslash right before the closing quote as a plain character, so that quote never enters
    // the result.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[i] == '\\' && i + 2 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return value;
}

bool isUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::optional<std::string> readVendorFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    // Only the first line counts, and it must be exactly a UUID: an empty, cut-off or CR-ended
    // line reads as no identifier.
    if (!in || !std::getline(in, text) || !isUuid(text)) return std::nullopt;
    return text;
}

}  // namespace

std::string DeviceInfo::machineIdentifier() {
    struct utsname names;
    std::memset(&names, 0, sizeof names);
    if (::uname(&names) != 0) return {};
    std::string identifier;
    for (const char byte : names.machine)
        if (byte != '\0') identifier += byte;
    return identifier;
}

std::string DeviceInfo::systemVersion(const std::filesystem::path& osRelease) {
    std::ifstream in(osRelease);
    std::string line;
    while (in && std::getline(in, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = unquote(line.substr(std::strlen("VERSION_ID=")));
        if (!value.empty()) return value;
    }
    return kernelRelease();
}

std::string DeviceInfo::deviceName() {
    char name[256] = {};
    // The last byte stays zero, since gethostname may leave a truncated name unterminated.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::optional<std::string> DeviceInfo::vendorIdentifier() {
    try {
        return vendorIdentifier(core::Paths::dataDirectory());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> DeviceInfo::vendorIdentifier(const std::filesystem::path& folder) {
    const auto file = folder / kVendorFile;
    if (auto kept = readVendorFile(file)) return kept;

    // Written beside and linked into place, so a crash never leaves half an identifier and
    // a second process that got there first keeps its own.
    const std::string made = core::makeUuid();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto partial = folder / (std::string(kVendorFile) + ".partial");
    {
        std::ofstream out(partial, std::ios::trunc);
        if (!(out << made << '\n') || !out.flush()) {
            std::filesystem::remove(partial, error);
            return std::nullopt;
        }
    }
    // link refuses to replace an existing file, unlike rename, so a valid identifier that appeared
    // since the first read is kept and returned.
    if (::link(partial.c_str(), file.c_str()) != 0) {
        if (errno == EEXIST) {
            if (auto kept = readVendorFile(file)) {
                std::filesystem::remove(partial, error);
                return kept;
            }
        }
        // An unreadable file is replaced, and so is linking where the file system has no links.
        std::filesystem::rename(partial, file, error);
    }
    std::filesystem::remove(partial, error);
    // Read back instead of returning `made`: if the rename failed, the result is none rather than
    // an identifier that was not kept.
    return readVendorFile(file);
}

}  // namespace services
