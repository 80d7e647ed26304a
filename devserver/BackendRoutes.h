#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

namespace devserver {

// The backend's two calls under /api/orvel and the media files under /media/NAME.
// The configuration file is read at each request, so a test can change it between calls.
void addBackendRoutes(httplib::Server& server, const std::filesystem::path& configFile,
                      const std::filesystem::path& fixturesDirectory, const std::string& baseUrl);

}  // namespace devserver
