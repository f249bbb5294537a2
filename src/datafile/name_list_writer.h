// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/progress_sink.h"

#include <expected>
#include <string>
#include <vector>

namespace quorbel {

// The line of a list file at list_path that names the file at path (a full path): relative to the list's
// folder when the file lies under it, so that a list kept beside its files names them on any machine, else
// the full path. A relative name that would read as a comment starts with "./".
[[nodiscard]] std::string name_list_line(const std::string& list_path, const std::string& path);

// Writes the list file that read_name_list reads back as paths: a first line that says what the file is,
// then one line per path, in order. It is written as a data file is: the previous list stays intact until
// the new one is complete and on the disk. A path that holds a line end cannot stand in a line, and refuses
// the whole list before anything is written; so does a list file that is one of the paths. A write that a
// signal interrupts asks progress (when given) whether to stop, and then ends as cancelled; so does a stop that
// progress answers once the list is on the disk, before the list is put in place.
[[nodiscard]] std::expected<void, FileError>
write_name_list(const std::string& list_path, const std::vector<std::string>& paths, ProgressSink* progress = nullptr);

} // namespace quorbel
