/*
 * Checks what DeviceInfo reports about the machine and the installation against the system's own
 * answers and against files laid out under core::Paths::home(). System versions are read from
 * small os-release texts, with the kernel release as the expected fallback. Vendor identifiers are
 * asked for twice per folder, because the second call must return what the first one stored there.
 * Where nothing can be stored, no identifier is expected at all.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Paths.h"
#include "platform/services/DeviceInfo.h"

using services::DeviceInfo;

namespace {

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// path is returned. An existing file of that name is overwritten.
std::filesystem::path write(const std::string& name, const std::string& text) {
    const auto file = core::Paths::home() / name;
    std::ofstream(file) << text;
    return file;
}

std::string kernelRelease() {
    struct utsname names {};
    uname(&names);
    return names.release;
}

}  // namespace

TEST(DeviceInfo, NamesThisMachine) {
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(DeviceInfo::machineIdentifier(), names.machine);
    // Zeroed and one byte longer than the length passed on, so the name is terminated even when it
    // fills the buffer.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(DeviceInfo::deviceName(), host);
}

TEST(DeviceInfo, ReadsTheSystemVersionFromOsReleaseElseTheKernel) {
    struct Case {
        const char* text;  // nullptr: no file
        std::string expected;
    };
    // Double, single or no quotes give the same bare version. A missing key, an empty value and a
    // missing file all fall back to the kernel release.
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n", "12"},
        {"ID=fedora\nVERSION_ID=39\n", "39"},
        {"VERSION_ID='24.04'\n", "24.04"},
        {"ID=arch\nBUILD_ID=rolling\n", kernelRelease()},
        {"VERSION_ID=\"\"\n", kernelRelease()},
        {nullptr, kernelRelease()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // The missing file has a name of its own, as "os-release" is still there from the cases
        // before.
        const auto file = c.text ? write("os-release", c.text) : core::Paths::home() / "missing-os-release";
        EXPECT_EQ(DeviceInfo::systemVersion(file), c.expected);
    }
    EXPECT_FALSE(DeviceInfo::systemVersion().empty());
}

TEST(DeviceInfo, KeepsOneVendorIdentifierPerInstallation) {
    const auto folder = core::Paths::home() / "install";
    const auto first = DeviceInfo::vendorIdentifier(folder);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(DeviceInfo::vendorIdentifier(folder), first);
    // No partly written file may stay behind once the identifier is stored.
    EXPECT_FALSE(std::filesystem::exists(folder / "vendor-id.partial"));

    // A damaged file is replaced by a fresh identifier, which is then kept.
    std::ofstream(folder / "vendor-id") << "not-an-identifier\n";
    const auto replaced = DeviceInfo::vendorIdentifier(folder);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced, first);
    EXPECT_EQ(DeviceInfo::vendorIdentifier(folder), replaced);

    // The default place is the data directory.
    const auto installation = DeviceInfo::vendorIdentifier();
    ASSERT_TRUE(installation.has_value());
    EXPECT_TRUE(std::filesystem::exists(core::Paths::dataDirectory() / "vendor-id"));
    EXPECT_EQ(DeviceInfo::vendorIdentifier(), installation);
}

TEST(DeviceInfo, HasNoVendorIdentifierWhereNoneCanBeKept) {
    // A folder under a plain file can never be made.
    write("plain-file", "x");
    EXPECT_EQ(DeviceInfo::vendorIdentifier(core::Paths::home() / "plain-file" / "keepsake"), std::nullopt);
    // Root may write whatever the mode bits say, so a locked folder proves nothing there.
    if (geteuid() != 0) {
        const auto locked = core::Paths::home() / "locked";
        std::filesystem::create_directories(locked);
        chmod(locked.c_str(), 0500);
        EXPECT_EQ(DeviceInfo::vendorIdentifier(locked), std::nullopt);
        chmod(locked.c_str(), 0700);
    }
}
