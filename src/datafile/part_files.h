// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quorbel {

class FileIo;

// The part files of an output: the names under which a new file is written beside its target before it replaces
// it, ".NAME.NUMBER.part". Where the filesystem has no unnamed files (FAT, exFAT) the new file carries such a name
// from the start, so a crash or a power cut can leave one behind. Its writer holds a lock on it for its whole
// life; one whose lock is free has no writer left and is removed by the next write to the same name.

// A part file name beside the target name that nobody uses yet, short enough for any legal target name.
[[nodiscard]] std::string part_file_name(const std::string& name);

// Whether entry is one of the part file names that part_file_name gives for name.
[[nodiscard]] bool is_part_file_of(std::string_view entry, const std::string& name);

// Takes the writer's lock of a part file just made at fd: true when it holds the lock and the file still has its
// name (a writer clearing stale part files did not take it for one first), or when the filesystem has no locks.
[[nodiscard]] bool hold_part_file(int fd);

// Removes, from the folder open at folder_fd, the part files of name whose lock is free: regular files only, each
// checked to be the very file whose lock was taken. A live writer's part file, and any other entry, stays.
void remove_stale_part_files(int folder_fd, const std::string& name, FileIo& io);

} // namespace quorbel
