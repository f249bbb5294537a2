// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file.h"

#include <chrono>
#include <functional>
#include <optional>

namespace quorbel {

class PreciseProgressBar;
class ProgressLabel;

// The clock that paces how often the progress display draws; tests pass one they move themselves.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

// Takes the writer's reports into the progress label and bar, lets the window handle its pending events
// once after each report, and stops the export when asked to between two reports. Every report's text and
// exact value are kept; what the label and bar draw changes at most once per draw_interval, since a drawn
// change costs a synchronous repaint and the writer reports far more often than a screen can show.
class ExportProgress final : public ProgressSink {
public:
    // shown runs after each report was taken and before pending events are handled; stop_requested is read
    // after they were handled.
    ExportProgress(ProgressLabel& label, PreciseProgressBar& bar, ProgressClock clock, std::function<void()> shown,
                   std::function<bool()> stop_requested);

    bool measuring() override;
    bool file_start(int k, int n) override;
    bool sector(std::uint32_t j, std::uint32_t count) override;

    // Draws the last report if it is not on screen yet. The export calls it before it tells its result, so
    // that the display behind the message is exactly the last report.
    void draw_last_report();

    // The bar's full range: a bar value of max_value would mean a file was complete.
    static constexpr int max_value = 32767;
    // About one frame of a 60 Hz screen.
    static constexpr std::chrono::milliseconds draw_interval{15};

private:
    bool reported();
    void draw(std::chrono::steady_clock::time_point now);

    ProgressLabel& m_label;
    PreciseProgressBar& m_bar;
    ProgressClock m_clock;
    std::function<void()> m_shown;
    std::function<bool()> m_stop_requested;
    std::optional<std::chrono::steady_clock::time_point> m_last_drawn;
    bool m_undrawn = false;
};

} // namespace quorbel
