#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <string_view>

namespace net {

// Undoes a body's Content-Encoding (gzip, deflate) as the bytes arrive, in bounded pieces,
// for servers that compress a download even though we asked for the identity encoding.
class ContentDecoder {
public:
    // A decoder for the encoding named by a Content-Encoding header; none for the identity
    // encoding and for encodings we do not know (their bytes are kept as they come).
    static std::unique_ptr<ContentDecoder> forEncoding(const QByteArray& encoding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Hands the plain bytes of `encoded` to `sink` piece by piece; false when the data is
    // not valid in its encoding or the sink refused a piece.
    using Sink = std::function<bool(std::string_view plain)>;
    bool decode(std::string_view encoded, const Sink& sink);
    // True once the encoded stream has ended properly (a cut-off body has not).
    bool isComplete() const;

private:
    struct State;
    explicit ContentDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

}  // namespace net
