// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The first argument that makes this program the writer's own process.
inline constexpr const char* writer_child_flag = "--writer-child";

struct WriterRun {
    double seconds = 0;               // the write_data_file call alone, measured inside the child
    double process_seconds = 0;       // the child from its start to its end, as cat and tar are timed
    std::uint64_t sectors = 0;        // its result
    std::uint64_t peak_rss_kib = 0;   // the child's VmHWM after the call: the whole process at its peak
    std::uint64_t reports = 0;        // progress reports the sink received
    double flush_tail_seconds = 0;    // from the last report to the call's return: the window stands still
    double longest_pause_seconds = 0; // the longest time between two reports
};

// Runs write_data_file in a fresh process (this program started again with writer_child_flag), so its peak
// resident memory is its own and not the harness's. Throws with the writer's message when the export failed.
WriterRun run_writer(const std::string& self_path, quorbel::CopyMethod method, const std::string& output_path,
                     const std::vector<std::string>& input_paths);

// The child's side: argv holds the flag, the method, the output path and the inputs. Prints one result line.
int writer_child_main(int argc, char** argv);

} // namespace bench
