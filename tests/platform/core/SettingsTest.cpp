#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/ConsoleCapture.h"

using nlohmann::json;

namespace {
json builtIn() {
    QFile file(":/keepsake/Settings.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return json::parse(file.readAll().toStdString());
}

std::filesystem::path userFile() { return core::Paths::configDirectory() / "settings.json"; }

void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }
}  // namespace

TEST(Settings, BuiltInValuesStandAlone) {
    core::testing::ConsoleCapture console;
    const auto& settings = core::Settings::shared();
    const json expected = builtIn();
    EXPECT_EQ(settings.text("backendBaseURL"), expected["backendBaseURL"].get<std::string>());
    EXPECT_EQ(settings.value("authKey"), expected["authKey"]);
    EXPECT_TRUE(settings.value("noSuchSetting").is_null());
    EXPECT_EQ(settings.text("noSuchSetting", "fallback"), "fallback");
    EXPECT_FALSE(settings.text("authKey").has_value());  // an object is not text
    EXPECT_TRUE(console.lines().empty());
}

TEST(Settings, UserFileThenEnvironmentFileMergeOverTheBuiltIn) {
    write(userFile(), R"({"supportMail": "user@example.com", "extra": 1, "ffmpegPath": null,
                         "authKey": {"suffix": "from-user"}})");
    const auto named = core::Paths::dataDirectory() / "override.json";
    write(named, R"({"extra": 2, "backendBaseURL": "http://127.0.0.1:9/api/orvel"})");
    ::setenv("KEEPSAKE_SETTINGS", named.c_str(), 1);

    const auto& settings = core::Settings::shared();
    const json expected = builtIn();
    EXPECT_EQ(settings.text("supportMail"), "user@example.com");
    EXPECT_EQ(settings.text("backendBaseURL"), "http://127.0.0.1:9/api/orvel");
    EXPECT_EQ(settings.value("extra"), 2);
    EXPECT_TRUE(settings.value("ffmpegPath").is_null());  // null removes a built-in value
    EXPECT_EQ(settings.value("authKey")["suffix"], "from-user");
    EXPECT_EQ(settings.value("authKey")["characterTable"], expected["authKey"]["characterTable"]);
    EXPECT_EQ(settings.text("privacyPolicyURL"), expected["privacyPolicyURL"].get<std::string>());
}

TEST(Settings, ABrokenOverlayIsNamedOnceAndSkippedWithoutShowingItsValues) {
    write(userFile(), R"({"authKey": {"suffix": "s3cr3t-value)");
    const auto named = core::Paths::dataDirectory() / "list.json";
    write(named, R"(["s3cr3t-value"])");
    ::setenv("KEEPSAKE_SETTINGS", named.c_str(), 1);

    core::testing::ConsoleCapture console;
    const auto& settings = core::Settings::shared();
    EXPECT_EQ(settings.value("authKey"), builtIn()["authKey"]);
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(userFile().string()), std::string::npos);
    EXPECT_NE(lines[1].find(named.string()), std::string::npos);
    for (const auto& line : lines) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

TEST(Settings, AMissingEnvironmentFileIsNamed) {
    const auto named = core::Paths::dataDirectory() / "absent.json";
    ::setenv("KEEPSAKE_SETTINGS", named.c_str(), 1);
    core::testing::ConsoleCapture console;
    EXPECT_EQ(core::Settings::shared().value("authKey"), builtIn()["authKey"]);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_TRUE(console.hasLineStartingWith("⚠️ Settings file skipped: " + named.string()));
}
