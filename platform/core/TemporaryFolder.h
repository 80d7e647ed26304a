#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <string>

namespace core {

// Each process works in a folder of its own inside the private temporary folder and holds
// it locked while it lives, so that a later start can tell what dead runs left (a killed
// download, a killed conversion) from the files of runs still going. A process that quits
// normally removes its folder itself.
class TemporaryFolder {
public:
    // Removes what dead runs left in `root` (each folder whose lock nobody holds, and loose
    // files), then makes and locks a fresh folder for this process, kept until it quits.
    // Returns the folder, or why it could not be made.
    static tl::expected<std::filesystem::path, std::string> claim(const std::filesystem::path& root);

    // Removes every folder this process claimed, with what is in it; a later write there
    // fails. Runs by itself (core::Shutdown) once the queues and worker threads have stopped.
    static void removeClaimed();
};

}  // namespace core
