/*
 * Takes the user's locale and languages from the POSIX environment variables and leaves their
 * meaning, and the formatting of dates, to ICU. Names lose their codeset and modifier first. An
 * empty name, "C" or "POSIX" counts as no real choice: current() puts a fixed locale in its place,
 * while preferredLanguages() leaves it out. formatDate turns a skeleton into the locale's own
 * pattern through a cache shared by all threads, then formats with it.
 */
#include "platform/core/Locale.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace core {

namespace {
constexpr const char* kPosixLocale = "en_US_POSIX";

// A variable set to an empty string counts as unset, so the search moves on to the next name.
std::optional<std::string> firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

// "de_DE.UTF-8@euro" -> "de_DE": the codeset and modifier are not part of a locale's name.
std::string withoutCodesetAndModifier(std::string_view name) {
    // Without either character the search gives npos, and substr then takes the whole name.
    return std::string(name.substr(0, name.find_first_of(".@")));
}

bool isPosix(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

std::optional<std::string> nonEmpty(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

// Turns "de_DE" into "de-DE". The strict flag makes ICU fail on a name it cannot express as a tag
// instead of dropping the bad part.
std::optional<std::string> languageTag(const std::string& name) {
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_toLanguageTag(name.c_str(), tag, sizeof tag, true, &status);
    // A tag that exactly fills the buffer only raises a warning, which U_FAILURE does not catch,
    // so it is tested separately.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return std::nullopt;
    const std::string text(tag, static_cast<std::size_t>(length));
    // "und" is the tag for an undetermined language, which says nothing about what the user
    // prefers.
    if (text == "und") return std::nullopt;
    return text;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}
}  // namespace

Locale Locale::current() {
    const std::string name = withoutCodesetAndModifier(firstSet({"LC_ALL", "LC_TIME", "LANG"}).value_or(""));
    return Locale(isPosix(name) ? kPosixLocale : name);
}

Locale::Locale(std::string identifier) : id(std::move(identifier)) {}

std::optional<std::string> Locale::languageCode() const {
    if (id.empty()) return std::nullopt;
    return nonEmpty(icu::Locale(id.c_str()).getLanguage());
}

std::optional<std::string> Locale::regionCode() const {
    if (id.empty()) return std::nullopt;
    // ICU returns an empty string for a part the identifier lacks, so "de" gives no region.
    return nonEmpty(icu::Locale(id.c_str()).getCountry());
}

std::vector<std::string> Locale::preferredLanguages() {
    // The POSIX order for messages: the LANGUAGE list, else the first of LC_ALL, LC_MESSAGES, LANG.
    std::string list = firstSet({"LANGUAGE"}).value_or("");
    if (list.empty()) list = firstSet({"LC_ALL", "LC_MESSAGES", "LANG"}).value_or("");
    std::vector<std::string> languages;
    std::size_t start = 0;
    // For "de_DE:en", of size 8, the pieces are 0 to 5 and 6 to 8; `start` then becomes 9 and the
    // loop ends. An empty piece, as after a trailing colon, is dropped by the isPosix test.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string name = withoutCodesetAndModifier(std::string_view(list).substr(start, end - start));
        if (!isPosix(name)) {
            if (auto tag = languageTag(name)) languages.push_back(*tag);
        }
        start = end + 1;
    }
    return languages;
}

namespace {

// Making a pattern generator costs about a millisecond, so each locale's best pattern for a
// skeleton is worked out once.
icu::UnicodeString bestPattern(const icu::Locale& where, const icu::UnicodeString& skeleton) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, icu::UnicodeString> known;
    std::string skeletonUtf8;
    skeleton.toUTF8String(skeletonUtf8);
    const auto key = std::make_pair(std::string(where.getName()), skeletonUtf8);
    // Held while the generator is made, so threads that want the same pattern at once wait for one
    // result instead of each working it out.
    std::lock_guard lock(mutex);
    if (const auto found = known.find(key); found != known.end()) return found->second;

    // A skeleton is itself a valid pattern: it stands in when the locale has no generator.
    icu::UnicodeString pattern = skeleton;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_SUCCESS(status)) {
        const icu::UnicodeString best = generator->getBestPattern(skeleton, status);
        if (U_SUCCESS(status)) pattern = best;
    }
    known.emplace(key, pattern);
    return pattern;
}

}  // namespace

// The skeleton only names the fields; order and separators come from the locale. "yyyyMMdd" gives
// month/day/year in en_US and day.month.year in de_DE.
std::string formatDate(std::chrono::system_clock::time_point date, std::string_view skeleton, const Locale& locale) {
    const icu::Locale where(locale.identifier().c_str());
    const icu::UnicodeString skeletonText =
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size())));

    const icu::UnicodeString pattern = bestPattern(where, skeletonText);
    UErrorCode status = U_ZERO_ERROR;
    // Made anew for each call, because ICU's formatter must not be shared between threads without
    // a lock. It uses ICU's default time zone.
    icu::SimpleDateFormat formatter(pattern, where, status);
    if (U_FAILURE(status)) return {};
    // ICU counts a date in milliseconds since 1970, the same start as the system clock.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter.format(static_cast<UDate>(milliseconds), text);
    return toUtf8(text);
}

}  // namespace core
