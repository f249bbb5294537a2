// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file.h"
#include "datafile/file_io.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quorbel {

// Measures every input now, in order, and opens each once to be sure it can be read: a missing or
// unreadable input, one that is not a regular file, one of 2^31 bytes or more, or one that reports no
// bytes but yields some (its length is not known in advance) fails here, before the output is touched.
// Opening never waits, so a pipe or a device put in an input's place cannot block the export.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, WriteError>
measure_inputs(const std::vector<std::string>& input_paths, FileIo& io);

// Lays the data file for the inputs of the given measured sizes out onto out_fd, an output just opened at its
// start: the table sector, then every input's sectors with their fill and the file-start and sector reports.
// out_path names the output in messages. Returns the data sectors written. On failure the output holds a
// partial data file; disposing of it is the caller's business; bytes_written tells how far it got.
[[nodiscard]] WriteResult lay_out_data_file(int out_fd, const std::string& out_path,
                                            const std::vector<std::string>& input_paths,
                                            const std::vector<std::uint32_t>& sizes, ProgressSink& sink,
                                            CopyMethod method, FileIo& io, bool& bytes_written);

} // namespace quorbel
