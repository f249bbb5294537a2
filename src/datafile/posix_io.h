// SPDX-License-Identifier: MIT
#pragma once

// The loops around POSIX calls that every part of the core needs, written once: a full read, a full write, an
// open that never waits, and the split of a path into its folder and its name.

#include "datafile/file_error.h"
#include "datafile/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <sys/stat.h>

namespace quorbel {

class FileIo;

// A path as its folder and its name: "a/b/c" is "a/b" and "c", "c" is "." and "c", "/c" is "/" and "c"; a path
// that ends in a slash has an empty name.
struct PathParts {
    std::string folder;
    std::string name;
};
[[nodiscard]] PathParts split_path(const std::string& path);

// The folder part of path with its slash ("a/b/" for "a/b/c"), empty for a bare name: what a name relative to
// path's folder is joined to.
[[nodiscard]] std::string folder_prefix(const std::string& path);

// What the symbolic link at path says, or errno.
[[nodiscard]] std::expected<std::string, int> read_link(const std::string& path);

// Reads length bytes, or fewer where the file ends, going on after signals: the bytes read, or errno.
[[nodiscard]] std::expected<std::size_t, int> read_full(int fd, void* buffer, std::size_t length);
// The same through io.
[[nodiscard]] std::expected<std::size_t, int> read_full(FileIo& io, int fd, void* buffer, std::size_t length);
// The same at offset, leaving the file's own offset alone.
[[nodiscard]] std::expected<std::size_t, int> read_full_at(int fd, void* buffer, std::size_t length,
                                                           std::uint64_t offset);
// The same through io.
[[nodiscard]] std::expected<std::size_t, int> read_full_at(FileIo& io, int fd, void* buffer, std::size_t length,
                                                           std::uint64_t offset);

// What write_full does between two writes. Each answer is true to go on, false to end the write there as if
// it were complete, or an error to end it with.
class WriteHooks {
public:
    virtual ~WriteHooks() = default;
    // After a write that took n bytes.
    virtual std::expected<bool, FileError> written(std::size_t n);
    // After a signal cut a write short before it took any byte.
    virtual std::expected<bool, FileError> interrupted();
};

// Writes the length bytes to fd through io, piece by piece. A failure is told as writing path: the system's
// reason, or "no_progress" for a write that took nothing and gave no reason.
[[nodiscard]] std::expected<void, FileError> write_full(FileIo& io, int fd, const void* bytes, std::size_t length,
                                                        const std::string& path, WriteHooks& hooks);
[[nodiscard]] std::expected<void, FileError> write_full(FileIo& io, int fd, const void* bytes, std::size_t length,
                                                        const std::string& path);

// Opens path for reading without waiting: a pipe or a device put in a file's place cannot hold the open up.
// Invalid, with errno set, when the system refuses.
[[nodiscard]] UniqueFd open_without_waiting(const std::string& path);

// Gives fd back its waiting reads and writes, once the open is done. False, with errno set, when the system
// refuses.
[[nodiscard]] bool clear_nonblocking(int fd);

// The types of file that open_for_reading takes, and how it tells the others.
enum class AcceptedTypes {
    regular_file,         // anything else is "not_regular": an input, a list file
    file_or_block_device, // a data file, which a disk or a partition may hold at its start: a folder is told by
                          // EISDIR, anything else as "not_file_or_device"
};

// A file of an accepted type opened for reading without waiting: a pipe or a device in its place is refused by
// its type before it is opened (opening a device may already do something), and again on the descriptor it got,
// should it have been swapped in between; only a file of an accepted type gets its blocking reads back. A file
// that is missing or cannot be opened is told under `failed`, one of another type under `refused`. With status,
// also what fstat said of it.
[[nodiscard]] std::expected<UniqueFd, FileError> open_for_reading(const std::string& path,
                                                                  AcceptedTypes accepted = AcceptedTypes::regular_file,
                                                                  struct stat* status = nullptr,
                                                                  FileAction failed = FileAction::open,
                                                                  FileAction refused = FileAction::read);

// What is at a path where a regular file is wanted; a link counts as what it leads to.
enum class FileKind {
    regular,
    missing, // nothing: the system says no such file, or that a part of the path is no folder
    folder,
    device, // a character or block device
    pipe,
    socket,
    unreachable, // the system cannot look (a folder on the way that may not be searched, say)
};
struct PathKind {
    FileKind kind;
    int error = 0; // the system's reason, for missing and unreachable
};
[[nodiscard]] PathKind path_kind(const std::string& path);

} // namespace quorbel
