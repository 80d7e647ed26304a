// A normal quit leaves nothing behind, whenever it comes: the run's own temporary folder is
// gone once the process has ended, no FFmpeg runs on, and the folders of other runs still
// going are untouched. The save runs in the save driver, which quits as the app does when
// its window is closed, at the status a case names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "tests/e2e/SaveChild.h"
#include "tests/support/LocalBackend.h"

namespace fs = std::filesystem;

namespace {

struct QuitPoint {
    const char* name;
    std::vector<std::string> items;
    // The status at which the driver quits (as printed), or none to quit once the save is complete.
    const char* quitOn;
};

const std::string kPhoto = "photo:/media/photo.jpeg";
const std::string kMarkedVideo = "convert:/media/video-convert.mp4";

const QuitPoint kQuitPoints[] = {
    {"AfterTheEnd", {kPhoto}, nullptr},
    {"HalfwayThroughADownload", {"photo:/fault/hold?bytes=1000&after=500"}, "Downloading...\\n\\n50%"},
    {"MidConversion", {kMarkedVideo}, "Preparing...\\n\\n"},
    // The killed conversion fails its item, and its thread goes on to the next one.
    {"MidConversionWithAnItemAfterIt", {kMarkedVideo, kPhoto}, "Preparing 1 of 2...\\n\\n"},
};

void PrintTo(const QuitPoint& point, std::ostream* out) { *out << point.name; }

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class QuitDuringSave : public ::testing::TestWithParam<QuitPoint> {};

}  // namespace

TEST_P(QuitDuringSave, LeavesNothingOnceTheProcessHasEnded) {
    const QuitPoint& point = GetParam();
    const testsupport::LocalBackend backend;
    const auto environment = e2e::environmentFor(backend, core::Paths::picturesDirectory() / "Keepsake");
    // A run still going beside the one that quits: this process's own folder, with a file in it.
    const fs::path other = fs::path(core::Paths::temporaryDirectory()).parent_path();
    std::ofstream(other / "parlo.jpeg") << "in work";

    fs::path quitFolder;
    {
        QStringList arguments{"--command", e2e::kRealTimeConversion};
        if (point.quitOn != nullptr) arguments << "--quit-on" << point.quitOn;
        e2e::Child save(KEEPSAKE_SAVE_DRIVER_PATH, arguments + e2e::itemsOn(backend, point.items), environment);
        ASSERT_TRUE(save.isRunning());
        const auto folder = save.waitForLine("temporary folder: ");
        ASSERT_TRUE(folder) << save.output();
        quitFolder = *folder;
        if (point.quitOn != nullptr) {
            ASSERT_TRUE(save.waitForLine("quit")) << save.output();
        }
        const int status = save.finish();
        EXPECT_GE(status, 0) << "the driver did not end by itself:\n" << save.output();
        // A case whose save ran to its end before the quit would not test the quit.
        EXPECT_EQ(save.output().find("complete: ") == std::string::npos, point.quitOn != nullptr) << save.output();
    }
    EXPECT_FALSE(fs::exists(quitFolder)) << "left: " << ::testing::PrintToString(namesIn(quitFolder));
    EXPECT_EQ(e2e::processesOfThisHome(), std::vector<std::string>{});
    EXPECT_EQ(namesIn(e2e::temporaryRoot()), (std::vector<std::string>{".lock", other.filename().string()}));
    EXPECT_EQ(namesIn(other), std::vector<std::string>{"parlo.jpeg"});
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, QuitDuringSave, ::testing::ValuesIn(kQuitPoints),
                         [](const ::testing::TestParamInfo<QuitPoint>& info) { return std::string(info.param.name); });
