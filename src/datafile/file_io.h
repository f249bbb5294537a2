// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/writeback_waiter.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <sys/types.h>

namespace quorbel {

// The system calls of an export that can fail on a sound system: moving the bytes, and creating, flushing
// and putting in place the output. The writer makes them through this interface so that tests can make
// any of them fail (a write after some bytes, an fsync, a rename, a refused unnamed file); the default
// passes them straight to the system. The window reads the list files it opens through the same seam, so that
// a test can hold such a read as a slow card would, and the reader of a data file reads through it, so that a
// test can make a card give back other bytes than were written. Each call behaves like the system call of the same name
// (result, errno).
//
// Where the seam ends: these calls of the output stay outside it, because they only look and change no byte of
// any file, or because a test reaches their failures with real files instead:
// - the lookups before the output is opened (lstat, readlink, stat, faccessat in check_output_target, fstatat
//   after a refused open of a pipe, fstat of an open output): a test makes a real link, folder or pipe;
// - fcntl(F_GETFL/F_SETFL) that clears O_NONBLOCK after an open, and flock on an output written in place or on a
//   part file (with the descriptor copied to keep it until the rename): a test holds a real lock from a second
//   descriptor or process;
// - the look for stale part files beside a named temporary file (the folder's listing, and the open, fstat and
//   fstatat of each part file found; their removal goes through unlinkat): a test leaves real part files;
// - fchmod of a replacing file, which is best effort and whose failure changes nothing;
// - the opening and checking of the inputs (stat, open, fstat), made by the layout, whose failures tests
//   reach with real missing, unreadable or swapped files;
// - the read of the copier's own pipe, which holds only bytes the seam's splice_to_pipe put there;
// - standard output, which is always the system's: OutputFile::standard_output takes no FileIo.
class FileIo {
public:
    virtual ~FileIo() = default;
    virtual ssize_t read(int fd, void* buffer, std::size_t length);
    virtual ssize_t pread(int fd, void* buffer, std::size_t length, off_t offset);
    virtual ssize_t write(int fd, const void* buffer, std::size_t length);
    // splice(2) without offsets: moves bytes from the current offset of in_fd into the pipe pipe_fd
    // (taking page references, not copying), advancing in_fd's offset.
    virtual ssize_t splice_to_pipe(int in_fd, int pipe_fd, std::size_t length);
    // splice(2) without offsets: moves bytes out of the pipe pipe_fd to the current offset of out_fd.
    virtual ssize_t splice_from_pipe(int pipe_fd, int out_fd, std::size_t length);
    virtual int openat(int dir_fd, const char* path, int flags, mode_t mode);
    virtual int ftruncate(int fd, off_t length);
    virtual int fsync(int fd);
    // Closes fd whatever the result, as the system does.
    virtual int close(int fd);
    virtual int linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path, int flags);
    virtual int renameat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path);
    virtual int unlinkat(int dir_fd, const char* path, int flags);
    // Starts the write-back of a range of the output or waits for it, as sync_file_range (flags SYNC_FILE_RANGE_*).
    virtual int sync_file_range(int fd, off_t offset, off_t length, unsigned int flags);
    // A descriptor of the output's file for a flush of the disk's cache: a new open of it (through /proc), which
    // shares no lock with fd; fcntl(F_DUPFD_CLOEXEC) where /proc is missing.
    virtual int duplicate(int fd);
    // May run on a thread of its own, beside the other calls, and may outlive an export that was stopped.
    virtual int fdatasync(int fd);
    // 1 while some of a range of the output is still to be written to the disk (its pages dirty or under
    // write-back), 0 once all of it is, without waiting; -1 with errno where the system cannot tell (a kernel
    // before cachestat(2), ENOSYS; a file whose pages it does not hold).
    virtual int writeback_pending(int fd, off_t offset, off_t length);
    // Where writeback_pending cannot tell: a waiter whose thread waits for each window of fd's write-back in turn
    // through this interface (start_writeback_waiter), or none, and the writer waits for each window itself.
    virtual std::unique_ptr<WritebackWaiter> writeback_waiter(int fd);
    // The steady clock, by which the writer learns how fast the disk takes the output.
    virtual std::chrono::steady_clock::time_point now();
    // Sleeps until then on the steady clock; -1 with errno EINTR when a signal ends the sleep early.
    virtual int sleep_until(std::chrono::steady_clock::time_point then);
};

// The interface that makes the plain system calls.
FileIo& system_file_io();

} // namespace quorbel
