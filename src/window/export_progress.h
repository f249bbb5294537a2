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
// change costs a repaint and the writer reports far more often than a screen can show. Where painting is
// slow (a remote display, a software-rendered one) the drawn steps space out further, so that painting
// them takes at most one part in drawing_share of the export's time.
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
    // About one frame of a 60 Hz screen: the shortest time between two drawn steps.
    static constexpr std::chrono::milliseconds draw_interval{15};
    // A drawn step is followed by at least drawing_share times the time its painting took.
    static constexpr int drawing_share = 25;
    // The longest time between two drawn steps, however slow painting is, so the display never looks stuck.
    static constexpr std::chrono::milliseconds longest_draw_interval{250};

private:
    bool reported();
    void draw(std::chrono::steady_clock::time_point now);

    ProgressLabel& m_label;
    PreciseProgressBar& m_bar;
    ProgressClock m_clock;
    std::function<void()> m_shown;
    std::function<bool()> m_stop_requested;
    std::optional<std::chrono::steady_clock::time_point> m_last_drawn;
    std::chrono::steady_clock::duration m_spacing = draw_interval; // from the last drawn step to the next
    bool m_undrawn = false;
};

} // namespace quorbel
