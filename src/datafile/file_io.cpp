#include "datafile/file_io.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorbel {

ssize_t FileIo::read(int fd, void* buffer, std::size_t length) {
    return ::read(fd, buffer, length);
}

ssize_t FileIo::write(int fd, const void* buffer, std::size_t length) {
    return ::write(fd, buffer, length);
}

ssize_t FileIo::copy_file_range(int in_fd, int out_fd, std::size_t length) {
    return ::copy_file_range(in_fd, nullptr, out_fd, nullptr, length, 0);
}

int FileIo::sync_file_range(int fd, off_t offset, off_t length, unsigned int flags) {
    return ::sync_file_range(fd, offset, length, flags);
}

int FileIo::fdatasync(int fd) {
    return ::fdatasync(fd);
}

FileIo& system_file_io() {
    static FileIo io;
    return io;
}

} // namespace quorbel
