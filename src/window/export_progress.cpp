// SPDX-License-Identifier: MIT
#include "window/export_progress.h"

#include "window/precise_progress_bar.h"
#include "window/progress_label.h"

namespace quorbel {

ExportProgress::ExportProgress(ProgressLabel& label, PreciseProgressBar& bar, const BackgroundRun& run, QObject* parent)
    : QObject(parent)
    , m_label(label)
    , m_bar(bar)
    , m_run(run) {
    m_timer.setInterval(draw_interval);
    connect(&m_timer, &QTimer::timeout, this, &ExportProgress::draw_latest);
}

void ExportProgress::start(std::vector<std::uint64_t> file_sectors) {
    m_bar.set_file_sectors(std::move(file_sectors));
    m_drawn_reports = 0;
    m_timer.start();
}

void ExportProgress::stop() {
    m_timer.stop();
    m_label.setVisible(false);
    m_bar.setVisible(false);
}

void ExportProgress::draw_latest() {
    const ProgressSnapshot latest = m_run.latest();
    if (latest.reports == m_drawn_reports)
        return;
    if (m_drawn_reports == 0) {
        m_bar.setRange(0, progress_max_value);
        m_label.setVisible(true);
        m_bar.setVisible(true);
    }
    m_label.set_reported_text(latest.label);
    m_bar.set_precise_value(latest.value);
    m_label.draw();
    m_bar.draw();
    m_drawn_reports = latest.reports;
}

} // namespace quorbel
