// SPDX-License-Identifier: MIT
#include "datafile/output_path_check.h"

#include "datafile/posix_io.h"
#include "datafile/printable_name.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorbel {

namespace {

std::string quoted(const std::string& text) {
    return quoted_name(text);
}

} // namespace

std::optional<std::string> output_path_refusal(const std::string& path) {
    const std::string folder = split_path(path).folder;
    struct stat folder_status {};
    if (::stat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode))
        return "The folder " + quoted(folder) + " does not exist.";

    // access() asks for the user's own rights, which is what the export will meet.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return quoted(path) + " is a folder.";
        if (::access(path.c_str(), W_OK) != 0)
            return "You may not write to " + quoted(path) + ".";
        return std::nullopt;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "You may not create a file in the folder " + quoted(folder) + ".";
    return std::nullopt;
}

} // namespace quorbel
