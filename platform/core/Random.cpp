#include "platform/core/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace core {

namespace {
void fillRandom(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Identifiers and tokens must not come from a weaker source: stop instead.
            std::fprintf(stderr, "keepsake: the system random source failed: %s\n", std::strerror(errno));
            std::abort();
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}
}  // namespace

std::uint64_t randomUInt64() {
    std::uint64_t value = 0;
    fillRandom(&value, sizeof value);
    return value;
}

std::uint64_t randomBelow(std::uint64_t upperBound) {
    if (upperBound == 0) return 0;
    // Lemire: the high word of x * bound is uniform once the low words below
    // (2^64 mod bound) are redrawn.
    unsigned __int128 product = static_cast<unsigned __int128>(randomUInt64()) * upperBound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < upperBound) {
        const std::uint64_t threshold = (0 - upperBound) % upperBound;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(randomUInt64()) * upperBound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

}  // namespace core
