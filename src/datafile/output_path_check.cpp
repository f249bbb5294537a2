// SPDX-License-Identifier: MIT
#include "datafile/output_path_check.h"

#include "datafile/posix_io.h"
#include "datafile/printable_name.h"
#include "datafile/standard_descriptors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quorbel {

namespace {

constexpr int max_link_hops = 40;

bool on_process_filesystem(const std::string& folder) {
    struct statfs filesystem {};
    return ::statfs(folder.c_str(), &filesystem) == 0 && filesystem.f_type == PROC_SUPER_MAGIC;
}

// The path that writing through `path` really changes: symbolic links followed, up to a file that may not
// exist yet.
std::expected<std::string, int> follow_links(std::string path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return errno == ENOENT ? std::expected<std::string, int>(path) : std::unexpected(errno);
        if (!S_ISLNK(status.st_mode))
            return path;
        auto read = read_link(path);
        if (!read)
            return std::unexpected(read.error());
        const std::string& link = *read;
        // A link in the system's process folders that names no path ("pipe:[1234]" for /dev/stdout on a
        // pipe, say) leads where only the system can follow, so the link itself is the way to the file.
        const std::string folder = split_path(path).folder;
        if (!link.starts_with('/') && on_process_filesystem(folder))
            return path;
        path = link.starts_with('/') ? link : folder + "/" + link;
    }
    return std::unexpected(ELOOP);
}

} // namespace

std::optional<std::string> same_input(const struct stat& target, const std::vector<std::string>& input_paths) {
    for (const std::string& input : input_paths) {
        struct stat status {};
        if (::stat(input.c_str(), &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino)
            return input;
    }
    return std::nullopt;
}

std::expected<OutputTarget, OutputRefusal> check_output_target(const std::string& path,
                                                               const std::vector<std::string>& input_paths) {
    using Kind = OutputRefusal::Kind;
    if (const auto descriptor = closed_descriptor_behind(path))
        return std::unexpected(OutputRefusal{Kind::closed_at_start, 0, {}, {}, *descriptor});
    auto followed = follow_links(path);
    if (!followed)
        return std::unexpected(OutputRefusal{Kind::lookup_failed, followed.error(), {}, {}});
    OutputTarget target{*followed};
    const auto refused = [&](Kind kind, int error_number, std::string input = {}) {
        return std::unexpected(OutputRefusal{kind, error_number, target.path, std::move(input)});
    };
    if (split_path(target.path).name.empty()) {
        // A path that ends in a slash names a folder, or nothing: no file can be made there.
        struct stat status {};
        if (::stat(target.path.c_str(), &status) != 0)
            return refused(Kind::lookup_failed, errno);
        return refused(Kind::is_folder, EISDIR);
    }
    target.exists = ::stat(target.path.c_str(), &target.status) == 0;
    if (!target.exists && errno != ENOENT)
        return refused(Kind::lookup_failed, errno);
    if (!target.exists)
        return target;
    if (S_ISDIR(target.status.st_mode))
        return refused(Kind::is_folder, EISDIR);
    if (auto input = same_input(target.status, input_paths))
        return refused(Kind::same_as_input, 0, *input);
    if (S_ISREG(target.status.st_mode) && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        return refused(Kind::not_writable, errno);
    return target;
}

std::optional<std::string> output_path_refusal(const std::string& path, const std::vector<std::string>& input_paths) {
    const auto checked = check_output_target(path, input_paths);
    if (!checked && checked.error().kind == OutputRefusal::Kind::closed_at_start)
        return quoted_name(path) + " is " + standard_descriptor_name(checked.error().descriptor) +
               ", which was closed when the program started.";
    const std::string target = checked ? checked->path : checked.error().target;
    const std::string folder = split_path(target.empty() ? path : target).folder;
    // The system's own reason, as the export gives it, where a folder on the way cannot be searched (say);
    // below, a lookup fails only where a folder is missing.
    if (!checked && checked.error().kind == OutputRefusal::Kind::lookup_failed &&
        checked.error().error_number != ENOENT && checked.error().error_number != ENOTDIR)
        return "Could not create " + quoted_name(path) + ": " + std::strerror(checked.error().error_number) + ".";
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode))
        return "The folder " + quoted_name(folder) + " does not exist.";
    if (!checked && checked.error().kind == OutputRefusal::Kind::is_folder)
        return quoted_name(path) + " is a folder.";
    if (!checked && checked.error().kind == OutputRefusal::Kind::same_as_input)
        return quoted_name(path) + " is the same file as " + quoted_name(checked.error().input) +
               ", one of the files to pack.";
    if (!checked && checked.error().kind == OutputRefusal::Kind::not_writable)
        return "You may not write to " + quoted_name(path) + ".";
    // The export's own rights, as the writer asks for them, decide whether it may create a new file there.
    const bool exists = checked && checked->exists;
    if (!exists && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "You may not create a file in the folder " + quoted_name(folder) + ".";
    return std::nullopt;
}

} // namespace quorbel
