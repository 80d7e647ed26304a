#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace services {

// Facts about this computer and this installation.
class DeviceInfo {
public:
    DeviceInfo() = delete;

    // uname's machine field ("x86_64", "aarch64"): every non-zero byte of it, in order.
    static std::string machineIdentifier();
    // VERSION_ID of the os-release file ("12"), else the kernel release.
    static std::string systemVersion(const std::filesystem::path& osRelease = "/etc/os-release");
    // The host name.
    static std::string deviceName();
    // A UUID made once per installation and kept in <data>/keepsake/vendor-id; none when it
    // cannot be kept.
    static std::optional<std::string> vendorIdentifier();
    // The same, kept in the file "vendor-id" of `folder`.
    static std::optional<std::string> vendorIdentifier(const std::filesystem::path& folder);
};

}  // namespace services
