#include "platform/core/FileDescriptor.h"

#include <errno.h>
#include <unistd.h>

namespace core {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int FileDescriptor::release() {
    const int held = descriptor;
    descriptor = -1;
    return held;
}

void FileDescriptor::reset(int replacement) {
    if (descriptor >= 0 && descriptor != replacement) ::close(descriptor);
    descriptor = replacement;
}

int FileDescriptor::close() {
    if (descriptor < 0) return 0;
    // Linux releases the descriptor even when close fails, so it is never retried.
    const int result = ::close(release());
    return result == 0 ? 0 : errno;
}

}  // namespace core
