#pragma once

#include "datafile/data_file.h"
#include "datafile/file_io.h"

#include <string>
#include <vector>

namespace quorbel {

// Lays the data file for the inputs out onto out_fd, an output just opened at its start: the measuring
// report, the table sector from the lengths measured now, then every input's sectors with their fill and
// the file-start and sector reports. out_path names the output in messages. Returns the data sectors
// written. On failure the output holds a partial data file; disposing of it is the caller's business.
[[nodiscard]] WriteResult lay_out_data_file(int out_fd, const std::string& out_path,
                                            const std::vector<std::string>& input_paths, ProgressSink& sink,
                                            CopyMethod method, FileIo& io);

} // namespace quorbel
