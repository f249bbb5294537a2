// SPDX-License-Identifier: MIT
// The Export and Exit commands: the save dialog, the progress display, the completion and failure messages,
// what the window does while an export runs, and the exit question.

#include "datafile/file_io.h"
#include "window/precise_progress_bar.h"
#include "window/progress_label.h"
#include "window/qt_dialogs.h"
#include "window/signal_bridge.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One progress report as the writer handed it over, and what the label and bar drew at that moment.
struct Report {
    QString label;
    float bar;
    QString drawn_label;
    int drawn_bar;
};

// Records every report the writer hands over, in order, with what the display drew then. At each report the
// writer waits while the window's thread reads the display and runs the action given for the report's label
// (once), so an action sees the window as it is between two reports.
class ReportRecorder {
public:
    explicit ReportRecorder(WindowFixture& f)
        : m_window(f.window.get())
        , m_label(f.control<quorbel::ProgressLabel>("lblProgress"))
        , m_bar(f.control<quorbel::PreciseProgressBar>("prgProgress")) {
        m_window->set_report_hook([this](const quorbel::ProgressSnapshot& report) { taken(report); });
    }

    void at(const QString& label, std::function<void()> action) { m_actions.insert(label, std::move(action)); }

    // Written on the writer's thread, read once the export has ended.
    QList<Report> reports;

private:
    void taken(const quorbel::ProgressSnapshot& report) {
        QMetaObject::invokeMethod(
            m_window,
            [&] {
                reports.append({report.label, report.value, m_label->text(), m_bar->value()});
                if (auto action = m_actions.take(report.label))
                    action();
            },
            Qt::BlockingQueuedConnection);
    }

    quorbel::Form1* m_window;
    quorbel::ProgressLabel* m_label;
    quorbel::PreciseProgressBar* m_bar;
    QHash<QString, std::function<void()>> m_actions;
};

// Runs an action each time a widget is painted.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget& widget, std::function<void()> on_paint)
        : m_on_paint(std::move(on_paint)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_on_paint();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_on_paint;
};

// The export's system calls, where a write of the output can be made to block until it is released or a
// signal interrupts it (it then fails with EINTR, as the system call does).
class BlockingIo final : public quorbel::FileIo {
public:
    BlockingIo() {
        if (::pipe2(m_release, O_CLOEXEC) != 0)
            qFatal("no pipe");
    }
    ~BlockingIo() override {
        ::close(m_release[0]);
        ::close(m_release[1]);
    }
    // From the next write of the output on, every write blocks until released.
    void arm() { m_armed = true; }
    void release() {
        m_armed = false;
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_release[1], &byte, 1);
    }
    std::atomic<bool> blocked{false};

    ssize_t write(int fd, const void* buffer, std::size_t length) override {
        return wait() ? FileIo::write(fd, buffer, length) : -1;
    }
    ssize_t splice_from_pipe(int pipe_fd, int out_fd, std::size_t length) override {
        return wait() ? FileIo::splice_from_pipe(pipe_fd, out_fd, length) : -1;
    }

private:
    bool wait() {
        if (!m_armed)
            return true;
        blocked = true;
        char byte = 0;
        const ssize_t got = ::read(m_release[0], &byte, 1); // EINTR when the stop interrupts it
        blocked = false;
        return got == 1;
    }
    std::atomic<bool> m_armed{false};
    int m_release[2] = {-1, -1};
};

// Forwards every dialog to the fake and runs an action when the completion message is shown, so a test can
// look at the window behind it.
class DialogsWatch final : public quorbel::Dialogs {
public:
    explicit DialogsWatch(FakeDialogs& fake)
        : m_fake(fake) {}
    std::function<void()> at_inform;

    QByteArrayList open_files(QWidget* p, const QString& start) override { return m_fake.open_files(p, start); }
    QByteArray save_file(QWidget* p, const QString& folder, const QString& name) override {
        return m_fake.save_file(p, folder, name);
    }
    QByteArray open_file(QWidget* p, const QString& start) override { return m_fake.open_file(p, start); }
    QByteArray save_list(QWidget* p, const QString& folder, const QString& name) override {
        return m_fake.save_list(p, folder, name);
    }
    void warn(QWidget* p, const QString& text) override { m_fake.warn(p, text); }
    void inform(QWidget* p, const QString& text) override {
        if (at_inform)
            at_inform();
        m_fake.inform(p, text);
    }
    bool ask_yes_no(QWidget* p, const QString& text) override { return m_fake.ask_yes_no(p, text); }
    void report_failure(QWidget* p, const QString& text) override { m_fake.report_failure(p, text); }

private:
    FakeDialogs& m_fake;
};

QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A report's text and exact value, as the writer's reports give them.
struct Reported {
    QString label;
    float bar;
};

void compare_reports(const QList<Report>& actual, const QList<Reported>& expected) {
    QStringList a;
    QStringList e;
    for (const Report& r : actual)
        a.append(r.label + QLatin1Char(' ') + QString::number(r.bar, 'f', 2));
    for (const Reported& r : expected)
        e.append(r.label + QLatin1Char(' ') + QString::number(r.bar, 'f', 2));
    QCOMPARE(a, e);
}

// Starts the export through the save dialog; returns at once, while the writer runs.
void start_export(WindowFixture& f, const QString& path) {
    f.dialogs.save_answers.append(QFile::encodeName(path));
    f.button("cmdExport")->click();
}

// Exports to path and returns once the Export command has ended.
void export_to(WindowFixture& f, const QString& path) {
    f.export_to(path);
}

const QList<bool> all_disabled{false, false, false, false, false, false};

} // namespace

class TestFormExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void export_writes_data_file_and_shows_every_report();
    void long_file_advances_the_bar();
    void next_save_dialog_offers_last_export_path();
    void cancelled_save_dialog_writes_nothing();
    void full_disk_fails_with_one_warning();
    void chksi_during_export_refreshes_texts_only();
    void esc_during_export_does_nothing();
    void drop_during_export_is_refused();
    void close_request_during_export_stops_it_and_closes_data();
    void close_request_during_export_stops_it_and_closes();
    void drawn_display_catches_up_before_completion_message();
    void window_is_live_while_the_writer_is_blocked();
    void each_drawing_shows_the_latest_report_data();
    void each_drawing_shows_the_latest_report();
    void every_drawn_step_is_painted();
    void painting_never_holds_the_writer();
    void reader_leaving_the_pipe_fails_the_export();
    void termination_signal_during_export_data();
    void termination_signal_during_export();
    void termination_signal_closes_without_question();
    void termination_signal_dismisses_the_exit_question();
    void signal_ignored_at_start_stays_ignored();
    void exit_question_data();
    void exit_question();
    void esc_runs_exit();
    void exit_without_changes_closes_at_once();
    void title_bar_close_closes_at_once();
};

void TestFormExport::export_writes_data_file_and_shows_every_report() {
    WindowFixture f;
    DialogsWatch watch(f.dialogs);
    f.window = std::make_unique<quorbel::Form1>(watch);
    f.window->show();
    const QByteArray a = pattern(1000, 1);
    const QByteArray b = pattern(512, 2);
    f.add({f.file(QStringLiteral("a"), a), f.file(QStringLiteral("b"), b)});
    ReportRecorder recorder(f);
    QList<bool> during;
    recorder.at(QStringLiteral("2/2"), [&] { during = f.button_states(); });
    auto* label = f.control<QLabel>("lblProgress");
    auto* bar = f.control<QProgressBar>("prgProgress");
    bool display_behind = false;
    watch.at_inform = [&] {
        display_behind = label->isVisible() && bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 32767 &&
                         label->text() == QStringLiteral("2/2") && bar->value() == 0;
    };
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    export_to(f, out);

    QByteArray expected(512, '\0');
    const char table[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    expected.replace(0, 16, QByteArray(table, 16));
    expected += a + QByteArray(24, '\x80') + b;
    QCOMPARE(read_all(out), expected);

    compare_reports(recorder.reports,
                    {{QStringLiteral("sizes"), 0.0F}, {QStringLiteral("1/2"), 0.0F}, {QStringLiteral("2/2"), 0.0F}});
    QVERIFY(display_behind);
    QCOMPARE(during, all_disabled);
    QCOMPARE(f.dialogs.shown, (QList<FakeDialogs::Shown>{
                                  {FakeDialogs::Kind::open, QDir::currentPath()},
                                  {FakeDialogs::Kind::save, QDir::currentPath()},
                                  {FakeDialogs::Kind::inform, QStringLiteral("Export complete, 3 sectors written.")}}));
    QVERIFY(!f.window->entry_list().changed());
    QVERIFY(!f.control("lblProgress")->isVisible());
    QVERIFY(!f.control("prgProgress")->isVisible());
    QCOMPARE(f.button_states(), (QList<bool>{true, true, true, true, true, true}));
    QCOMPARE(f.window->last_export_path(), out);
}

void TestFormExport::long_file_advances_the_bar() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("long"), pattern(3000 * 512, 3)), f.file(QStringLiteral("one"), pattern(1, 4))});
    ReportRecorder recorder(f);
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    export_to(f, out);
    compare_reports(recorder.reports, {{QStringLiteral("sizes"), 0.0F},
                                       {QStringLiteral("1/2"), 0.0F},
                                       {QStringLiteral("1/2"), 11184.47F},
                                       {QStringLiteral("1/2"), 22368.94F},
                                       {QStringLiteral("2/2"), 0.0F}});
    QVERIFY(qAbs(recorder.reports[2].bar - 1024.0 * 32767 / 3000) < 0.01);
    QVERIFY(qAbs(recorder.reports[3].bar - 2048.0 * 32767 / 3000) < 0.01);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 3001 sectors written.")});
    QCOMPARE(read_all(out).size(), 512 * 3002);
}

void TestFormExport::next_save_dialog_offers_last_export_path() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1)});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    export_to(f, out);
    f.button("cmdExport")->click(); // cancelled
    f.button("cmdExport")->click();
    // The first one starts in the working folder with no name; the next ones offer the path confirmed.
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::save), (QStringList{QDir::currentPath(), out, out}));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 1 sectors written.")});
}

void TestFormExport::cancelled_save_dialog_writes_nothing() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1)});
    const QList<bool> before = f.button_states();
    ReportRecorder recorder(f);
    f.button("cmdExport")->click();
    QVERIFY(recorder.reports.isEmpty());
    QCOMPARE(f.dialogs.shown.size(), 2); // the open and the save dialog, no message
    QVERIFY(f.window->entry_list().changed());
    QVERIFY(f.window->last_export_path().isEmpty());
    QCOMPARE(f.button_states(), before);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a")});
}

void TestFormExport::full_disk_fails_with_one_warning() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 100)});
    ReportRecorder recorder(f);
    export_to(f, QStringLiteral("/dev/full"));
    const QStringList failures = f.dialogs.texts(FakeDialogs::Kind::failure);
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0], QStringLiteral("Could not write \"/dev/full\": No space left on device. "
                                         "The data file was not written and \"/dev/full\" is unchanged."));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.window->entry_list().changed());
    QVERIFY(!f.control("lblProgress")->isVisible());
    QVERIFY(!f.control("prgProgress")->isVisible());
    QCOMPARE(f.button_states(), (QList<bool>{true, true, true, true, true, true}));
    QCOMPARE(f.window->last_export_path(), QStringLiteral("/dev/full"));
}

void TestFormExport::chksi_during_export_refreshes_texts_only() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1536), f.file(QStringLiteral("b"), 1)});
    ReportRecorder recorder(f);
    auto* chk = f.control<QCheckBox>("chkSI");
    recorder.at(QStringLiteral("1/2"), [&] { chk->click(); });
    QStringList sizes_during;
    QList<bool> states_during;
    recorder.at(QStringLiteral("2/2"), [&] {
        sizes_during = f.column(2);
        states_during = f.button_states();
    });
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));
    QCOMPARE(sizes_during, (QStringList{QStringLiteral("1.5 KiB"), QStringLiteral("1")}));
    QCOMPARE(states_during, all_disabled);
    QVERIFY(chk->isChecked());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).size(), 1);
    QCOMPARE(f.button_states(), (QList<bool>{true, true, true, true, true, true}));
}

void TestFormExport::esc_during_export_does_nothing() {
    WindowFixture f;
    f.window->show();
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 1)});
    ReportRecorder recorder(f);
    recorder.at(QStringLiteral("1/2"), [&] { QTest::keyClick(f.list(), Qt::Key_Escape); });
    f.dialogs.yes_no_answers.append(true); // would close the window if Esc ran Exit
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));
    QCOMPARE(recorder.reports.size(), 3);
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).size(), 1);
    QVERIFY(f.window->isVisible());
}

void TestFormExport::drop_during_export_is_refused() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    const QString b = f.file(QStringLiteral("b"), 1);
    const QString dropped = f.file(QStringLiteral("dropped"), 1);
    f.add({a, b});
    const auto data = WindowFixture::local_files({dropped});
    // One drag entered the list before the export and ends during it; another one starts during it.
    QVERIFY(f.drag_enter(*data));
    ReportRecorder recorder(f);
    bool released = true;
    bool entered = true;
    recorder.at(QStringLiteral("1/2"), [&] {
        released = f.release(*data);
        entered = f.drag_enter(*data);
    });
    QStringList rows_during;
    recorder.at(QStringLiteral("2/2"), [&] { rows_during = f.column(1); });
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));
    QVERIFY(!released);
    QVERIFY(!entered);
    QCOMPARE(rows_during, (QStringList{a, b}));
    QCOMPARE(f.column(1), (QStringList{a, b}));
    QCOMPARE(f.window->entry_list().count(), 2);
    QVERIFY(!f.window->entry_list().changed());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::warn).isEmpty());
    // After the export the list takes drops again.
    QVERIFY(f.drop_paths({dropped}));
    QCOMPARE(f.window->entry_list().count(), 3);
}

void TestFormExport::close_request_during_export_stops_it_and_closes_data() {
    QTest::addColumn<bool>("in_blocked_write");
    QTest::newRow("between two reports") << false;
    // The writer waits in a write that nothing ends but the stop.
    QTest::newRow("in a write that blocks") << true;
}

void TestFormExport::close_request_during_export_stops_it_and_closes() {
    QFETCH(bool, in_blocked_write);
    WindowFixture f;
    BlockingIo io;
    f.window->set_file_io(io);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(700, 5)), f.file(QStringLiteral("b"), pattern(900, 6))});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    const QByteArray previous("the previous data file");
    f.file(QStringLiteral("out.dat"), previous);
    ReportRecorder recorder(f);
    // A click on the title bar's close button. The window stays until the writer has stopped.
    bool closed = true;
    bool visible_after_close = false;
    const auto close = [&] {
        closed = f.window->close();
        visible_after_close = f.window->isVisible();
    };
    QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
    if (in_blocked_write) {
        recorder.at(QStringLiteral("1/2"), [&] { io.arm(); });
        start_export(f, out);
        QTRY_VERIFY(io.blocked);
        close();
    } else {
        recorder.at(QStringLiteral("1/2"), close);
        start_export(f, out);
    }
    QVERIFY(ended.wait(60'000));

    QVERIFY(!closed);
    QVERIFY(visible_after_close);
    QCOMPARE(recorder.reports.size(), 2);
    QCOMPARE(recorder.reports.last().label, QStringLiteral("1/2"));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->exporting());
    QCOMPARE(read_all(out), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out.dat")}));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    QVERIFY(f.window->entry_list().changed());
}

// While the writer waits in a write, the window's thread goes on: a timer fires, chkSI switches the size
// texts, a drop is refused, Esc does nothing, and a close stops the export.
void TestFormExport::window_is_live_while_the_writer_is_blocked() {
    WindowFixture f;
    BlockingIo io;
    f.window->set_file_io(io);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString a = f.file(QStringLiteral("a"), 1536);
    f.add({a});
    const auto data = WindowFixture::local_files({f.file(QStringLiteral("dropped"), 1)});
    ReportRecorder recorder(f);
    recorder.at(QStringLiteral("1/1"), [&] { io.arm(); });
    f.dialogs.yes_no_answers.append(true); // would close the window if Esc ran Exit
    QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
    start_export(f, f.dir.filePath(QStringLiteral("out.dat")));
    QTRY_VERIFY(io.blocked);

    bool fired = false;
    QTimer::singleShot(0, f.window.get(), [&] { fired = true; });
    QTRY_VERIFY(fired);
    // The display has drawn the report the writer is stuck after.
    QTRY_COMPARE(f.control<QLabel>("lblProgress")->text(), QStringLiteral("1/1"));
    f.control<QCheckBox>("chkSI")->click();
    QCOMPARE(f.column(2), QStringList{QStringLiteral("1.5 KiB")});
    QVERIFY(!f.drag_enter(*data));
    QTest::keyClick(f.list(), Qt::Key_Escape);
    QCOMPARE(f.button_states(), all_disabled);
    QCOMPARE(f.column(1), QStringList{a});
    QVERIFY(io.blocked);

    QVERIFY(!f.window->close());
    QVERIFY(ended.wait(60'000));
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("dropped")}));
}

void TestFormExport::drawn_display_catches_up_before_completion_message() {
    WindowFixture f;
    DialogsWatch watch(f.dialogs);
    f.window = std::make_unique<quorbel::Form1>(watch);
    // No drawing comes from the timer, so nothing is drawn until the export ends.
    f.window->set_draw_interval(std::chrono::hours(1));
    f.window->show();
    f.add({f.file(QStringLiteral("one"), pattern(1, 7)), f.file(QStringLiteral("long"), pattern(3000 * 512, 8))});
    ReportRecorder recorder(f);
    auto* label = f.control<QLabel>("lblProgress");
    auto* bar = f.control<QProgressBar>("prgProgress");
    const QString undrawn = label->text();
    QString label_behind;
    int bar_behind = -1;
    float exact_behind = -1;
    bool shown_behind = false;
    watch.at_inform = [&] {
        label_behind = label->text();
        bar_behind = bar->value();
        exact_behind = f.control<quorbel::PreciseProgressBar>("prgProgress")->precise_value();
        shown_behind = label->isVisible() && bar->isVisible();
    };
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    compare_reports(recorder.reports, {{QStringLiteral("sizes"), 0.0F},
                                       {QStringLiteral("1/2"), 0.0F},
                                       {QStringLiteral("2/2"), 0.0F},
                                       {QStringLiteral("2/2"), 11184.47F},
                                       {QStringLiteral("2/2"), 22368.94F}});
    for (const Report& r : recorder.reports)
        QCOMPARE(r.drawn_label, undrawn);
    QVERIFY(shown_behind);
    QCOMPARE(label_behind, QStringLiteral("2/2"));
    QCOMPARE(exact_behind, static_cast<float>(2048.0 * 32767 / 3000));
    QCOMPARE(bar_behind, 22369); // 2048 × 32767 ÷ 3000 = 22368.94, drawn in the bar's whole steps
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 3001 sectors written.")});
}

void TestFormExport::each_drawing_shows_the_latest_report_data() {
    QTest::addColumn<QList<int>>("drawn");
    // Reports: sizes, 1/1, then sectors 1024 to 6144 of a file of 6145 sectors. The display draws right after
    // the reports listed, and only then.
    QTest::newRow("after the first") << QList<int>{0};
    QTest::newRow("after the file's start") << QList<int>{1};
    QTest::newRow("every third") << QList<int>{0, 3, 6};
    QTest::newRow("every other") << QList<int>{0, 2, 4, 6};
    QTest::newRow("after each") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TestFormExport::each_drawing_shows_the_latest_report() {
    QFETCH(QList<int>, drawn);
    WindowFixture f;
    DialogsWatch watch(f.dialogs);
    f.window = std::make_unique<quorbel::Form1>(watch);
    f.window->set_draw_interval(std::chrono::hours(1));
    f.add({f.file(QStringLiteral("a"), pattern(6145 * 512, 9))});
    // At each report, while the writer waits: a drawing if the report is listed, then a look at the display.
    int taken = 0;
    QList<Report> reports;
    auto* label = f.control<quorbel::ProgressLabel>("lblProgress");
    auto* bar = f.control<quorbel::PreciseProgressBar>("prgProgress");
    const QString undrawn = label->text();
    const int undrawn_bar = bar->value();
    const auto hook = [&](const quorbel::ProgressSnapshot& report) {
        QMetaObject::invokeMethod(
            f.window.get(),
            [&] {
                if (drawn.contains(taken))
                    f.window->draw_progress();
                reports.append({report.label, report.value, label->text(), bar->value()});
                ++taken;
            },
            Qt::BlockingQueuedConnection);
    };
    f.window->set_report_hook(hook);
    QString label_behind;
    int bar_behind = -1;
    watch.at_inform = [&] {
        label_behind = label->text();
        bar_behind = bar->value();
    };
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    QCOMPARE(reports.size(), 8);
    QCOMPARE(reports[1].label, QStringLiteral("1/1"));
    QCOMPARE(reports[7].bar, static_cast<float>(6144.0 * 32767 / 6145));
    // After every report the display shows the last report drawn, exactly.
    int last_drawn = -1;
    for (int i = 0; i < reports.size(); ++i) {
        if (drawn.contains(i))
            last_drawn = i;
        const Report& r = reports[i];
        QCOMPARE(r.drawn_label, last_drawn < 0 ? undrawn : reports[last_drawn].label);
        QCOMPARE(r.drawn_bar, last_drawn < 0 ? undrawn_bar : static_cast<int>(std::lround(reports[last_drawn].bar)));
    }
    QCOMPARE(label_behind, QStringLiteral("1/1"));
    QCOMPARE(bar_behind, 32762);
}

// The display's own timer draws each report and the bar is painted with it: the writer waits at each report
// until the bar has painted its value.
void TestFormExport::every_drawn_step_is_painted() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(6145 * 512, 9))});
    auto* bar = f.control<quorbel::PreciseProgressBar>("prgProgress");
    std::mutex mutex;
    std::condition_variable painted_changed;
    QList<int> painted;
    PaintWatch watch(*bar, [&] {
        const std::lock_guard lock(mutex);
        painted.append(bar->value());
        painted_changed.notify_all();
    });
    QList<int> unpainted;
    int reports = 0;
    f.window->set_report_hook([&](const quorbel::ProgressSnapshot& report) {
        const int value = static_cast<int>(std::lround(report.value));
        std::unique_lock lock(mutex);
        ++reports;
        if (report.label != QStringLiteral("1/1") || value == 0)
            return;
        if (!painted_changed.wait_for(lock, std::chrono::seconds(30), [&] { return painted.contains(value); }))
            unpainted.append(value);
    });
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    QCOMPARE(reports, 8);
    QCOMPARE(unpainted, QList<int>());
}

// Painting never holds the writer: while the window's thread is stuck in painting the bar, the writer takes
// every report up to its last.
void TestFormExport::painting_never_holds_the_writer() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(20481 * 512, 10))});
    std::mutex mutex;
    std::condition_variable reported;
    int reports = 0;
    bool stuck = false;
    // The writer waits at its first report until the window's thread is stuck in painting.
    f.window->set_report_hook([&](const quorbel::ProgressSnapshot&) {
        std::unique_lock lock(mutex);
        if (++reports == 1)
            reported.wait_for(lock, std::chrono::seconds(30), [&] { return stuck; });
        reported.notify_all();
    });
    auto* bar = f.control<quorbel::PreciseProgressBar>("prgProgress");
    bool all_taken_while_painting = false;
    PaintWatch watch(*bar, [&] {
        std::unique_lock lock(mutex);
        if (stuck || !bar->isVisible())
            return;
        stuck = true;
        reported.notify_all();
        all_taken_while_painting = reported.wait_for(lock, std::chrono::seconds(30), [&] { return reports == 22; });
    });
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    QVERIFY(stuck);
    QVERIFY(all_taken_while_painting);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 20481 sectors written.")});
}

void TestFormExport::initTestCase() {
    // As the program does before anything else.
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever started the tests, the signals that ask to end start with their default action here.
    for (const int s : quorbel::SignalBridge::handled)
        std::signal(s, SIG_DFL);
}

void TestFormExport::reader_leaving_the_pipe_fails_the_export() {
    WindowFixture f;
    f.window->show();
    const QString a = f.file(QStringLiteral("a"), pattern(2000, 10));
    const QString b = f.file(QStringLiteral("b"), pattern(3000, 11));
    f.add({a, b});
    const QString fifo = f.dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    ReportRecorder recorder(f);
    // The reader takes the table sector and leaves.
    QByteArray taken(512, '\0');
    ssize_t got = -1;
    recorder.at(QStringLiteral("1/2"), [&] {
        got = ::read(reader, taken.data(), static_cast<std::size_t>(taken.size()));
        ::close(std::exchange(reader, -1));
    });
    export_to(f, fifo);
    if (reader >= 0)
        ::close(reader);

    QCOMPARE(got, 512);
    const QStringList failures = f.dialogs.texts(FakeDialogs::Kind::failure);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains(QStringLiteral("Broken pipe")), qPrintable(failures[0]));
    QVERIFY2(failures[0].contains(fifo), qPrintable(failures[0]));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.column(1), (QStringList{a, b}));
    QVERIFY(f.window->entry_list().changed());
    QCOMPARE(f.button_states(), (QList<bool>{true, true, true, true, true, true}));
}

void TestFormExport::termination_signal_during_export_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("in_blocked_write");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGTERM, writer stuck in a write") << SIGTERM << true;
    QTest::newRow("SIGHUP, writer stuck in a write") << SIGHUP << true;
}

void TestFormExport::termination_signal_during_export() {
    QFETCH(int, signal);
    QFETCH(bool, in_blocked_write);
    WindowFixture f;
    BlockingIo io;
    f.window->set_file_io(io);
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(), &quorbel::Form1::close_for_termination);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(700, 5)), f.file(QStringLiteral("b"), pattern(900, 6))});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    const QByteArray previous("the previous data file");
    f.file(QStringLiteral("out.dat"), previous);
    ReportRecorder recorder(f);
    QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
    if (in_blocked_write) {
        // One signal ends even an export stuck in a write.
        recorder.at(QStringLiteral("1/2"), [&] { io.arm(); });
        start_export(f, out);
        QTRY_VERIFY(io.blocked);
        QCOMPARE(std::raise(signal), 0);
    } else {
        // The writer waits at the report until the window has taken the signal.
        recorder.at(QStringLiteral("1/2"), [&] {
            QCOMPARE(std::raise(signal), 0);
            QTRY_VERIFY(f.window->export_stop_requested());
        });
        start_export(f, out);
    }
    QVERIFY(ended.wait(60'000));

    QCOMPARE(recorder.reports.last().label, QStringLiteral("1/2"));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->exporting());
    QCOMPARE(read_all(out), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out.dat")}));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
}

void TestFormExport::termination_signal_closes_without_question() {
    WindowFixture f;
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(), &quorbel::Form1::close_for_termination);
    f.window->show();
    f.add({f.file(QStringLiteral("a"), 1)});
    f.dialogs.yes_no_answers.append(false); // would keep the window if the question were asked
    QCOMPARE(std::raise(SIGTERM), 0);
    QTRY_VERIFY(!f.window->isVisible());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
}

void TestFormExport::termination_signal_dismisses_the_exit_question() {
    // The real message boxes: the exit question is open when the signal comes.
    quorbel::QtDialogs dialogs;
    quorbel::Form1 window(dialogs);
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, &window, &quorbel::Form1::close_for_termination);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    QFile(a).open(QIODevice::WriteOnly);
    auto data = WindowFixture::local_files({a});
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lstFiles"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    QVERIFY(window.entry_list().changed());

    bool question_shown = false;
    QTimer::singleShot(0, &window, [&] {
        question_shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        std::raise(SIGTERM);
    });
    window.findChild<QAbstractButton*>(QStringLiteral("cmdExit"))->click();
    QVERIFY(question_shown);
    QVERIFY(!window.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestFormExport::signal_ignored_at_start_stays_ignored() {
    std::signal(SIGHUP, SIG_IGN); // as nohup starts a program
    {
        WindowFixture f;
        quorbel::SignalBridge bridge;
        QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(),
                         &quorbel::Form1::close_for_termination);
        f.window->show();
        QCOMPARE(std::raise(SIGHUP), 0);
        QCoreApplication::processEvents();
        QVERIFY(f.window->isVisible());
        // The others are still handled.
        QCOMPARE(std::raise(SIGTERM), 0);
        QTRY_VERIFY(!f.window->isVisible());
    }
    struct sigaction now {};
    QCOMPARE(::sigaction(SIGHUP, nullptr, &now), 0);
    QVERIFY(now.sa_handler == SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

void TestFormExport::exit_question_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestFormExport::exit_question() {
    QFETCH(bool, answer);
    WindowFixture f;
    f.window->show();
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add({a});
    f.dialogs.yes_no_answers.append(answer);
    f.button("cmdExit")->click();
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::ask),
             QStringList{QStringLiteral("Changes were made since last export! Really exit?")});
    QCOMPARE(f.window->isVisible(), !answer);
    QCOMPARE(f.column(1), QStringList{a});
    QVERIFY(f.window->entry_list().changed());
}

void TestFormExport::esc_runs_exit() {
    WindowFixture f;
    f.window->show();
    f.add({f.file(QStringLiteral("a"), 1)});
    f.dialogs.yes_no_answers = {false, true};
    // From the list, which has the focus, and from a button.
    QTest::keyClick(f.list(), Qt::Key_Escape);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::ask).size(), 1);
    QVERIFY(f.window->isVisible());
    QTest::keyClick(f.button("cmdAdd"), Qt::Key_Escape);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::ask).size(), 2);
    QVERIFY(!f.window->isVisible());
}

void TestFormExport::exit_without_changes_closes_at_once() {
    WindowFixture f;
    f.window->show();
    f.button("cmdExit")->click();
    QVERIFY(!f.window->isVisible());

    // After a completed export, likewise; after a later edit it asks again.
    WindowFixture g;
    g.window->show();
    g.add({g.file(QStringLiteral("a"), 1)});
    export_to(g, g.dir.filePath(QStringLiteral("out.dat")));
    g.dialogs.yes_no_answers.append(false);
    g.button("cmdUp")->click(); // the entry is selected, so nothing moves and nothing changes
    g.button("cmdExit")->click();
    QVERIFY(g.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
    QVERIFY(!g.window->isVisible());

    WindowFixture h;
    h.window->show();
    h.add({h.file(QStringLiteral("a"), 1)});
    export_to(h, h.dir.filePath(QStringLiteral("out.dat")));
    h.add({h.file(QStringLiteral("b"), 1)});
    h.button("cmdExit")->click();
    QCOMPARE(h.dialogs.texts(FakeDialogs::Kind::ask).size(), 1);
    QVERIFY(h.window->isVisible());
}

void TestFormExport::title_bar_close_closes_at_once() {
    WindowFixture f;
    f.window->show();
    f.add({f.file(QStringLiteral("a"), 1)});
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
}

QTEST_MAIN(TestFormExport)
#include "tst_form1_export.moc"
