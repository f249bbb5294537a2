// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/progress_sink.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quorbel {

class FileIo;

// The number of data sectors written (the table sector not counted), or why the export failed.
using WriteResult = std::expected<std::uint32_t, FileError>;

// How input bytes are moved. `fastest` copies in the kernel where the two files allow it and falls back on
// reads and writes through one buffer; `buffered` always uses the buffer (tests compare the two).
enum class CopyMethod { fastest, buffered };

// Writes the data file for the inputs, in order, to output_path; the message of a failure ends with what became of
// the output. A regular output file (or a new one) is written as an unnamed file beside it that replaces it only once
// complete and flushed: on failure the previous content of the output is still there and no temporary file is left
// behind. A crash leaves the previous content too, and the new file under a temporary name beside it when the crash
// comes between that name being given and the rename that puts the file in place, or, where the filesystem has no
// unnamed files, at any time (a named temporary file takes the unnamed one's place, and the next export to the same
// name removes what a crash left of it). A symbolic link keeps pointing at the replaced file. A device or a pipe is
// written in place, and so is a regular file whose folder takes no new file, emptied only after every check below has
// passed: a failure or a crash after that leaves it incomplete. An output that is one of the inputs, or more inputs
// than slots, is refused before anything is written. Inputs are measured and opened once before anything is written,
// and opening one never waits; they stay open and are copied through the same descriptors, so a file deleted or
// replaced after its check is packed as it was checked. An output written in place is locked against a second export
// for the whole write. An input that is missing, unreadable, not a regular file, of 2^31 bytes or more, of a length
// the system does not know in advance, or that changes its length during the export fails it. A reader of a pipe that
// goes away fails it with EPIPE rather than ending the process by SIGPIPE.
[[nodiscard]] WriteResult write_data_file(const std::string& output_path, const std::vector<std::string>& input_paths,
                                          ProgressSink& sink, CopyMethod method = CopyMethod::fastest);

// write_data_file with its system calls made through io. A stopped export may leave a flush of the disk's cache
// running on a thread of its own, which goes on calling io: io must outlive it (system_file_io() does).
[[nodiscard]] WriteResult write_data_file(const std::string& output_path, const std::vector<std::string>& input_paths,
                                          ProgressSink& sink, CopyMethod method, FileIo& io);

} // namespace quorbel
