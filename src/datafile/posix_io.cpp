// SPDX-License-Identifier: MIT
#include "datafile/posix_io.h"

#include "datafile/file_io.h"
#include "datafile/standard_descriptors.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorbel {

namespace {

// Calls read_some(at, length) until length bytes are read or the file ends.
template <class ReadSome> std::expected<std::size_t, int> read_until_full(std::size_t length, ReadSome read_some) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = read_some(done, length - done);
        if (got > 0)
            done += static_cast<std::size_t>(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return std::unexpected(errno);
    }
    return done;
}

} // namespace

PathParts split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string folder_prefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::expected<std::string, int> read_link(const std::string& path) {
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0)
        return std::unexpected(errno);
    if (static_cast<std::size_t>(length) >= link.size())
        return std::unexpected(ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(length));
    return link;
}

std::expected<std::size_t, int> read_full(int fd, void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return read_until_full(length, [&](std::size_t done, std::size_t rest) { return ::read(fd, bytes + done, rest); });
}

std::expected<std::size_t, int> read_full(FileIo& io, int fd, void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return read_until_full(length, [&](std::size_t done, std::size_t rest) { return io.read(fd, bytes + done, rest); });
}

std::expected<std::size_t, int> read_full_at(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return read_until_full(length, [&](std::size_t done, std::size_t rest) {
        return ::pread(fd, bytes + done, rest, static_cast<off_t>(offset + done));
    });
}

std::expected<std::size_t, int> read_full_at(FileIo& io, int fd, void* buffer, std::size_t length,
                                             std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    return read_until_full(length, [&](std::size_t done, std::size_t rest) {
        return io.pread(fd, bytes + done, rest, static_cast<off_t>(offset + done));
    });
}

std::expected<bool, FileError> WriteHooks::written(std::size_t) {
    return true;
}

std::expected<bool, FileError> WriteHooks::interrupted() {
    return true;
}

std::expected<void, FileError> write_full(FileIo& io, int fd, const void* bytes, std::size_t length,
                                          const std::string& path, WriteHooks& hooks) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
        const ssize_t put = io.write(fd, at, length);
        std::expected<bool, FileError> go_on = true;
        if (put > 0) {
            at += put;
            length -= static_cast<std::size_t>(put);
            go_on = hooks.written(static_cast<std::size_t>(put));
        } else if (put == 0) {
            return std::unexpected(problem_error(FileAction::write, path, FileProblem::no_progress));
        } else if (errno != EINTR) {
            return std::unexpected(system_error(FileAction::write, path, errno));
        } else {
            go_on = hooks.interrupted();
        }
        if (!go_on)
            return std::unexpected(go_on.error());
        if (!*go_on)
            return {};
    }
    return {};
}

std::expected<void, FileError> write_full(FileIo& io, int fd, const void* bytes, std::size_t length,
                                          const std::string& path) {
    WriteHooks go_on;
    return write_full(io, fd, bytes, length, path, go_on);
}

UniqueFd open_without_waiting(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

bool clear_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

namespace {

// Why a file of the type status gives is refused, if it is.
std::optional<FileError> refused_type(const struct stat& status, AcceptedTypes accepted, const std::string& path,
                                      FileAction refused) {
    if (S_ISREG(status.st_mode))
        return std::nullopt;
    if (accepted == AcceptedTypes::regular_file)
        return problem_error(refused, path, FileProblem::not_regular);
    if (S_ISBLK(status.st_mode))
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        return system_error(refused, path, EISDIR);
    return problem_error(refused, path, FileProblem::not_file_or_device);
}

} // namespace

std::expected<UniqueFd, FileError> open_for_reading(const std::string& path, AcceptedTypes accepted,
                                                    struct stat* status, FileAction failed, FileAction refused) {
    struct stat own {};
    struct stat& found = status != nullptr ? *status : own;
    if (closed_descriptor_behind(path))
        return std::unexpected(problem_error(failed, path, FileProblem::closed_at_start));
    if (::stat(path.c_str(), &found) != 0)
        return std::unexpected(system_error(failed, path, errno));
    if (auto refusal = refused_type(found, accepted, path, refused))
        return std::unexpected(std::move(*refusal));
    UniqueFd fd = open_without_waiting(path);
    if (!fd.valid())
        return std::unexpected(system_error(failed, path, errno));
    if (::fstat(fd.get(), &found) != 0)
        return std::unexpected(system_error(FileAction::read, path, errno));
    if (auto refusal = refused_type(found, accepted, path, refused))
        return std::unexpected(std::move(*refusal));
    if (!clear_nonblocking(fd.get()))
        return std::unexpected(system_error(FileAction::open, path, errno));
    return fd;
}

PathKind path_kind(const std::string& path) {
    struct stat status {};
    if (path.find('\0') != std::string::npos)
        return {FileKind::missing, ENOENT}; // the system would only see the part in front of the NUL
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? FileKind::missing : FileKind::unreachable, error};
    }
    if (S_ISREG(status.st_mode))
        return {FileKind::regular};
    if (S_ISDIR(status.st_mode))
        return {FileKind::folder};
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return {FileKind::device};
    if (S_ISFIFO(status.st_mode))
        return {FileKind::pipe};
    return {FileKind::socket};
}

} // namespace quorbel
