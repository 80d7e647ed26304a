#pragma once

namespace core {

// Owns one open file descriptor and closes it when it goes; moves, never copies.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor; }
    explicit operator bool() const { return descriptor >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes the descriptor held (if any) and takes `replacement`.
    void reset(int replacement = -1);
    // Closes now and returns 0 or the errno of the close: a file system may report a
    // failed write only here.
    int close();

private:
    int descriptor = -1;
};

}  // namespace core
