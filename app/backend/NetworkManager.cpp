/*
 * Supplies the untemplated half of the backend client: the shared instance, the configuration call
 * and the assembly of requests. GET and POST both pass through request(), so the address rule and
 * the JSON headers are set in one place before the request is sent.
 */
#include "app/backend/NetworkManager.h"

#include "app/backend/AuthKey.h"
#include "platform/core/Settings.h"

NetworkManager& NetworkManager::shared() {
    // The setting is read once, at first use; changing it later does not move this manager to
    // another address.
    static NetworkManager manager(core::Settings::shared().text("backendBaseURL", ""));
    return manager;
}

NetworkManager::NetworkManager(std::string baseURL) : baseURL(std::move(baseURL)) {}

void NetworkManager::getStatus(Completion<AppConfig> completion) {
    // The key is already part of the path, so the parameter map stays empty.
    get<AppConfig>("/getStatusTVN?authKey=" + makeAuthKey(), {}, std::move(completion));
}

net::HttpRequest NetworkManager::request(std::string_view method, std::string_view path,
                                         const std::map<std::string, std::string>& parameters,
                                         std::optional<std::string> body) const {
    net::HttpRequest request;
    request.method = method;
    // Plain concatenation: every path starts with a slash and the base ends without one.
    request.url = baseURL;
    request.url += path;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    // The map is ordered, so parameters are listed by name whatever order they were added in.
    request.queryParameters.assign(parameters.begin(), parameters.end());
    request.body = std::move(body);
    return request;
}
