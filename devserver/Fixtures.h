#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// The sample media that lookups point at and /media/NAME serves.
struct Fixture {
    std::string name;
    std::string contentType;
    // Arguments for ffmpeg after the input options, the output file last; empty for a
    // fixture whose text is written directly.
    std::vector<std::string> ffmpegArguments;
    std::string text;
};

const std::vector<Fixture>& fixtures();
// The sample fixture named `name`, if it is one.
const Fixture* findFixture(std::string_view name);

// Makes every missing fixture in `directory` with the ffmpeg program. Several processes may
// start at once: one makes the files under a lock, each into a temporary name renamed into
// place, and the others wait for it. Returns an error text on failure.
std::optional<std::string> prepareFixtures(const std::filesystem::path& directory);

}  // namespace devserver
