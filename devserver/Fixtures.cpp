/*
 * Makes the sample images and clips from ffmpeg's generated test sources, and writes the
 * plain-text entry itself. One static table pairs each file name with either an ffmpeg argument
 * list or literal text. prepareFixtures walks that table under a file lock and skips what is
 * already there, so later starts have little to do. Each file is built under a partial name and
 * then renamed, so other readers of the folder don't see it half written. findFixture looks names
 * up in the same table and hands out pointers into it, which stay valid because the table never
 * changes.
 */
#include "devserver/Fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/core/FileDescriptor.h"

extern char** environ;

namespace devserver {

namespace {

constexpr std::string_view kPartialPrefix = ".partial-";

const char* const kErrorPage =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
    "<body><h1>Bad Gateway</h1><p>The media server is not available.</p></body></html>\n";

// An empty `scale` leaves the filter out. With "scale=320:-2" a 1280x720 source comes out as
// 320x180: -2 keeps the aspect ratio and rounds the height to an even number.
std::vector<std::string> still(const std::string& source, const std::string& scale) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", source};
    if (!scale.empty()) arguments.insert(arguments.end(), {"-vf", scale});
    // The generated source has no end, so the frame count is what stops ffmpeg. "-update 1" lets
    // the image writer take a plain file name instead of a numbered pattern.
    arguments.insert(arguments.end(), {"-frames:v", "1", "-update", "1", "-q:v", "3"});
    return arguments;
}

std::vector<std::string> video(const std::string& source, const std::string& tone, std::vector<std::string> codec) {
    // Neither generated input ends by itself, so "-t 3" sets the length. The order of the inputs
    // matters: the maps take the picture from input 0 and the sound from input 1.
    std::vector<std::string> arguments{"-f", "lavfi", "-i", source, "-f", "lavfi", "-i", tone, "-t", "3",
                                       "-map", "0:v", "-map", "1:a"};
    // Codec options must follow the inputs, since ffmpeg applies options to the next file named,
    // here the output.
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    // "+faststart" moves the index to the front of the file, so a player can begin before it has
    // the whole download.
    arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"});
    return arguments;
}

// Runs ffmpeg with `arguments` and `output` appended; true when it succeeded.
bool runFfmpeg(std::vector<std::string> arguments, const std::filesystem::path& output) {
    // "-nostdin" and "-y" keep ffmpeg from waiting for an answer, for example about overwriting a
    // file.
    std::vector<std::string> line{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    line.push_back(output.string());
    std::vector<char*> argv;
    // The pointers lead into the strings of `line`, which must not change from here until the
    // spawn.
    for (auto& argument : line) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is left inherited, so ffmpeg's own messages still reach the server's console.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failure = posix_spawnp(&child, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal has no exit status and counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails late, as on a full disk,
    // is still noticed.
    out.close();
    return out.good();
}

// An empty file counts as missing, so it is made again.
bool isPresent(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(file, ignored) && std::filesystem::file_size(file, ignored) > 0;
}

}  // namespace

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all{
        {"photo.jpeg", "image/jpeg", still("testsrc=size=1280x720:rate=1", ""), {}},
        {"photo-thumb.jpeg", "image/jpeg", still("testsrc=size=1280x720:rate=1", "scale=320:-2"), {}},
        // MPEG-4 Part 2, so that converting it to H.264 does real work.
        {"video-convert.mp4", "video/mp4",
         video("testsrc2=size=640x360:rate=25", "sine=frequency=440:sample_rate=44100", {"-c:v", "mpeg4", "-q:v", "5"}),
         {}},
        {"video-convert-thumb.jpeg", "image/jpeg", still("testsrc2=size=640x360:rate=1", "scale=320:-2"), {}},
        {"video.mp4", "video/mp4",
         video("testsrc=size=640x360:rate=25", "sine=frequency=660:sample_rate=44100",
               {"-c:v", "libx264", "-preset", "veryfast"}),
         {}},
        {"video-thumb.jpeg", "image/jpeg", still("testsrc=size=640x360:rate=1", "scale=320:-2"), {}},
        // What a misconfigured media host sends instead of the picture.
        {"error-page.jpeg", "text/html; charset=utf-8", {}, kErrorPage},
    };
    return all;
}

const Fixture* findFixture(std::string_view name) {
    for (const auto& fixture : fixtures())
        if (fixture.name == name) return &fixture;
    return nullptr;
}

std::optional<std::string> prepareFixtures(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return "cannot create the fixtures folder " + directory.string() + ": " + error.message();

    // Closing the descriptor on return releases the lock; the lock file itself stays. O_CLOEXEC
    // keeps ffmpeg from inheriting the descriptor, since a surviving child would go on holding the
    // lock.
    const core::FileDescriptor lock(::open((directory / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock) return "cannot open the lock in " + directory.string();
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }

    // Holding the lock, nobody else is writing: partial files are left over from a killed run.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        if (entry.path().filename().string().rfind(kPartialPrefix, 0) == 0) std::filesystem::remove(entry.path(), error);

    std::optional<std::string> failure;
    for (const auto& fixture : fixtures()) {
        const auto target = directory / fixture.name;
        // Tested only after the wait for the lock, so a process that waited finds the first one's
        // files and makes nothing.
        if (isPresent(target)) continue;
        // The fixture's name comes last, as in ".partial-4711-photo.jpeg", because ffmpeg picks
        // the output format from the extension.
        const auto partial = directory / (std::string(kPartialPrefix) + std::to_string(::getpid()) + "-" + fixture.name);
        const bool made = fixture.ffmpegArguments.empty() ? writeText(partial, fixture.text)
                                                          : runFfmpeg(fixture.ffmpegArguments, partial);
        if (!made || !isPresent(partial)) {
            std::filesystem::remove(partial, error);
            failure = "cannot make the fixture " + target.string() + " (is ffmpeg installed?)";
            break;
        }
        // Both names are in one folder, so the rename is a single step within one file system.
        std::filesystem::rename(partial, target, error);
        if (error) {
            failure = "cannot move the fixture into place: " + target.string();
            break;
        }
    }
    return failure;
}

}  // namespace devserver
