#include "window/export_progress.h"

#include "window/precise_progress_bar.h"

#include <QCoreApplication>
#include <QLabel>

namespace quorbel {

ExportProgress::ExportProgress(QLabel& label, PreciseProgressBar& bar, std::function<void()> shown,
                               std::function<bool()> stop_requested)
    : m_label(label)
    , m_bar(bar)
    , m_shown(std::move(shown))
    , m_stop_requested(std::move(stop_requested)) {}

bool ExportProgress::measuring() {
    m_label.setText(QStringLiteral("sizes"));
    m_label.setVisible(true);
    m_bar.setRange(0, max_value);
    m_bar.set_precise_value(0.0F);
    m_bar.setVisible(true);
    return reported();
}

bool ExportProgress::file_start(int k, int n) {
    m_label.setText(QString::number(k) + QLatin1Char('/') + QString::number(n));
    m_bar.set_precise_value(0.0F);
    return reported();
}

bool ExportProgress::sector(std::uint32_t j, std::uint32_t count) {
    const double value = static_cast<double>(j) * max_value / static_cast<double>(count);
    m_bar.set_precise_value(static_cast<float>(value));
    return reported();
}

bool ExportProgress::reported() {
    if (m_shown)
        m_shown();
    // Once, so the window repaints and stays responsive; the writer goes on when this returns.
    QCoreApplication::processEvents();
    return !(m_stop_requested && m_stop_requested());
}

} // namespace quorbel
