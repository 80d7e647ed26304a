#include "devserver/BackendRoutes.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/backend/auth/AuthTables.h"
#include "devserver/AuthKeyCheck.h"
#include "devserver/Fixtures.h"
#include "devserver/LookupReply.h"
#include "devserver/TokenCheck.h"

namespace devserver {

namespace {

constexpr std::int64_t kTokenToleranceMs = 5 * 60 * 1000;
constexpr const char* kPlainText = "text/plain; charset=utf-8";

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
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("inputText") || !body["inputText"].is_string() ||
            !body.contains("token") || !body["token"].is_string())
            return refuse(response, 403, "Forbidden: the body needs the texts inputText and token");
        if (!isFreshToken(body["token"].get<std::string>(), auth::tokenTables(), nowMs(), kTokenToleranceMs))
            return refuse(response, 403, "Forbidden: invalid or expired token");
        response.set_content(makeLookupReply(body["inputText"].get<std::string>(), baseUrl).dump(), "application/json");
    });

    server.Get("/media/(.+)", [fixturesDirectory](const httplib::Request& request, httplib::Response& response) {
        const Fixture* fixture = findFixture(request.matches[1].str());
        if (fixture == nullptr) return refuse(response, 404, "No such media");
        const auto contents = readFile(fixturesDirectory / fixture->name);
        if (!contents) return refuse(response, 404, "The media file is missing from " + fixturesDirectory.string());
        response.set_content(*contents, fixture->contentType);
    });
}

}  // namespace devserver
