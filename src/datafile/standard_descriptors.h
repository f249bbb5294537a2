// SPDX-License-Identifier: MIT
#pragma once

namespace quorbel {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the program opens later
// takes one of their numbers: a data file opened as descriptor 1 would receive what is printed and be taken for
// standard output, one opened as descriptor 2 would receive the messages. Standard input is opened for writing
// only and the other two for reading only, so that using them still fails (EBADF) as on a closed descriptor,
// instead of reading nothing or writing into nothing. Called first thing in main.
void open_closed_standard_descriptors();

// Whether descriptor fd (0, 1 or 2) was closed when open_closed_standard_descriptors ran.
[[nodiscard]] bool closed_at_start(int fd);

} // namespace quorbel
