// SPDX-License-Identifier: MIT
#pragma once

#include "window/background_run.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <vector>

namespace quorbel {

class PreciseProgressBar;
class ProgressLabel;

// Draws the latest report of a work that runs beside the window into the progress label and bar, at the
// screen's pace: the worker reports far more often than a screen shows, and never waits for the drawing.
class ExportProgress final : public QObject {
    Q_OBJECT

public:
    ExportProgress(ProgressLabel& label, PreciseProgressBar& bar, const BackgroundRun& run, QObject* parent = nullptr);

    // Draws from now on, every draw_interval; the display appears with the first report. file_sectors are the
    // sectors of each file of the work, by which its share of the whole is told.
    void start(std::vector<std::uint64_t> file_sectors);
    // Stops drawing and hides the display.
    void stop();
    // Draws the latest report if it is not on screen yet: at every tick, and before the work's result is
    // told, so that the display behind the message is exactly the last report.
    void draw_latest();
    void set_draw_interval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

    // About one frame of a 60 Hz screen.
    static constexpr std::chrono::milliseconds draw_interval{16};

private:
    ProgressLabel& m_label;
    PreciseProgressBar& m_bar;
    const BackgroundRun& m_run;
    QTimer m_timer;
    std::uint64_t m_drawn_reports = 0;
};

} // namespace quorbel
