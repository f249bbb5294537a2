// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace quorbel {

class FileIo;

// The longest list file that is read: far more than 64 names of the longest path and their comments take,
// so that a list that never ends (standard input from `yes`, /dev/zero) is refused instead of read for good.
inline constexpr std::size_t max_name_list_bytes = std::size_t{1} << 20;

// The paths a list file names, in order: the one list-file format of the command line and the window. One
// path per line, blank lines and lines that begin with '#' skipped; with null_separated, names end at NUL
// bytes and nothing is a comment. A relative path is taken from the list file's folder; list_path "-" reads
// standard input, whose relative paths stay relative to the current folder, as do those of a list read through
// a descriptor (/dev/stdin, /dev/fd/N). Paths are bytes: nothing is
// decoded or trimmed. The list is read piece by piece and refused, with a message that names it, as soon as
// it names more than 64 files, holds a name longer than a path can be, or passes max_name_list_bytes; and
// when it looks like a list of the other kind (NUL bytes in a list of lines, line ends and no NUL in a
// NUL-separated one), or ends its lines in CR LF (a line ending in a carriage return whose name without it
// is a file).
[[nodiscard]] std::expected<std::vector<std::string>, FileError> read_name_list(const std::string& list_path,
                                                                                bool null_separated);

// read_name_list of a list of lines that must be a regular file, as the window opens one: a pipe or a device in
// its place is refused ("Not a regular file") without waiting for it, and the list's bytes are read through io.
[[nodiscard]] std::expected<std::vector<std::string>, FileError> read_regular_name_list(const std::string& list_path,
                                                                                        FileIo& io);

} // namespace quorbel
