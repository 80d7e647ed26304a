/*
 * Registers three GET or POST routes that stand in for a backend: a configuration call, a lookup
 * call and a media download. The configuration call decodes its key and the lookup call checks its
 * token before either produces an answer, and failures go out through one plain-text refusal
 * helper. Media files are opened first and then streamed piece by piece from the open descriptor.
 * The handlers hold their own copies of the paths and base URL, because they run long after the
 * registering function has returned.
 */
#include "devserver/BackendRoutes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <chrono>
#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>
#include <optional>
#include <sstream>
#include <thread>

#include "app/backend/auth/AuthTables.h"
#include "devserver/AuthKeyCheck.h"
#include "devserver/Fixtures.h"
#include "devserver/LookupReply.h"
#include "devserver/TokenCheck.h"

namespace devserver {

namespace {

// 300,000 ms, in the same unit as nowMs, since both go to isFreshToken together.
constexpr std::int64_t kTokenToleranceMs = 5 * 60 * 1000;
constexpr const char* kPlainText = "text/plain; charset=utf-8";

// An empty file yields an empty string, not nullopt: inserting nothing sets the fail bit on
// contents, which is not checked.
std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(contents).str();
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void refuse(httplib::Response& response, int status, const std::string& why) {
    response.status = status;
    response.set_content(why + "\n", kPlainText);
}

// A fixture's own type wins over the extension. The comparison is case-sensitive, so "a.JPG"
// without a fixture gets application/octet-stream.
std::string mediaType(const std::string& name) {
    if (const Fixture* fixture = findFixture(name)) return fixture->contentType;
    const std::string extension = std::filesystem::path(name).extension().string();
    if (extension == ".jpeg" || extension == ".jpg") return "image/jpeg";
    if (extension == ".png") return "image/png";
    if (extension == ".mp4") return "video/mp4";
    return "application/octet-stream";
}

}  // namespace

void addBackendRoutes(httplib::Server& server, const std::filesystem::path& configFile,
                      const std::filesystem::path& fixturesDirectory, const std::string& baseUrl) {
    server.Get("/api/orvel/getStatusTVN", [configFile](const httplib::Request& request, httplib::Response& response) {
        if (!request.has_param("authKey") || !decodeAuthKey(request.get_param_value("authKey"), auth::keyTable()))
            return refuse(response, 403, "Forbidden: invalid authKey");
        // Served as it stands, so a test can also hand the app a configuration that breaks the decoding rules.
        const auto configuration = readFile(configFile);
        if (!configuration) return refuse(response, 500, "Cannot read the configuration " + configFile.string());
        response.set_content(*configuration, "application/json");
    });

    server.Post("/api/orvel/getHomeResponse", [baseUrl](const httplib::Request& request, httplib::Response& response) {
        // With exceptions turned off, malformed JSON gives a discarded value, which is_object
        // rejects below.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        // The order matters: contains must precede each [] because reading a missing key of a
        // const object is undefined.
        if (!body.is_object() || !body.contains("inputText") || !body["inputText"].is_string() ||
            !body.contains("token") || !body["token"].is_string())
            return refuse(response, 403, "Forbidden: the body needs the texts inputText and token");
        if (!isFreshToken(body["token"].get<std::string>(), auth::tokenTables(), nowMs(), kTokenToleranceMs))
            return refuse(response, 403, "Forbidden: invalid or expired token");
        const auto inputText = body["inputText"].get<std::string>();
        // Blocks the thread serving this request; refused calls have already returned without the
        // delay.
        std::this_thread::sleep_for(lookupDelay(inputText));
        response.set_content(makeLookupReply(inputText, baseUrl).dump(), "application/json");
    });

    // Any plain file of the fixtures folder, streamed, so benchmarks can serve large files of their
    // own. A symbolic link is refused, so nothing outside the folder can be reached through one.
    server.Get("/media/([^/]+)", [fixturesDirectory](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1].str();
        if (name.starts_with('.')) return refuse(response, 404, "No such media");
        const std::filesystem::path file = fixturesDirectory / name;
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return refuse(response, 404, "No such media");
        // The provider runs after this handler returns, so the descriptor is shared with it and
        // closed when the last copy goes, early refusals included.
        auto opened = std::shared_ptr<int>(new int(descriptor), [](int* fd) {
            ::close(*fd);
            delete fd;
        });
        // Asks the descriptor rather than the path, so the size and type belong to the file
        // actually opened.
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return refuse(response, 404, "No such media");
        response.set_content_provider(
            static_cast<std::size_t>(status.st_size), mediaType(name),
            [opened](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // At most 256 KiB per call; the server calls again with a later offset, so 600 KiB
                // takes full reads of 256, 256 and 88.
                std::vector<char> piece(std::min<std::size_t>(length, 256 * 1024));
                const ssize_t got = ::pread(*opened, piece.data(), piece.size(), static_cast<off_t>(offset));
                // Zero bytes, as when the file shrank after its size was announced, ends the
                // transfer instead of looping.
                return got > 0 && sink.write(piece.data(), static_cast<std::size_t>(got));
            });
    });
}

}  // namespace devserver
