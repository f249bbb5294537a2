// SPDX-License-Identifier: MIT
// The hand-over between the window's thread and a worker, without a window: the reports reach the snapshot
// exactly, the end comes on the window's thread, and a stop ends even a worker stuck in a blocking call.

#include "test_pipe.h"
#include "window/background_run.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads the pipe until the sink stops it; true when it was the stop that ended the read.
bool read_until_stopped(int fd, quorbel::ProgressSink& sink) {
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR && sink.stopping())
            return true;
        if (got >= 0)
            return false;
    }
}

} // namespace

class TestBackgroundRun : public QObject {
    Q_OBJECT

private slots:
    void reports_reach_the_snapshot_exactly();
    void stop_ends_a_blocked_call_data();
    void stop_ends_a_blocked_call();
    void destruction_stops_and_waits();
    void second_run_starts_from_no_report();
    void result_goes_to_the_completion();
};

void TestBackgroundRun::reports_reach_the_snapshot_exactly() {
    quorbel::BackgroundRun run;
    QList<quorbel::ProgressSnapshot> seen;
    run.set_report_hook([&](const quorbel::ProgressSnapshot& s) { seen.append(s); }); // the worker's thread
    std::atomic<bool> went_on = false;
    QThread* worker_thread = nullptr;
    run.start([&](quorbel::ProgressSink& sink) {
        worker_thread = QThread::currentThread();
        went_on = sink.measuring() && sink.file_start(2, 3) && sink.sector(1024, 3000) && sink.file_start(3, 3) &&
                  sink.sector(2048, 3000);
    });
    QVERIFY(run.running());
    QThread* finished_on = nullptr;
    QObject::connect(&run, &quorbel::BackgroundRun::finished, &run, [&] { finished_on = QThread::currentThread(); });
    QSignalSpy finished(&run, &quorbel::BackgroundRun::finished);
    QVERIFY(finished.wait(30'000));

    QVERIFY(went_on);
    QVERIFY(!run.running());
    QCOMPARE(finished_on, QThread::currentThread());
    QVERIFY(worker_thread != QThread::currentThread());
    QStringList labels;
    QList<float> values;
    for (const auto& s : seen) {
        labels.append(s.label);
        values.append(s.value);
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("sizes"), QStringLiteral("2/3"), QStringLiteral("2/3"),
                                  QStringLiteral("3/3"), QStringLiteral("3/3")}));
    QCOMPARE(values, (QList<float>{0.0F, 0.0F, static_cast<float>(1024.0 * 32767 / 3000), 0.0F,
                                   static_cast<float>(2048.0 * 32767 / 3000)}));
    const quorbel::ProgressSnapshot last = run.latest();
    QCOMPARE(last.label, QStringLiteral("3/3"));
    QCOMPARE(last.value, static_cast<float>(2048.0 * 32767 / 3000));
    QCOMPARE(last.reports, std::uint64_t{5});
}

void TestBackgroundRun::stop_ends_a_blocked_call_data() {
    QTest::addColumn<bool>("before_the_call");
    QTest::newRow("stop while the worker waits in a read") << false;
    // The wake-up may come before the call begins: it is repeated until the worker has returned.
    QTest::newRow("stop just before the read") << true;
}

void TestBackgroundRun::stop_ends_a_blocked_call() {
    QFETCH(bool, before_the_call);
    quorbel::BackgroundRun run;
    Pipe pipe;
    std::atomic<bool> reading = false;
    std::atomic<bool> stopped_by_request = false;
    std::atomic<bool> report_after_stop = true;
    run.start([&](quorbel::ProgressSink& sink) {
        reading = true;
        if (before_the_call) {
            while (!sink.stopping()) {
            }
        }
        stopped_by_request = read_until_stopped(pipe.ends[0], sink);
        report_after_stop = sink.sector(1024, 2048);
    });
    QTRY_VERIFY(reading);
    QSignalSpy finished(&run, &quorbel::BackgroundRun::finished);
    run.request_stop();
    QVERIFY(run.stop_requested());
    QVERIFY(finished.wait(30'000));
    QVERIFY(stopped_by_request);
    QVERIFY(!report_after_stop);
}

void TestBackgroundRun::destruction_stops_and_waits() {
    Pipe pipe;
    std::atomic<bool> reading = false;
    std::atomic<bool> returned = false;
    {
        quorbel::BackgroundRun run;
        run.start([&](quorbel::ProgressSink& sink) {
            reading = true;
            read_until_stopped(pipe.ends[0], sink);
            returned = true;
        });
        QTRY_VERIFY(reading);
    }
    QVERIFY(returned);
}

// What the first run reported is not the second's: until the second reports, there is no report.
void TestBackgroundRun::second_run_starts_from_no_report() {
    quorbel::BackgroundRun run;
    QSignalSpy finished(&run, &quorbel::BackgroundRun::finished);
    run.start([](quorbel::ProgressSink& sink) { static_cast<void>(sink.file_start(1, 1) && sink.sector(1024, 2048)); });
    QVERIFY(finished.wait(30'000));
    QCOMPARE(run.latest().reports, std::uint64_t{2});

    Pipe pipe;
    std::atomic<bool> reading = false;
    run.start([&](quorbel::ProgressSink& sink) {
        reading = true;
        read_until_stopped(pipe.ends[0], sink);
    });
    QTRY_VERIFY(reading);
    const quorbel::ProgressSnapshot before_any = run.latest();
    QCOMPARE(before_any.reports, std::uint64_t{0});
    QCOMPARE(before_any.label, QString());
    QCOMPARE(before_any.value, 0.0F);
    run.request_stop();
    QVERIFY(finished.wait(30'000));
}

// What the work returns reaches the completion on the window's thread, before finished().
void TestBackgroundRun::result_goes_to_the_completion() {
    quorbel::BackgroundRun run;
    QStringList events;
    QThread* completed_on = nullptr;
    QObject::connect(&run, &quorbel::BackgroundRun::finished, &run, [&] { events.append(QStringLiteral("finished")); });
    run.start(
        [](quorbel::ProgressSink& sink) {
            return std::make_unique<QString>(sink.measuring() ? QStringLiteral("went on") : QStringLiteral("no"));
        },
        [&](std::unique_ptr<QString> result) {
            completed_on = QThread::currentThread();
            events.append(*result);
        });
    QTRY_COMPARE(events, (QStringList{QStringLiteral("went on"), QStringLiteral("finished")}));
    QCOMPARE(completed_on, QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestBackgroundRun)
#include "tst_background_run.moc"
