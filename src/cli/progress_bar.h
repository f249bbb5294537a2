// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/progress_sink.h"
#include "datafile/stop_request.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorbel::cli {

// The progress of a create or a verify as one line on a terminal: a bar, the file k/n and its name, the bytes
// done and the rate, after the title when there is one. Draws nothing when not shown; stops the work once a
// stop was requested either way.
class ProgressBar : public ProgressSink {
public:
    ProgressBar(const std::vector<std::string>& input_paths, bool shown, const StopRequest& stop,
                std::string title = {});

    bool measuring() override;
    bool file_start(int k, int n) override;
    bool sector(std::uint32_t j, std::uint32_t count) override;
    // A stop ends the writer also inside a call that waits (on a pipe that nobody reads, say).
    bool stopping() override;
    // Ends the line, after success or failure, so that what follows starts on a line of its own.
    void finish(bool complete);
    // Clears the line for a line of other output: a message from another thread once a stop was requested,
    // after which nothing is drawn, or a difference that verify found, after which the next report draws again.
    void clear_for_message();

private:
    void draw(bool force);

    const std::vector<std::string>& m_paths;
    bool m_shown;
    const StopRequest& m_stop;
    std::string m_title;
    std::atomic<bool> m_drawn = false;  // a line is on the terminal that a message must not follow on
    std::vector<std::uint64_t> m_sizes; // measured here for the display only; the writer measures for itself
    std::uint64_t m_total = 0;
    std::uint64_t m_before = 0; // bytes of the files before the current one (a verify skips some)
    std::uint64_t m_done = 0;
    int m_file = 0;
    int m_files = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last_draw;
};

} // namespace quorbel::cli
