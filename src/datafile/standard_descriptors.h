// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace quorbel {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the program opens later
// takes one of their numbers: a data file opened as descriptor 1 would receive what is printed and be taken for
// standard output, one opened as descriptor 2 would receive the messages. Standard input is opened for writing
// only and the other two for reading only, so that using them still fails (EBADF) as on a closed descriptor,
// instead of reading nothing or writing into nothing. Called first thing in main.
void open_closed_standard_descriptors();

// Whether descriptor fd (0, 1 or 2) was closed when open_closed_standard_descriptors ran.
[[nodiscard]] bool closed_at_start(int fd);

// "standard input", "standard output" or "standard error" for 0, 1 or 2.
[[nodiscard]] std::string standard_descriptor_name(int fd);

// The descriptor of this process that path leads to by its links, if any: the system's link to it
// (/proc/self/fd/N, also as /dev/stdin, /dev/fd/N or a thread's /proc/self/task/TID/fd/N).
[[nodiscard]] std::optional<int> descriptor_behind(std::string path);

// The descriptor closed at start (0, 1 or 2) that path leads to, if any: the system's link to it opens the
// /dev/null that stands in for it, so a write there would vanish and a read find nothing, both as if they had
// worked.
[[nodiscard]] std::optional<int> closed_descriptor_behind(const std::string& path);

} // namespace quorbel
