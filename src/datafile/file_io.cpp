// SPDX-License-Identifier: MIT
#include "datafile/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorbel {

ssize_t FileIo::read(int fd, void* buffer, std::size_t length) {
    return ::read(fd, buffer, length);
}

ssize_t FileIo::pread(int fd, void* buffer, std::size_t length, off_t offset) {
    return ::pread(fd, buffer, length, offset);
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

namespace {

// cachestat(2), from Linux 6.5; the C library has no wrapper for it yet. Its number is the same on every
// architecture but alpha.
#if defined(__NR_cachestat)
constexpr long cachestat_call = __NR_cachestat;
#elif defined(__linux__) && !defined(__alpha__)
constexpr long cachestat_call = 451;
#else
constexpr long cachestat_call = -1;
#endif

struct CachestatRange {
    std::uint64_t offset;
    std::uint64_t length;
};

struct Cachestat {
    std::uint64_t cached;
    std::uint64_t dirty;
    std::uint64_t writeback;
    std::uint64_t evicted;
    std::uint64_t recently_evicted;
};

} // namespace

int FileIo::writeback_pending(int fd, off_t offset, off_t length) {
    if (cachestat_call < 0) {
        errno = ENOSYS;
        return -1;
    }
    CachestatRange range{static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)};
    Cachestat pages{};
    if (::syscall(cachestat_call, fd, &range, &pages, 0U) != 0)
        return -1;
    return pages.dirty + pages.writeback > 0 ? 1 : 0;
}

std::unique_ptr<WritebackWaiter> FileIo::writeback_waiter(int fd) {
    return start_writeback_waiter(*this, fd);
}

std::chrono::steady_clock::time_point FileIo::now() {
    return std::chrono::steady_clock::now();
}

int FileIo::sleep_until(std::chrono::steady_clock::time_point then) {
    // The steady clock is CLOCK_MONOTONIC.
    const auto since_epoch = then.time_since_epoch();
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const timespec at{
        static_cast<time_t>(whole.count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole).count())};
    const int error = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

FileIo& system_file_io() {
    static FileIo io;
    return io;
}

} // namespace quorbel
