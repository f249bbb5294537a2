// SPDX-License-Identifier: MIT
#include "datafile/file_io.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quorbel {

ssize_t FileIo::read(int fd, void* buffer, std::size_t length) {
    return ::read(fd, buffer, length);
}

ssize_t FileIo::write(int fd, const void* buffer, std::size_t length) {
    return ::write(fd, buffer, length);
}

ssize_t FileIo::splice_to_pipe(int in_fd, int pipe_fd, std::size_t length) {
    return ::splice(in_fd, nullptr, pipe_fd, nullptr, length, 0);
}

ssize_t FileIo::splice_from_pipe(int pipe_fd, int out_fd, std::size_t length) {
    return ::splice(pipe_fd, nullptr, out_fd, nullptr, length, 0);
}

int FileIo::openat(int dir_fd, const char* path, int flags, mode_t mode) {
    return ::openat(dir_fd, path, flags, mode);
}

int FileIo::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int FileIo::fsync(int fd) {
    return ::fsync(fd);
}

int FileIo::close(int fd) {
    return ::close(fd);
}

int FileIo::linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path, int flags) {
    return ::linkat(old_dir_fd, old_path, new_dir_fd, new_path, flags);
}

int FileIo::renameat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path) {
    return ::renameat(old_dir_fd, old_path, new_dir_fd, new_path);
}

int FileIo::unlinkat(int dir_fd, const char* path, int flags) {
    return ::unlinkat(dir_fd, path, flags);
}

int FileIo::sync_file_range(int fd, off_t offset, off_t length, unsigned int flags) {
    return ::sync_file_range(fd, offset, length, flags);
}

int FileIo::duplicate(int fd) {
    // An output written in place is locked (flock), and the lock belongs to the open file description: a
    // duplicate would hold it for as long as the flush that a stopped export leaves running, and refuse the
    // next export to the same file as "being written". A new open of the same file shares no lock.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (const int own = ::open(self.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); own >= 0)
        return own;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // no /proc: the same description
}

int FileIo::fdatasync(int fd) {
    return ::fdatasync(fd);
}

std::chrono::steady_clock::time_point FileIo::now() {
    return std::chrono::steady_clock::now();
}

FileIo& system_file_io() {
    static FileIo io;
    return io;
}

} // namespace quorbel
