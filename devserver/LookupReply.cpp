/*
 * Builds canned lookup replies, chosen by keywords in the input text, without keeping any state.
 * Keywords match anywhere in the text and are case-sensitive. The delay is decided separately from
 * the reply, so the two combine: "slowreply nomedia" gives an error that is held back.
 */
#include "devserver/LookupReply.h"

namespace devserver {

namespace {

constexpr const char* kNoMediaText = "We could not find any photo or video in this post.";

// The names passed in must be those of entries in the fixtures table, or the URLs lead nowhere.
nlohmann::json media(const std::string& baseUrl, const std::string& name, const std::string& thumbnail,
                     bool isVideo, bool convert) {
    return {{"isVideo", isVideo},
            {"url", baseUrl + "/media/" + name},
            {"thumbnail", baseUrl + "/media/" + thumbnail},
            {"convert", convert}};
}

}  // namespace

nlohmann::json makeLookupReply(std::string_view inputText, const std::string& baseUrl) {
    const bool noRetry = inputText.find("noretry") != std::string_view::npos;
    if (noRetry || inputText.find("nomedia") != std::string_view::npos) {
        nlohmann::json reply{{"responseType", "error"}, {"status", 404}, {"errorText", kNoMediaText}};
        // For "nomedia" the key is absent rather than true.
        if (noRetry) reply["advancedError"] = false;
        return reply;
    }
    // The explicit array keeps a lone photo inside a list, so `allMedia` has the same shape for
    // every post.
    auto allMedia = nlohmann::json::array({media(baseUrl, "photo.jpeg", "photo-thumb.jpeg", false, false)});
    if (inputText.find("photoonly") == std::string_view::npos) {
        allMedia.push_back(media(baseUrl, "video-convert.mp4", "video-convert-thumb.jpeg", true, true));
        allMedia.push_back(media(baseUrl, "video.mp4", "video-thumb.jpeg", true, false));
    }
    return {{"responseType", "post"}, {"status", 200}, {"postResponse", {{"status", 200}, {"allMedia", allMedia}}}};
}

std::chrono::milliseconds lookupDelay(std::string_view inputText) {
    return inputText.find("slowreply") != std::string_view::npos ? kSlowReplyDelay : std::chrono::milliseconds{0};
}

}  // namespace devserver
