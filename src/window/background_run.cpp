// SPDX-License-Identifier: MIT
#include "window/background_run.h"

#include <QMetaObject>
#include <utility>

namespace quorbel {

class BackgroundRun::SnapshotSink final : public ProgressSink {
public:
    explicit SnapshotSink(BackgroundRun& run)
        : m_run(run) {}

    bool measuring() override {
        static const QString sizes = QStringLiteral("sizes");
        return report(&sizes, 0.0F);
    }
    bool file_start(int k, int n) override {
        const QString label = QString::number(k) + QLatin1Char('/') + QString::number(n);
        return report(&label, 0.0F);
    }
    bool sector(std::uint32_t j, std::uint32_t count) override {
        const double value = static_cast<double>(j) * progress_max_value / static_cast<double>(count);
        return report(nullptr, static_cast<float>(value));
    }
    bool stopping() override { return m_run.m_stop->requested(); }

private:
    bool report(const QString* label, float value) {
        m_run.take(label, value);
        return !m_run.m_stop->requested();
    }

    BackgroundRun& m_run;
};

BackgroundRun::BackgroundRun(QObject* parent)
    : QObject(parent)
    , m_sink(std::make_unique<SnapshotSink>(*this)) {
    m_interrupting.setInterval(StopRequest::interrupt_interval);
    connect(&m_interrupting, &QTimer::timeout, this, [this] { m_stop->interrupt_worker(); });
}

BackgroundRun::~BackgroundRun() {
    if (m_running) {
        m_stop->request();
        wait_until_returned();
    }
    if (m_worker.joinable())
        m_worker.join();
}

void BackgroundRun::start(Work work) {
    {
        const std::lock_guard lock(m_mutex);
        m_snapshot = {};
        m_returned = false;
    }
    m_stop = std::make_unique<StopRequest>();
    m_running = true;
    // A thread of the standard library rather than a pool's: what the worker and the window share is then
    // ordered by the standard's own locks, which a thread sanitizer sees.
    m_worker = std::thread([this, work = std::move(work)] {
        {
            StopRequest::WorkerScope scope(*m_stop);
            work(*m_sink);
        }
        {
            const std::lock_guard lock(m_mutex);
            m_returned = true;
            m_returned_changed.notify_all();
        }
        QMetaObject::invokeMethod(this, &BackgroundRun::ended, Qt::QueuedConnection);
    });
}

void BackgroundRun::request_stop() {
    if (!m_running || m_stop->requested())
        return;
    m_stop->request();
    m_stop->interrupt_worker();
    m_interrupting.start();
}

bool BackgroundRun::stop_requested() const {
    return m_stop->requested();
}

ProgressSnapshot BackgroundRun::latest() const {
    const std::lock_guard lock(m_mutex);
    return m_snapshot;
}

void BackgroundRun::take(const QString* label, float value) {
    ProgressSnapshot now;
    {
        const std::lock_guard lock(m_mutex);
        if (label != nullptr)
            m_snapshot.label = *label;
        m_snapshot.value = value;
        ++m_snapshot.reports;
        now = m_snapshot;
    }
    if (m_report_hook)
        m_report_hook(now);
}

void BackgroundRun::ended() {
    // The worker has returned: what it wrote is seen here once the thread is joined.
    if (m_worker.joinable())
        m_worker.join();
    m_interrupting.stop();
    m_running = false;
    if (auto done = std::exchange(m_done, {}))
        done();
    emit finished();
}

void BackgroundRun::wait_until_returned() {
    std::unique_lock lock(m_mutex);
    while (!m_returned_changed.wait_for(lock, StopRequest::interrupt_interval, [this] { return m_returned; }))
        m_stop->interrupt_worker();
}

} // namespace quorbel
