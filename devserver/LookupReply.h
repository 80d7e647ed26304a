#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace devserver {

// The lookup reply (a HomeModel) for `inputText`, its media URLs absolute on `baseUrl`.
// A few texts choose other replies, first match wins:
//   contains "noretry"   -> no media list, an errorText, advancedError false
//   contains "nomedia"   -> no media list, an errorText
//   contains "photoonly" -> only the photo
//   anything else        -> a photo, a video marked convert (MPEG-4 Part 2), a video not
//                           marked (H.264 and AAC), each with its thumbnail
nlohmann::json makeLookupReply(std::string_view inputText, const std::string& baseUrl);

// How long the reply for `inputText` is held back: kSlowReplyDelay for a text containing
// "slowreply" (a lookup that is still under way while the user acts), else nothing.
constexpr std::chrono::milliseconds kSlowReplyDelay{3000};
std::chrono::milliseconds lookupDelay(std::string_view inputText);

}  // namespace devserver
