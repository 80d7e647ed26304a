/*
 * Defines the plain data exchanged with the backend. Each reply record pairs optional members with
 * a constexpr tuple that ties a JSON key to a member, so generic code can walk a record without
 * knowing its type. Records nest: a HomeModel holds a PostResponse with its list of Media, and an
 * AppConfig holds a MoveApp and a list of AppPromote. Inner records are declared before the ones
 * that contain them, because an optional member needs its complete type. The request record has no
 * such tuple and is handed to backend::encodeRequest.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/backend/Field.h"

// The records that cross the wire between the app and its backend. Each lists its JSON
// fields once; decodeReply<T> (ReplyDecoder.h) applies the strict rules to all of them.

struct Media {
    // Optional keeps "not given" apart from false, so a reader must choose what absence means
    // before using the value.
    std::optional<bool> isVideo;
    std::optional<std::string> thumbnail;
    std::optional<std::string> url;
    std::optional<bool> convert;

    // A tuple rather than an array, because fields of different member types have different Field
    // types. It is static and adds nothing to the size of a record. A new member also needs an
    // entry here, or code that walks the tuple will not see it.
    static constexpr auto fields = std::tuple{
        backend::field("isVideo", &Media::isVideo), backend::field("thumbnail", &Media::thumbnail),
        backend::field("url", &Media::url), backend::field("convert", &Media::convert)};
    // Absent equals absent, but absent differs from false or from an empty string.
    bool operator==(const Media&) const = default;
};

struct PostResponse {
    // An absent list and an empty one are different values and compare unequal.
    std::optional<std::vector<Media>> allMedia;
    // The fixed 64-bit width gives the same range on each platform.
    std::optional<std::int64_t> status;

    static constexpr auto fields = std::tuple{
        backend::field("allMedia", &PostResponse::allMedia), backend::field("status", &PostResponse::status)};
    // Lists are compared element by element through the equality of Media, so the same items in
    // another order are unequal.
    bool operator==(const PostResponse&) const = default;
};

struct HomeModel {
    std::optional<std::string> responseType;
    // Reaching the media takes two checks, first this member and then allMedia inside it.
    std::optional<PostResponse> postResponse;
    // Separate from PostResponse::status: the key is the same, but it sits one level higher in the
    // JSON.
    std::optional<std::int64_t> status;
    std::optional<std::string> errorText;
    std::optional<bool> advancedError;

    static constexpr auto fields = std::tuple{
        backend::field("responseType", &HomeModel::responseType),
        backend::field("postResponse", &HomeModel::postResponse), backend::field("status", &HomeModel::status),
        backend::field("errorText", &HomeModel::errorText),
        backend::field("advancedError", &HomeModel::advancedError)};
    bool operator==(const HomeModel&) const = default;
};

struct MoveApp {
    std::optional<bool> show;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> appIconURL;
    std::optional<std::string> appName;
    std::optional<std::string> appSubtitle;
    std::optional<std::string> appURL;
    std::optional<bool> forced;
    std::optional<std::string> dontShowID;
    std::optional<bool> showToAllUsers;

    // The key is a string of its own, so renaming a member leaves the JSON unchanged, while
    // editing a key changes what is exchanged. Case matters, as in "appIconURL" and "dontShowID".
    static constexpr auto fields = std::tuple{
        backend::field("show", &MoveApp::show), backend::field("title", &MoveApp::title),
        backend::field("description", &MoveApp::description), backend::field("appIconURL", &MoveApp::appIconURL),
        backend::field("appName", &MoveApp::appName), backend::field("appSubtitle", &MoveApp::appSubtitle),
        backend::field("appURL", &MoveApp::appURL), backend::field("forced", &MoveApp::forced),
        backend::field("dontShowID", &MoveApp::dontShowID),
        backend::field("showToAllUsers", &MoveApp::showToAllUsers)};
    bool operator==(const MoveApp&) const = default;
};

struct AppPromote {
    std::optional<std::string> keyword;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> appBundle;

    // Listed in the order of the members, which makes a forgotten one easy to spot.
    static constexpr auto fields = std::tuple{
        backend::field("keyword", &AppPromote::keyword), backend::field("title", &AppPromote::title),
        backend::field("description", &AppPromote::description),
        backend::field("appBundle", &AppPromote::appBundle)};
    bool operator==(const AppPromote&) const = default;
};

struct AppConfig {
    std::optional<std::int64_t> maxLimit;
    std::optional<bool> isR;
    std::optional<std::string> lastVersion;
    std::optional<bool> showMrec;
    std::optional<bool> showRewardedAlert;
    std::optional<std::string> command;
    // A nested record is absent as a whole or present with its own optional fields, so being
    // present does not mean that show or appURL has a value.
    std::optional<MoveApp> moveApp;
    std::optional<std::vector<AppPromote>> appPromote;

    // Nested records and lists are entered like simple values; their own field tuples describe
    // what lies inside.
    static constexpr auto fields = std::tuple{
        backend::field("maxLimit", &AppConfig::maxLimit), backend::field("isR", &AppConfig::isR),
        backend::field("lastVersion", &AppConfig::lastVersion), backend::field("showMrec", &AppConfig::showMrec),
        backend::field("showRewardedAlert", &AppConfig::showRewardedAlert),
        backend::field("command", &AppConfig::command), backend::field("moveApp", &AppConfig::moveApp),
        backend::field("appPromote", &AppConfig::appPromote)};
    // Compares deeply, through the equality of MoveApp and of each AppPromote, so a single changed
    // nested field makes two configurations unequal.
    bool operator==(const AppConfig&) const = default;
};

// The body of the lookup call; both fields are always sent.
struct FacebookPostRequest {
    // Plain strings, unlike the reply members: a value left unset is empty text rather than
    // absent.
    std::string inputText;
    std::string token;
};
