// A small HTTP/1.1 keep-alive file server for the save benchmarks: serves the files of one
// folder at a paced rate, like a link of that speed, with TCP_NODELAY.
//   pacing_server FOLDER [--rate BITS_PER_SECOND] [--gzip] [--trace]
// --rate 0 (the default) sends as fast as the loopback allows; --gzip compresses every body
// on the fly and sends it chunked with "Content-Encoding: gzip", whatever the client accepts;
// --trace prints, per request, when it came and when its last byte left, and the gap since
// the last byte of the request before on the connection (monotonic microseconds), to see
// where a client spends its time between files.
// Prints "listening on http://127.0.0.1:PORT" and serves until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// The step of the pacing: the clock is consulted once per piece. At 100 Mbit/s a full piece of
// 65,536 bytes takes about 5.2 ms.
constexpr std::size_t kPiece = 64 * 1024;

struct Options {
    std::filesystem::path folder;
    double bitsPerSecond = 0;
    bool gzip = false;
    bool trace = false;
};

// Taken from the steady clock, so differences between two readings are not upset when the system
// time is set.
long long microsecondsNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sends at the paced rate: each byte leaves no earlier than its time on the link.
class Pacer {
public:
    // The option is in bits and the schedule in bytes: 8,000,000 bits per second become 1,000,000
    // bytes per second. Zero or less turns the waiting off.
    explicit Pacer(double bitsPerSecond) : rate(bitsPerSecond / 8) {}
    // Sets the zero point of the schedule. serveFile calls it once the response head is out, so
    // the head takes no time on the simulated link.
    void start() {
        begin = std::chrono::steady_clock::now();
        sent = 0;
    }
    // The due time follows from all bytes since start, not from the piece before, so a late send
    // is caught up and errors do not add up. At 1,000,000 bytes per second the first 65,536 bytes
    // are due at 65.5 ms and the next at 131 ms.
    void wait(std::size_t bytes) {
        sent += bytes;
        if (rate <= 0) return;
        const auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(sent) / rate));
        // Spins instead of sleeping, since a sleep can overshoot by more than a short piece takes.
        // The price is a busy core per paced connection.
        while (std::chrono::steady_clock::now() < due) {
        }
    }

private:
    double rate;
    std::chrono::steady_clock::time_point begin;
    std::size_t sent = 0;
};

bool sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; otherwise SIGPIPE would end the whole server.
        const ssize_t count = ::send(socket, data, size, MSG_NOSIGNAL);
        if (count <= 0) return false;
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool sendPaced(int socket, Pacer& pacer, const char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kPiece) {
        // For 150,000 bytes the pieces are 65,536, 65,536 and 18,928. Each is waited for before it
        // is sent, so it leaves when its last byte would have crossed the link.
        const std::size_t piece = std::min(kPiece, size - at);
        pacer.wait(piece);
        if (!sendAll(socket, data + at, piece)) return false;
    }
    return true;
}

// One HTTP chunk: size in hexadecimal, data, line end; 65,536 bytes are announced as "10000". The
// data alone is paced. The size must not be zero, because a chunk of length zero ends the body.
bool sendChunk(int socket, Pacer& pacer, const char* data, std::size_t size) {
    char header[32];
    const int length = std::snprintf(header, sizeof header, "%zx\r\n", size);
    return sendAll(socket, header, static_cast<std::size_t>(length)) && sendPaced(socket, pacer, data, size) &&
           sendAll(socket, "\r\n", 2);
}

// False means the connection is no longer usable and the caller has to drop it; after true the
// next request can follow.
bool serveFile(int socket, const Options& options, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const auto size = std::filesystem::file_size(file);
    Pacer pacer(options.bitsPerSecond);
    std::vector<char> plain(kPiece * 16);
    if (!options.gzip) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(size) + "\r\n\r\n";
        if (!sendAll(socket, head.data(), head.size())) return false;
        pacer.start();
        while (in) {
            in.read(plain.data(), static_cast<std::streamsize>(plain.size()));
            // The last read usually comes up short and fails the stream, yet gcount still tells
            // how much arrived, so that rest is sent before the loop condition stops. A file of
            // exactly one buffer causes one more read of 0 bytes, which is skipped.
            if (in.gcount() > 0 && !sendPaced(socket, pacer, plain.data(), static_cast<std::size_t>(in.gcount())))
                return false;
        }
        return true;
    }
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: gzip\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    if (!sendAll(socket, head.data(), head.size())) return false;
    pacer.start();
    z_stream stream{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip wrapper instead of its own. Level
    // 1 is the fastest that still compresses, which keeps the server from becoming the bottleneck.
    deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<char> packed(plain.size());
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        in.read(plain.data(), static_cast<std::streamsize>(plain.size()));
        // A short read marks the end of the file. Even when it brought 0 bytes, deflate still has
        // to run with Z_FINISH, or the gzip trailer would be missing.
        flush = in ? Z_NO_FLUSH : Z_FINISH;
        stream.next_in = reinterpret_cast<Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(in.gcount());
        // A full output buffer means more may be waiting, so deflate runs again until it leaves
        // room. This also uses up the input before the next read overwrites it. The pacing counts
        // the compressed bytes, those that cross the link.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(packed.data());
            stream.avail_out = static_cast<uInt>(packed.size());
            deflate(&stream, flush);
            const std::size_t made = packed.size() - stream.avail_out;
            if (made > 0) ok = sendChunk(socket, pacer, packed.data(), made);
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // The empty chunk ends the body and lets the client reuse the connection.
    return ok && sendAll(socket, "0\r\n\r\n", 5);
}

// Runs on a thread of its own and closes the socket at the end. Bytes received beyond one request
// stay in the buffer, so requests sent back to back are answered in order.
void serveConnection(int socket, const Options& options) {
    std::string buffer;
    char block[8192];
    long long lastSent = 0;
    while (true) {
        const auto end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            const ssize_t count = ::recv(socket, block, sizeof block, 0);
            if (count <= 0) break;
            buffer.append(block, static_cast<std::size_t>(count));
            continue;
        }
        const long long received = microsecondsNow();
        const std::string request = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        // From "GET /a/b.mp4 HTTP/1.1" the spaces at 3 and 12 give the 8 characters "/a/b.mp4".
        // The method and the headers are not looked at.
        const auto space = request.find(' ');
        const auto path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        // The leading slash has to go first: joining a folder with an absolute path would yield
        // that path alone.
        const auto file = options.folder / std::filesystem::path(path).relative_path();
        if (path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
            // The explicit length of zero tells the client where the reply ends, so the connection
            // can stay open.
            const char* missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            if (!sendAll(socket, missing, std::strlen(missing))) break;
            continue;
        }
        if (!serveFile(socket, options, file)) break;
        if (options.trace) {
            const long long sent = microsecondsNow();
            // A gap of -1 marks the first file on the connection. A 404 neither prints a line nor
            // moves lastSent.
            std::printf("%s received %lld sent %lld took %lld gap %lld\n", path.c_str(), received, sent,
                        sent - received, lastSent > 0 ? received - lastSent : -1);
            std::fflush(stdout);
            lastSent = sent;
        }
    }
    ::close(socket);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pacing_server FOLDER [--rate BITS_PER_SECOND] [--gzip] [--trace]\n");
        return 2;
    }
    Options options;
    options.folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--rate" && i + 1 < argc) options.bitsPerSecond = std::stod(argv[++i]);
        if (option == "--gzip") options.gzip = true;
        if (option == "--trace") options.trace = true;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the system picks a free one and getsockname reads it back for
    // the line printed below.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("pacing_server");
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d\n", ntohs(address.sin_port));
    // Output to a pipe is buffered in blocks, so without the flush a script waiting for the
    // address would not see it.
    std::fflush(stdout);
    std::list<std::thread> connections;  // one per client, for the life of the server
    while (true) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The threads refer to the options in main, which stay alive because this loop does not
        // end.
        connections.emplace_back(serveConnection, client, std::cref(options));
    }
}
