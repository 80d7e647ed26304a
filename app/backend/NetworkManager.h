#pragma once

#include <cassert>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/backend/NetworkError.h"
#include "app/backend/Records.h"
#include "app/backend/ReplyDecoder.h"
#include "app/backend/RequestEncoder.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"

// The one way to the backend: JSON GET and POST under the base address, every failure
// turned into a NetworkError. Main thread only; every call ends in exactly one completion,
// on the main queue.
class NetworkManager {
public:
    template <class Reply>
    using Result = tl::expected<Reply, NetworkError>;
    template <class Reply>
    using Completion = std::function<void(Result<Reply>)>;

    // Made on first use with the setting "backendBaseURL", never destroyed.
    static NetworkManager& shared();
    // A manager for another base address (an https address ending without a slash).
    explicit NetworkManager(std::string baseURL);

    const std::string baseURL;

    // The configuration call: GET "/getStatusTVN?authKey=" and a fresh key; returns at once.
    void getStatus(Completion<AppConfig> completion);

    // POSTs `body` as JSON to baseURL + path; returns at once.
    template <class Reply = HomeModel>
    void post(std::string_view path, const FacebookPostRequest& body,
              std::type_identity_t<Completion<Reply>> completion) {
        assert(core::MainQueue::isMainThread());
        send<Reply>(request("POST", path, {}, backend::encodeRequest(body)), std::move(completion));
    }

    // GETs baseURL + path, with `parameters` form-encoded into the query; returns at once.
    template <class Reply>
    void get(std::string_view path, const std::map<std::string, std::string>& parameters,
             std::type_identity_t<Completion<Reply>> completion) {
        assert(core::MainQueue::isMainThread());
        send<Reply>(request("GET", path, parameters, std::nullopt), std::move(completion));
    }

    // Maps the client's reply (and the record decoded from it, when it was accepted and
    // decoded) to the completion, printing the status and body of a failure.
    template <class Reply>
    static void handleResponse(const net::HttpReply& reply, std::optional<Reply> decoded,
                               const Completion<Reply>& completion) {
        if (reply.accepted && decoded) {
            completion(std::move(*decoded));
            return;
        }
        if (reply.statusCode) core::Console::print("⚠️ Status Code: " + std::to_string(*reply.statusCode));
        if (reply.body && core::text::isValidUtf8(*reply.body)) {
            core::Console::print("⚠️ Error Response: " + *reply.body);
            completion(tl::unexpected(NetworkError::serverError(*reply.body)));
            return;
        }
        completion(tl::unexpected(NetworkError::unknown()));
    }

private:
    net::HttpRequest request(std::string_view method, std::string_view path,
                             const std::map<std::string, std::string>& parameters,
                             std::optional<std::string> body) const;

    template <class Reply>
    static void send(net::HttpRequest request, Completion<Reply> completion) {
        net::HttpClient::shared().send(std::move(request), [completion = std::move(completion)](net::HttpReply reply) {
            std::optional<Reply> decoded;
            if (reply.accepted && reply.body) decoded = backend::decodeReply<Reply>(*reply.body);
            handleResponse<Reply>(reply, std::move(decoded), completion);
        });
    }
};
