// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorbel {

inline constexpr std::uint32_t progress_step = 1024; // sectors of one file between two sector reports

// Receives the progress of an export (or of a check of a data file, or of a list file being saved). Every call
// returns true to go on, false to stop: the work then ends with a failure, exactly as if the disk had failed at
// that point.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Once, right after the output was opened and before the first input is measured.
    virtual bool measuring() = 0;
    // Before file k of n (1-based) is opened.
    virtual bool file_start(int k, int n) = 0;
    // Right after sector j of a file of count sectors was written; j is a multiple of progress_step below count.
    // A check of a data file on a card too slow for that many sectors in 50 ms also reports other j.
    virtual bool sector(std::uint32_t j, std::uint32_t count) = 0;
    // Asked when a signal interrupted a call that may wait for long (a write to a pipe that nobody reads, say),
    // where no report may come, once more before a new data file is put in place, and between two pieces of a
    // check that sent no report: true stops the work there, as a false report would.
    virtual bool stopping() { return false; }
};

} // namespace quorbel
