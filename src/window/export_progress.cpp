// SPDX-License-Identifier: MIT
#include "window/export_progress.h"

#include "window/precise_progress_bar.h"
#include "window/progress_label.h"

#include <QCoreApplication>
#include <algorithm>

namespace quorbel {

ExportProgress::ExportProgress(ProgressLabel& label, PreciseProgressBar& bar, ProgressClock clock,
                               std::function<void()> shown, std::function<bool()> stop_requested)
    : m_label(label)
    , m_bar(bar)
    , m_clock(std::move(clock))
    , m_shown(std::move(shown))
    , m_stop_requested(std::move(stop_requested)) {}

bool ExportProgress::measuring() {
    m_label.set_reported_text(QStringLiteral("sizes"));
    m_bar.setRange(0, max_value);
    m_bar.set_precise_value(0.0F);
    m_label.setVisible(true);
    m_bar.setVisible(true);
    // The first report is always drawn, so the display appears with it.
    m_last_drawn.reset();
    m_spacing = draw_interval;
    return reported();
}

bool ExportProgress::file_start(int k, int n) {
    m_label.set_reported_text(QString::number(k) + QLatin1Char('/') + QString::number(n));
    m_bar.set_precise_value(0.0F);
    return reported();
}

bool ExportProgress::sector(std::uint32_t j, std::uint32_t count) {
    const double value = static_cast<double>(j) * max_value / static_cast<double>(count);
    m_bar.set_precise_value(static_cast<float>(value));
    return reported();
}

void ExportProgress::draw_last_report() {
    if (m_undrawn)
        draw(m_clock());
}

void ExportProgress::draw(std::chrono::steady_clock::time_point now) {
    m_label.draw();
    m_bar.draw();
    m_last_drawn = now;
    m_undrawn = false;
}

bool ExportProgress::reported() {
    m_undrawn = true;
    bool drawn = false;
    if (const auto now = m_clock(); !m_last_drawn || now - *m_last_drawn >= m_spacing) {
        draw(now);
        drawn = true;
    }
    if (m_shown)
        m_shown();
    // Once, so the window repaints and stays responsive; the writer goes on when this returns. After a drawn
    // step this is where the label and bar are painted, so its time is what drawing costs.
    const auto handling = m_clock();
    QCoreApplication::processEvents();
    if (drawn)
        m_spacing = std::clamp<std::chrono::steady_clock::duration>((m_clock() - handling) * drawing_share,
                                                                    draw_interval, longest_draw_interval);
    return !(m_stop_requested && m_stop_requested());
}

} // namespace quorbel
