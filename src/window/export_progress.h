#pragma once

#include "datafile/data_file.h"

#include <functional>

class QLabel;

namespace quorbel {

class PreciseProgressBar;

// Shows the writer's reports in the progress label and bar, lets the window handle its pending events once
// after each report, and stops the export when asked to between two reports.
class ExportProgress final : public ProgressSink {
public:
    // shown runs after each report is on screen and before pending events are handled; stop_requested is
    // read after they were handled.
    ExportProgress(QLabel& label, PreciseProgressBar& bar, std::function<void()> shown,
                   std::function<bool()> stop_requested);

    bool measuring() override;
    bool file_start(int k, int n) override;
    bool sector(std::uint32_t j, std::uint32_t count) override;

    // The bar's full range: a bar value of max_value would mean a file was complete.
    static constexpr int max_value = 32767;

private:
    bool reported();

    QLabel& m_label;
    PreciseProgressBar& m_bar;
    std::function<void()> m_shown;
    std::function<bool()> m_stop_requested;
};

} // namespace quorbel
