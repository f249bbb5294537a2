// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/progress_sink.h"
#include "datafile/stop_request.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace quorbel {

// The latest report of a piece of work that runs beside the window, as the progress display shows it.
struct ProgressSnapshot {
    QString label;             // "sizes", then "k/n"; empty before the first report
    float value = 0.0F;        // the bar's exact value, 0 to progress_max_value
    std::uint64_t reports = 0; // reports taken so far, so a reader tells a new report from the last one
};

// The bar's full range: a bar value of progress_max_value would mean a file was complete.
inline constexpr int progress_max_value = 32767;

// Runs one core function at a time on a thread of its own, beside the window's event loop. The function gets a
// ProgressSink whose reports go into one small snapshot that the window reads at its own pace, and that
// answers false once a stop was requested; a requested stop also interrupts a blocking call of the worker.
// What the function returns is handed to a completion function on the window's thread once it has returned;
// finished() follows.
class BackgroundRun final : public QObject {
    Q_OBJECT

public:
    using Work = std::function<void(ProgressSink& sink)>;

    explicit BackgroundRun(QObject* parent = nullptr);
    // Stops a work still running and waits until it has returned.
    ~BackgroundRun() override;
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    // Starts work on the worker; only while nothing runs.
    void start(Work work);
    // Starts work on the worker, and hands what it returns to done on the window's thread once it has returned
    // (before finished()). Not called when the run is destroyed first.
    template <typename Function, typename Done> void start(Function work, Done done) {
        using Result = std::invoke_result_t<Function&, ProgressSink&>;
        auto result = std::make_shared<std::optional<Result>>();
        m_done = [result, done = std::move(done)]() mutable { done(std::move(**result)); };
        start(Work([result, work = std::move(work)](ProgressSink& sink) mutable { result->emplace(work(sink)); }));
    }
    [[nodiscard]] bool running() const { return m_running; }
    // The work stops at its next report, or in the blocking call it is in; finished() follows.
    void request_stop();
    [[nodiscard]] bool stop_requested() const;
    [[nodiscard]] ProgressSnapshot latest() const;

    // Runs on the worker's thread at each report, once the snapshot holds it, and before the work goes on
    // (tests hold the work there).
    void set_report_hook(std::function<void(const ProgressSnapshot&)> hook) { m_report_hook = std::move(hook); }

signals:
    void finished();

private:
    class SnapshotSink;

    void take(const QString* label, float value);
    void ended();
    void wait_until_returned();

    mutable std::mutex m_mutex; // guards m_snapshot and m_returned
    ProgressSnapshot m_snapshot;
    bool m_returned = true;
    std::condition_variable m_returned_changed;
    std::unique_ptr<StopRequest> m_stop = std::make_unique<StopRequest>();
    std::unique_ptr<SnapshotSink> m_sink;
    std::function<void(const ProgressSnapshot&)> m_report_hook;
    std::function<void()> m_done; // the completion of the running work, holding its result
    std::thread m_worker;
    QTimer m_interrupting; // while a stop is requested, interrupts the worker until it returns
    bool m_running = false;
};

} // namespace quorbel
