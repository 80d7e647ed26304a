#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

// The command line: --port N (0 picks a free port), --config FILE, --fixtures DIR.
struct Options {
    int port = 8080;
    std::filesystem::path configFile;
    std::filesystem::path fixturesDirectory;

    // Parses the arguments after the program name; on a bad line sets `error` and returns nothing.
    static std::optional<Options> parse(const std::vector<std::string>& arguments, std::string& error);
};

}  // namespace devserver
