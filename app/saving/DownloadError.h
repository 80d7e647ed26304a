#pragma once

#include <string>

// Why one item of a save run failed, with the text the user sees.
class DownloadError {
public:
    enum class Kind { networkError, saveFailed, ffmpegFailed, invalidURL, permissionDenied, unknownError };

    static DownloadError networkError(std::string detail) { return {Kind::networkError, std::move(detail)}; }
    static DownloadError saveFailed(std::string detail) { return {Kind::saveFailed, std::move(detail)}; }
    static DownloadError ffmpegFailed(std::string detail) { return {Kind::ffmpegFailed, std::move(detail)}; }
    static DownloadError invalidURL() { return {Kind::invalidURL, {}}; }
    static DownloadError permissionDenied() { return {Kind::permissionDenied, {}}; }
    static DownloadError unknownError() { return {Kind::unknownError, {}}; }

    Kind kind() const { return errorKind; }
    // Empty for the kinds without a detail.
    const std::string& detail() const { return errorDetail; }
    // The user-facing text; English, not localised, the detail appended unchanged.
    std::string errorDescription() const;

    // Same kind and, for the kinds with a detail, the same detail.
    bool operator==(const DownloadError&) const = default;

private:
    DownloadError(Kind kind, std::string detail) : errorKind(kind), errorDetail(std::move(detail)) {}
    Kind errorKind;
    std::string errorDetail;
};
