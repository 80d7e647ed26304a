#include "devserver/FaultRoutes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <zlib.h>

namespace devserver {

namespace {

using Handler = httplib::Server::Handler;

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr const char* kOctetStream = "application/octet-stream";
// Marks a reply whose route asked for no Content-Type; never sent.
constexpr const char* kNoContentType = "X-Devserver-No-Content-Type";
constexpr std::size_t kPiece = 64 * 1024;
constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 40;
constexpr int kSlowChunks = 16;
constexpr std::uint64_t kMaxChunkMs = 60'000;
// How long a held body waits before the connection is dropped; a test kills its client well before.
constexpr auto kHoldLimit = std::chrono::seconds(60);
// Bodies hold byte i = i mod 251: a prime period, so a piece out of order shows.
constexpr std::size_t kPeriod = 251;

// Writes up to `length` bytes of the pattern starting at `offset`, copied from one table
// that holds a piece's worth of the pattern from every phase.
bool writePattern(httplib::DataSink& sink, std::size_t offset, std::size_t length) {
    static const std::vector<char> pattern = [] {
        std::vector<char> bytes(kPiece + kPeriod);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % kPeriod);
        return bytes;
    }();
    return sink.write(pattern.data() + offset % kPeriod, std::min(length, kPiece));
}

std::optional<std::uint64_t> number(const httplib::Request& request, const char* name, std::uint64_t max) {
    if (!request.has_param(name)) return std::nullopt;
    const std::string text = request.get_param_value(name);
    std::uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || text.empty() || value > max) return std::nullopt;
    return value;
}

void badRequest(httplib::Response& response, const std::string& why) {
    response.status = 400;
    response.set_content(why + "\n", kPlainText);
}

// A status from the route or a parameter; the 1xx codes are not final answers, so they are refused.
bool isAnswerStatus(std::uint64_t status) { return status >= 200 && status <= 999; }

// Sets `body` with the requested Content-Type, or with none when no type was asked for.
void setBody(const httplib::Request& request, httplib::Response& response, const std::string& body) {
    if (request.has_param("type")) {
        response.set_content(body, request.get_param_value("type"));
    } else {
        response.body = body;
        response.set_header(kNoContentType, "1");
    }
}

void status(const httplib::Request& request, httplib::Response& response) {
    const int code = std::stoi(request.matches[1].str());
    if (!isAnswerStatus(code)) return badRequest(response, "the status must lie from 200 to 999");
    response.status = code;
    if (request.has_param("body")) {
        setBody(request, response, request.get_param_value("body"));
    } else if (request.has_param("type")) {
        response.set_header("Content-Type", request.get_param_value("type"));
    }
}

void invalidUtf8(const httplib::Request& request, httplib::Response& response) {
    int code = 200;
    if (request.has_param("status")) {
        const auto asked = number(request, "status", 999);
        if (!asked || !isAnswerStatus(*asked)) return badRequest(response, "status must lie from 200 to 999");
        code = static_cast<int>(*asked);
    }
    response.status = code;
    setBody(request, response, "\xff\xfe\xfd");
}

void html(const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<!DOCTYPE html>\n<html><head><title>Service Unavailable</title></head>\n"
        "<body><h1>Service Unavailable</h1><p>Please try again later.</p></body></html>\n",
        "text/html; charset=utf-8");
}

void echo(const httplib::Request& request, httplib::Response& response) {
    const auto question = request.target.find('?');
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) {
        // The server files the peer's and its own address among the headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        if (headers.contains(name))
            headers[name] = headers[name].get<std::string>() + ", " + value;
        else
            headers[name] = value;
    }
    const nlohmann::json reply{
        {"method", request.method},
        {"path", request.target.substr(0, question)},
        {"query", question == std::string::npos ? "" : request.target.substr(question + 1)},
        {"headers", headers},
        {"body", request.body}};
    response.set_content(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void chunked(const httplib::Request& request, httplib::Response& response) {
    const auto bytes = number(request, "bytes", kMaxBytes);
    if (!bytes) return badRequest(response, "bytes must be a number");
    response.set_chunked_content_provider(kOctetStream, [total = *bytes](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
            sink.done();
            return true;
        }
        return writePattern(sink, offset, total - offset);
    });
}

// A body without a length and without an end, until the client gives up.
void endless(const httplib::Request& request, httplib::Response& response) {
    const std::string type = request.has_param("type") ? request.get_param_value("type") : kOctetStream;
    response.set_chunked_content_provider(type, [](std::size_t offset, httplib::DataSink& sink) {
        return writePattern(sink, offset, kPiece);
    });
}

void drop(const httplib::Request& request, httplib::Response& response) {
    const auto bytes = number(request, "bytes", kMaxBytes);
    if (!bytes || *bytes < 2) return badRequest(response, "bytes must be a number of at least 2");
    const std::size_t half = *bytes / 2;
    response.set_content_provider(*bytes, kOctetStream, [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // Returning false makes the server close the connection mid-body.
        if (offset >= half) return false;
        return writePattern(sink, offset, half - offset);
    });
}

// One byte every `everyMs`, without a length and without an end: alive for ever without ever
// going quiet for long.
void trickle(const httplib::Request& request, httplib::Response& response) {
    const auto everyMs = number(request, "everyMs", kMaxChunkMs);
    if (!everyMs) return badRequest(response, "everyMs must be a number up to 60000");
    response.set_chunked_content_provider(
        kOctetStream, [pause = std::chrono::milliseconds(*everyMs)](std::size_t offset, httplib::DataSink& sink) {
            if (offset > 0) std::this_thread::sleep_for(pause);
            return writePattern(sink, offset, 1);
        });
}

void slow(const httplib::Request& request, httplib::Response& response) {
    const auto bytes = number(request, "bytes", kMaxBytes);
    const auto chunkMs = number(request, "chunkMs", kMaxChunkMs);
    if (!bytes || !chunkMs) return badRequest(response, "bytes and chunkMs must be numbers (chunkMs up to 60000)");
    const std::size_t chunk = std::max<std::size_t>(1, (*bytes + kSlowChunks - 1) / kSlowChunks);
    response.set_content_provider(
        *bytes, kOctetStream,
        [chunk, pause = std::chrono::milliseconds(*chunkMs)](std::size_t offset, std::size_t length,
                                                             httplib::DataSink& sink) {
            if (offset > 0) std::this_thread::sleep_for(pause);
            const std::size_t end = offset + std::min(length, chunk);
            for (std::size_t at = offset; at < end;) {
                const std::size_t count = std::min(kPiece, end - at);
                if (!writePattern(sink, at, count)) return false;
                at += count;
            }
            return true;
        });
}

// Stops at a known byte, so that a client can be caught with exactly that much of the body.
void hold(const httplib::Request& request, httplib::Response& response) {
    const auto bytes = number(request, "bytes", kMaxBytes);
    const auto after = number(request, "after", kMaxBytes);
    if (!bytes || !after || *after >= *bytes) return badRequest(response, "bytes and after must be numbers, after < bytes");
    response.set_content_provider(*bytes, kOctetStream, [held = *after](std::size_t offset, std::size_t,
                                                                       httplib::DataSink& sink) {
        if (offset < held) return writePattern(sink, offset, held - offset);
        std::this_thread::sleep_for(kHoldLimit);
        return false;
    });
}

void redirect(const httplib::Request& request, httplib::Response& response) {
    const std::string to = request.get_param_value("to");
    // Only a path on this server: the route must not send clients anywhere else.
    if (to.empty() || to[0] != '/' || (to.size() > 1 && (to[1] == '/' || to[1] == '\\')))
        return badRequest(response, "to must be a path on this server");
    response.set_redirect(to, 302);
}

void bytes(const httplib::Request& request, httplib::Response& response) {
    const auto bytes = number(request, "bytes", kMaxBytes);
    if (!bytes) return badRequest(response, "bytes must be a number");
    response.set_content_provider(*bytes, kOctetStream, [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return writePattern(sink, offset, length);
    });
}

// Compresses the pattern into gzip as it is sent, one piece at a time.
class GzipPattern {
public:
    explicit GzipPattern(std::uint64_t total) : total(total) {
        // 15 + 16: zlib's largest window, with the gzip wrapper.
        ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~GzipPattern() { deflateEnd(&stream); }
    GzipPattern(const GzipPattern&) = delete;
    GzipPattern& operator=(const GzipPattern&) = delete;

    // Sends the next compressed piece; false to drop the connection.
    bool next(httplib::DataSink& sink) {
        if (!ready) return false;
        if (ended) {
            sink.done();
            return true;
        }
        std::vector<char> plain(std::min<std::uint64_t>(kPiece, total - sent));
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>((sent + i) % kPeriod);
        sent += plain.size();
        stream.next_in = reinterpret_cast<Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(plain.size());
        const int flush = sent == total ? Z_FINISH : Z_NO_FLUSH;
        std::vector<char> packed(kPiece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(packed.data());
            stream.avail_out = static_cast<uInt>(packed.size());
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) return false;
            ended = result == Z_STREAM_END;
            const std::size_t made = packed.size() - stream.avail_out;
            if (made > 0 && !sink.write(packed.data(), made)) return false;
        } while (stream.avail_out == 0);
        return true;
    }

private:
    z_stream stream{};
    std::uint64_t total;
    std::uint64_t sent = 0;
    bool ready = false;
    bool ended = false;
};

void gzip(const httplib::Request& request, httplib::Response& response) {
    const auto bytes = number(request, "bytes", kMaxBytes);
    if (!bytes) return badRequest(response, "bytes must be a number");
    // Compressed whatever the client accepts, as a server with compression forced on does.
    response.set_header("Content-Encoding", "gzip");
    auto body = std::make_shared<GzipPattern>(*bytes);
    response.set_chunked_content_provider(kOctetStream,
                                          [body](std::size_t, httplib::DataSink& sink) { return body->next(sink); });
}

void onEveryMethod(httplib::Server& server, const std::string& pattern, const Handler& handler) {
    server.Get(pattern, handler);
    server.Post(pattern, handler);
    server.Put(pattern, handler);
    server.Patch(pattern, handler);
    server.Delete(pattern, handler);
    server.Options(pattern, handler);
}

}  // namespace

void addFaultRoutes(httplib::Server& server) {
    onEveryMethod(server, R"(/fault/status/(\d{3}))", status);
    onEveryMethod(server, "/fault/invalid-utf8", invalidUtf8);
    onEveryMethod(server, "/fault/html", html);
    onEveryMethod(server, "/fault/echo", echo);
    onEveryMethod(server, "/fault/chunked", chunked);
    onEveryMethod(server, "/fault/endless", endless);
    onEveryMethod(server, "/fault/drop", drop);
    onEveryMethod(server, "/fault/slow", slow);
    onEveryMethod(server, "/fault/trickle", trickle);
    onEveryMethod(server, "/fault/hold", hold);
    onEveryMethod(server, "/fault/redirect", redirect);
    onEveryMethod(server, "/fault/bytes", bytes);
    onEveryMethod(server, "/fault/gzip", gzip);
}

void removeUnwantedContentType(const httplib::Request&, httplib::Response& response) {
    if (!response.has_header(kNoContentType)) return;
    response.headers.erase(kNoContentType);
    response.headers.erase("Content-Type");
}

}  // namespace devserver
