// A save killed with SIGKILL at any moment leaves nothing behind once the app has started
// again: no file of the killed run in the private temporary folder, no FFmpeg still running,
// and a photo library whose every file has its index row and every row its file. The
// library then takes the next save. The save runs in the save driver, which stops at the
// moment a case names (a status text, or a file-system step of the save) to be killed there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/FileDescriptor.h"
#include "platform/core/Paths.h"
#include "platform/core/SqliteDatabase.h"
#include "tests/e2e/SaveChild.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using e2e::Child;
using e2e::temporaryRoot;

namespace {

constexpr const char* kIndexName = ".keepsake-library.sqlite3";

// The library as it lies on disk: its files, and each index row's file with whether it is placed.
struct LibraryOnDisk {
    std::vector<std::string> files;
    std::map<std::string, bool> rows;
};

LibraryOnDisk libraryOnDisk(const fs::path& folder) {
    LibraryOnDisk library;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        // The index itself, with its write-ahead log and shared memory.
        if (name.rfind(kIndexName, 0) != 0) library.files.push_back(name);
    }
    std::sort(library.files.begin(), library.files.end());
    if (fs::exists(folder / kIndexName)) {
        core::SqliteDatabase index(folder / kIndexName, core::SqliteDatabase::Durability::applicationCrash);
        auto rows = index.prepare("SELECT fileName, placed FROM assets");
        while (rows.step()) library.rows[rows.text(0)] = rows.integer(1) != 0;
    }
    return library;
}

void expectEveryFileWithItsRow(const LibraryOnDisk& library) {
    std::vector<std::string> indexed;
    for (const auto& [file, placed] : library.rows) {
        indexed.push_back(file);
        EXPECT_TRUE(placed) << file << " is still waiting to be placed";
    }
    EXPECT_EQ(library.files, indexed) << "the library's files and its index rows differ";
}

// What a run left: "temporary/NAME" in its folder, "library/NAME" in the library,
// "index/pending" for a row not yet placed.
std::vector<std::string> leftovers(const fs::path& runFolder, const fs::path& libraryFolder) {
    std::vector<std::string> left;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(runFolder, ignored))
        left.push_back("temporary/" + entry.path().filename().string());
    const auto library = libraryOnDisk(libraryFolder);
    for (const auto& file : library.files) left.push_back("library/" + file);
    for (const auto& [file, placed] : library.rows)
        if (!placed) left.push_back("index/pending");
    return left;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return "[" + text + "]";
}

// The processes whose parent is `parent`, with their command names.
std::map<pid_t, std::string> childrenOf(pid_t parent) {
    std::map<pid_t, std::string> children;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = testsupport::readFile(entry.path() / "stat");
        if (!stat) continue;
        // "PID (COMMAND) STATE PPID ...", where COMMAND may hold blanks and parentheses.
        const auto open = stat->find('(');
        const auto close = stat->rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int parentId = 0;
        if (std::sscanf(stat->c_str() + close + 1, " %c %d", &state, &parentId) != 2) continue;
        if (parentId == parent && state != 'Z') children[std::stoi(name)] = stat->substr(open + 1, close - open - 1);
    }
    return children;
}

// Whether `pid`, an orphan that came to this process (a child subreaper), was killed rather
// than left to finish its work; a child killed before it could exec gives up with 127.
bool wasKilled(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

// One moment of a save at which it is killed.
struct KillPoint {
    const char* name;
    // The driver's items, with paths on the local backend ("photo:/media/photo.jpeg").
    std::vector<std::string> items;
    // The driver's stop (SAVE_DRIVER_STOP), or none to kill on `line`.
    const char* stop;
    const char* line;
    // What the kill must have left, by the names of leftovers(), so that the case is sure to
    // test the moment it names.
    std::vector<std::string> leftBehind;
    // Converted at the video's own pace, so that FFmpeg still has work when the save is killed.
    bool conversionAtWork = false;
    // The library on another file system than the temporary folder, so that files are copied in.
    bool libraryElsewhere = false;
};

const std::string kPhoto = "photo:/media/photo.jpeg";
const std::string kMarkedVideo = "convert:/media/video-convert.mp4";

const KillPoint kKillPoints[] = {
    {"BeforeTheDownloadFile", {kPhoto}, "before mkostemp /download-", nullptr, {}},
    {"BeforeTheFirstByte", {kPhoto}, "after mkostemp /download-", nullptr, {"temporary/download-"}},
    {"HalfwayThroughTheBody", {"photo:/fault/hold?bytes=1000&after=500"}, nullptr,
     "status: Downloading...\\n\\n50%", {"temporary/download-"}},
    {"OneByteShortOfAVideo", {"convert:/fault/hold?bytes=1000&after=999"}, nullptr,
     "status: Downloading...\\n\\n99%", {"temporary/download-"}},
    {"TheWholeBodyNotYetPlaced", {kPhoto}, "before rename /download-", nullptr, {"temporary/download-"}},
    {"APlacedPhotoBeforeTheLibrary", {kPhoto}, "before link /.incoming-", nullptr, {"temporary/parlo.jpeg"}},
    {"APlacedVideoBeforeFFmpeg", {kMarkedVideo}, "before fork", nullptr, {"temporary/parlo.mp4"}},
    {"FFmpegJustStarted", {kMarkedVideo}, "after fork", nullptr, {"temporary/parlo.mp4"}, true},
    {"FFmpegNotYetBoundToItsParent", {kMarkedVideo}, "child before prctl", nullptr, {"temporary/parlo.mp4"}, true},
    {"MidConversion", {kMarkedVideo}, nullptr, "status: Preparing...\\n\\n",
     {"temporary/parlo.mp4", "temporary/parlo_converted_0.mp4"}, true},
    {"AConvertedVideoBeforeTheLibrary", {kMarkedVideo}, "before link /.incoming-", nullptr,
     {"temporary/parlo_converted_0.mp4"}},
    {"StagedWithoutItsRow", {kPhoto}, "after link /.incoming-", nullptr, {"library/.incoming-"}},
    {"CopiedAcrossFileSystemsWithoutItsRow", {kPhoto}, "before copy_file_range /.incoming-", nullptr,
     {"library/.incoming-"}, false, true},
    {"RowWrittenBeforeTheRename", {kPhoto}, "before renameat2 /.incoming-", nullptr,
     {"library/.incoming-", "index/pending"}},
    {"RenamedBeforeTheRowIsMarked", {kMarkedVideo}, "after renameat2 /.incoming-", nullptr,
     {"index/pending", "temporary/parlo_converted_0.mp4"}},
    {"SavedBeforeTheTemporaryFilesGo", {kPhoto}, "before remove /parlo.jpeg", nullptr, {"temporary/parlo.jpeg"}},
    {"HalfwayThroughTheCleanUp", {kMarkedVideo}, "before remove /parlo_converted_0.mp4", nullptr,
     {"temporary/parlo_converted_0.mp4"}},
    {"AfterTheEnd", {kPhoto}, "complete", nullptr, {}},
    {"SecondItemOfARunHalfwayThrough", {kPhoto, "photo:/fault/hold?bytes=1000&after=500"}, nullptr,
     "status: Downloading 2 of 2...\\n\\n50%", {"temporary/download-"}},
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class KilledSave : public ::testing::TestWithParam<KillPoint> {
protected:
    void SetUp() override {
        library = core::Paths::picturesDirectory() / "Keepsake";
        if (!GetParam().libraryElsewhere) return;
        const fs::path memory = "/dev/shm";
        struct stat home {}, elsewhere {};
        if (::stat(core::Paths::home().c_str(), &home) != 0 || ::stat(memory.c_str(), &elsewhere) != 0 ||
            home.st_dev == elsewhere.st_dev)
            GTEST_SKIP() << "needs /dev/shm on another file system than the test's home";
        library = memory / ("keepsake-library-" + std::to_string(::getpid()));
    }
    void TearDown() override {
        std::error_code ignored;
        if (GetParam().libraryElsewhere) fs::remove_all(library, ignored);
    }

    fs::path library;
};

}  // namespace

TEST_P(KilledSave, LeavesNothingOnceTheAppHasStartedAgain) {
    const KillPoint& point = GetParam();
    // What the killed save started comes to this process, so that it can tell how it ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const testsupport::LocalBackend backend;
    const auto environment = e2e::environmentFor(backend, library);

    fs::path killedFolder;
    std::map<pid_t, std::string> children;
    {
        auto stopping = environment;
        if (point.stop != nullptr) stopping.insert("SAVE_DRIVER_STOP", point.stop);
        QStringList arguments;
        if (point.conversionAtWork) arguments << "--command" << e2e::kRealTimeConversion;
        Child save(KEEPSAKE_SAVE_DRIVER_PATH, arguments + e2e::itemsOn(backend, point.items), stopping);
        ASSERT_TRUE(save.isRunning());
        const auto folder = save.waitForLine("temporary folder: ");
        ASSERT_TRUE(folder) << save.output();
        killedFolder = *folder;
        const std::string line = point.stop != nullptr ? std::string("stop: ") + point.stop : point.line;
        // A step that is never reached has changed its call: the table names each step by its call.
        ASSERT_TRUE(save.waitForLine(line)) << "the save never reached \"" << line << "\":\n" << save.output();
        children = childrenOf(save.pid());
        if (point.conversionAtWork) {
            EXPECT_FALSE(children.empty()) << "FFmpeg was not started";
        }
        save.kill();
    }
    for (const auto& [pid, command] : children) EXPECT_TRUE(wasKilled(pid)) << command << " ran on after the save was killed";
    const auto left = leftovers(killedFolder, library);
    for (const auto& expected : point.leftBehind) {
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const auto& name) { return name.rfind(expected, 0) == 0; }))
            << "the kill left no " << expected << " but " << joined(left);
    }

    std::size_t assetsAfterTheStart = 0;
    {
        Child app(KEEPSAKE_APP_PATH, {}, environment);
        ASSERT_TRUE(app.waitForLine("Success: ")) << app.output();
        EXPECT_EQ(e2e::processesOfThisHome(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(killedFolder)) << joined(leftovers(killedFolder, library));
        // Nothing but the sweep's lock and the folder of the app now running, which is empty.
        std::vector<fs::path> runs;
        for (const auto& entry : fs::directory_iterator(temporaryRoot())) {
            if (entry.path().filename() != ".lock") runs.push_back(entry.path());
        }
        ASSERT_EQ(runs.size(), 1u) << "more than the running app's folder in " << temporaryRoot();
        EXPECT_TRUE(fs::is_empty(runs.front()));
        const core::FileDescriptor folder(::open(runs.front().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_NE(::flock(folder.get(), LOCK_EX | LOCK_NB), 0) << "nobody holds " << runs.front();

        const auto onDisk = libraryOnDisk(library);
        expectEveryFileWithItsRow(onDisk);
        assetsAfterTheStart = onDisk.rows.size();
        app.terminate();
    }

    Child next(KEEPSAKE_SAVE_DRIVER_PATH, e2e::itemsOn(backend, {kPhoto}), environment);
    EXPECT_EQ(next.finish(), 0) << next.output();
    const auto onDisk = libraryOnDisk(library);
    expectEveryFileWithItsRow(onDisk);
    EXPECT_EQ(onDisk.rows.size(), assetsAfterTheStart + 1);
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, KilledSave, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });
