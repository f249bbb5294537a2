// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/unique_fd.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quorbel {

// An input that passed its check: open at its first byte, and its length then.
struct MeasuredInput {
    UniqueFd fd;
    std::uint32_t size = 0;
};

// Measures every input now, in order, and opens each to be sure it can be read: a missing or unreadable
// input, one that is not a regular file, one of 2^31 bytes or more, or one that reports no bytes but yields
// some (its length is not known in advance) fails here, before the output is touched. Opening never waits,
// so a pipe or a device put in an input's place cannot block the export. The inputs stay open, so that the
// copy reads the very files that were checked: one deleted or replaced in between cannot fail the export
// after an output written in place was emptied.
[[nodiscard]] std::expected<std::vector<MeasuredInput>, FileError>
measure_inputs(const std::vector<std::string>& input_paths, FileIo& io);

// Lays the data file for the measured inputs out onto out_fd, an output just opened at its start: the table
// sector, then every input's sectors with their fill and the file-start and sector reports. out_path names
// the output in messages, input_paths the inputs. Returns the data sectors written. On failure the output
// holds a partial data file; disposing of it is the caller's business; bytes_written tells how far it got.
[[nodiscard]] WriteResult lay_out_data_file(int out_fd, const std::string& out_path,
                                            const std::vector<std::string>& input_paths,
                                            const std::vector<MeasuredInput>& inputs, ProgressSink& sink,
                                            CopyMethod method, FileIo& io, bool& bytes_written);

} // namespace quorbel
