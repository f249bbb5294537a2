// SPDX-License-Identifier: MIT
#include "datafile/part_files.h"

#include "datafile/file_io.h"
#include "datafile/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

namespace quorbel {

namespace {

constexpr std::string_view part_suffix = ".part";
constexpr std::size_t most_number_digits = 9;

// The start that every part file name of name has: the target's name is cut so that any legal one fits.
std::string part_prefix(const std::string& name) {
    // Appended piece by piece: g++ 12 at -O3 wrongly flags "literal" + std::string as an overlapping copy.
    std::string prefix = ".";
    prefix += name.substr(0, 200);
    prefix += '.';
    return prefix;
}

// The names in the folder, read through a descriptor of its own; none where the folder cannot be listed.
std::vector<std::string> names_in(int folder_fd) {
    std::vector<std::string> names;
    const int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* folder = ::fdopendir(listing);
    if (folder == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(folder))
        names.emplace_back(entry->d_name);
    ::closedir(folder);
    return names;
}

// The part file, locked by this call, when its lock was free and it still carries the name it was opened by;
// invalid otherwise.
UniqueFd stale_part(int folder_fd, const std::string& entry) {
    UniqueFd part(::openat(folder_fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    struct stat named {};
    if (!part.valid() || ::fstat(part.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return {};
    if (::flock(part.get(), LOCK_EX | LOCK_NB) != 0)
        return {}; // a live writer holds it, or the filesystem keeps no locks and nothing can be told
    if (::fstatat(folder_fd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return {};
    return part;
}

} // namespace

std::string part_file_name(const std::string& name) {
    static std::mt19937_64 numbers{std::random_device{}()};
    std::string part = part_prefix(name);
    part += std::to_string(numbers() % 1000000000U);
    part += part_suffix;
    return part;
}

bool is_part_file_of(std::string_view entry, const std::string& name) {
    const std::string prefix = part_prefix(name);
    if (entry.size() <= prefix.size() + part_suffix.size() || !entry.starts_with(prefix) ||
        !entry.ends_with(part_suffix))
        return false;
    const std::string_view number = entry.substr(prefix.size(), entry.size() - prefix.size() - part_suffix.size());
    return number.size() <= most_number_digits &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hold_part_file(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK; // held: a writer clearing stale part files is about to remove it
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

void remove_stale_part_files(int folder_fd, const std::string& name, FileIo& io) {
    for (const std::string& entry : names_in(folder_fd)) {
        if (!is_part_file_of(entry, name))
            continue;
        // The lock is held until the name is gone, so a writer that made the file just now sees it gone.
        if (const UniqueFd stale = stale_part(folder_fd, entry); stale.valid())
            io.unlinkat(folder_fd, entry.c_str(), 0);
    }
}

} // namespace quorbel
