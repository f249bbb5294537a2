// SPDX-License-Identifier: MIT
// The Export and Exit commands: the save dialog, the progress display, the completion and failure messages,
// what the window does while an export runs, and the exit question.

#include "window/precise_progress_bar.h"
#include "window/progress_label.h"
#include "window/qt_dialogs.h"
#include "window/signal_bridge.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One progress report as the window took it, and what its label and bar drew at that moment.
struct Report {
    QString label;
    float bar;
    QString drawn_label;
    int drawn_bar;
};

// Records every report the window takes, in order, and runs an action once when a report's label first reads
// a given text (the action runs at that report point, before the window handles its pending events).
class ReportRecorder {
public:
    explicit ReportRecorder(WindowFixture& f)
        : m_label(f.control<quorbel::ProgressLabel>("lblProgress"))
        , m_bar(f.control<quorbel::PreciseProgressBar>("prgProgress")) {
        QObject::connect(f.window.get(), &quorbel::Form1::progressShown, f.window.get(), [this] { shown(); });
    }

    void at(const QString& label, std::function<void()> action) {
        m_trigger = label;
        m_action = std::move(action);
    }

    QList<Report> reports;
    bool display_was_right = true;

private:
    void shown() {
        display_was_right = display_was_right && m_label->isVisible() && m_bar->isVisible() && m_bar->minimum() == 0 &&
                            m_bar->maximum() == 32767;
        reports.append({m_label->reported_text(), m_bar->precise_value(), m_label->text(), m_bar->value()});
        if (m_action && m_label->reported_text() == m_trigger)
            std::exchange(m_action, {})();
    }

    quorbel::ProgressLabel* m_label;
    quorbel::PreciseProgressBar* m_bar;
    QString m_trigger;
    std::function<void()> m_action;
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

// A clock that moves only when the test moves it.
struct TestClock {
    std::chrono::steady_clock::time_point now{};
    quorbel::ProgressClock clock() {
        return [this] { return now; };
    }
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

void export_to(WindowFixture& f, const QString& path) {
    f.dialogs.save_answers.append(QFile::encodeName(path));
    f.button("cmdExport")->click();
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
    void drawing_follows_the_clock_data();
    void drawing_follows_the_clock();
    void every_drawn_step_is_painted();
    void slow_painting_spaces_the_drawn_steps_data();
    void slow_painting_spaces_the_drawn_steps();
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
    f.window->show();
    const QByteArray a = pattern(1000, 1);
    const QByteArray b = pattern(512, 2);
    f.add({f.file(QStringLiteral("a"), a), f.file(QStringLiteral("b"), b)});
    ReportRecorder recorder(f);
    QList<bool> during;
    recorder.at(QStringLiteral("2/2"), [&] { during = f.button_states(); });
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    export_to(f, out);

    QByteArray expected(512, '\0');
    const char table[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    expected.replace(0, 16, QByteArray(table, 16));
    expected += a + QByteArray(24, '\x80') + b;
    QCOMPARE(read_all(out), expected);

    compare_reports(recorder.reports,
                    {{QStringLiteral("sizes"), 0.0F}, {QStringLiteral("1/2"), 0.0F}, {QStringLiteral("2/2"), 0.0F}});
    QVERIFY(recorder.display_was_right);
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
    // The click waits in the event queue until the export lets the window handle its events.
    recorder.at(QStringLiteral("1/2"),
                [&] { QMetaObject::invokeMethod(chk, &QCheckBox::click, Qt::QueuedConnection); });
    QStringList sizes_during;
    QList<bool> states_during;
    QObject::connect(f.window.get(), &quorbel::Form1::progressShown, f.window.get(), [&] {
        if (recorder.reports.last().label == QStringLiteral("2/2")) {
            sizes_during = f.column(2);
            states_during = f.button_states();
        }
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
    recorder.at(QStringLiteral("1/2"), [&] {
        QCoreApplication::postEvent(f.list(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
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
    QObject::connect(f.window.get(), &quorbel::Form1::progressShown, f.window.get(), [&] {
        if (recorder.reports.last().label == QStringLiteral("2/2"))
            rows_during = f.column(1);
    });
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
    QTest::addColumn<bool>("clock_stands_still");
    QTest::newRow("steady clock") << false;
    // Only "sizes" is drawn, so the request comes with a report that the display has not drawn.
    QTest::newRow("between two drawn steps") << true;
}

void TestFormExport::close_request_during_export_stops_it_and_closes() {
    QFETCH(bool, clock_stands_still);
    WindowFixture f;
    TestClock clock;
    if (clock_stands_still)
        f.window->set_progress_clock(clock.clock());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(700, 5)), f.file(QStringLiteral("b"), pattern(900, 6))});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    const QByteArray previous("the previous data file");
    f.file(QStringLiteral("out.dat"), previous);
    ReportRecorder recorder(f);
    // A click on the title bar's close button, delivered while the window handles its events.
    recorder.at(QStringLiteral("1/2"),
                [&] { QMetaObject::invokeMethod(f.window.get(), &QWidget::close, Qt::QueuedConnection); });
    export_to(f, out);

    QCOMPARE(recorder.reports.size(), 2);
    QCOMPARE(recorder.reports.last().label, QStringLiteral("1/2"));
    if (clock_stands_still)
        QCOMPARE(recorder.reports.last().drawn_label, QStringLiteral("sizes"));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->exporting());
    QCOMPARE(read_all(out), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out.dat")}));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    QVERIFY(f.window->entry_list().changed());
}

void TestFormExport::drawn_display_catches_up_before_completion_message() {
    WindowFixture f;
    DialogsWatch watch(f.dialogs);
    f.window = std::make_unique<quorbel::Form1>(watch);
    // The clock stands still, so after the first report nothing is drawn until the export ends.
    TestClock clock;
    f.window->set_progress_clock(clock.clock());
    f.window->show();
    f.add({f.file(QStringLiteral("one"), pattern(1, 7)), f.file(QStringLiteral("long"), pattern(3000 * 512, 8))});
    ReportRecorder recorder(f);
    auto* label = f.control<QLabel>("lblProgress");
    auto* bar = f.control<QProgressBar>("prgProgress");
    QString label_behind;
    int bar_behind = -1;
    bool shown_behind = false;
    watch.at_inform = [&] {
        label_behind = label->text();
        bar_behind = bar->value();
        shown_behind = label->isVisible() && bar->isVisible();
    };
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    compare_reports(recorder.reports, {{QStringLiteral("sizes"), 0.0F},
                                       {QStringLiteral("1/2"), 0.0F},
                                       {QStringLiteral("2/2"), 0.0F},
                                       {QStringLiteral("2/2"), 11184.47F},
                                       {QStringLiteral("2/2"), 22368.94F}});
    for (const Report& r : recorder.reports) {
        QCOMPARE(r.drawn_label, QStringLiteral("sizes"));
        QCOMPARE(r.drawn_bar, 0);
    }
    QVERIFY(shown_behind);
    QCOMPARE(label_behind, QStringLiteral("2/2"));
    QCOMPARE(bar_behind, 22369); // 2048 × 32767 ÷ 3000 = 22368.94, drawn in the bar's whole steps
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 3001 sectors written.")});
}

void TestFormExport::drawing_follows_the_clock_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QList<int>>("drawn");
    // Reports: sizes, 1/1, then sectors 1024 to 6144 of a file of 6145 sectors; each comes step ms after
    // the one before. A report is drawn when 15 ms have passed since the last drawn one.
    QTest::newRow("clock stands still") << 0 << QList<int>{0};
    QTest::newRow("6 ms apart") << 6 << QList<int>{0, 3, 6};
    QTest::newRow("10 ms apart") << 10 << QList<int>{0, 2, 4, 6};
    QTest::newRow("15 ms apart") << 15 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TestFormExport::drawing_follows_the_clock() {
    QFETCH(int, step);
    QFETCH(QList<int>, drawn);
    WindowFixture f;
    DialogsWatch watch(f.dialogs);
    f.window = std::make_unique<quorbel::Form1>(watch);
    TestClock clock;
    f.window->set_progress_clock(clock.clock());
    f.add({f.file(QStringLiteral("a"), pattern(6145 * 512, 9))});
    ReportRecorder recorder(f);
    QObject::connect(f.window.get(), &quorbel::Form1::progressShown, f.window.get(),
                     [&] { clock.now += std::chrono::milliseconds(step); });
    QString label_behind;
    int bar_behind = -1;
    watch.at_inform = [&] {
        label_behind = f.control<QLabel>("lblProgress")->text();
        bar_behind = f.control<QProgressBar>("prgProgress")->value();
    };
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    QCOMPARE(recorder.reports.size(), 8);
    QCOMPARE(recorder.reports[1].label, QStringLiteral("1/1"));
    QCOMPARE(recorder.reports[7].bar, static_cast<float>(6144.0 * 32767 / 6145));
    // At every report the display shows the last report that was due to be drawn, exactly.
    int last_drawn = -1;
    for (int i = 0; i < recorder.reports.size(); ++i) {
        if (drawn.contains(i))
            last_drawn = i;
        const Report& r = recorder.reports[i];
        const Report& expected = recorder.reports[last_drawn];
        QCOMPARE(r.drawn_label, expected.label);
        QCOMPARE(r.drawn_bar, static_cast<int>(std::lround(expected.bar)));
    }
    QCOMPARE(label_behind, QStringLiteral("1/1"));
    QCOMPARE(bar_behind, 32762);
}

// A drawn step reaches the screen: the bar is painted with it before the next report comes.
void TestFormExport::every_drawn_step_is_painted() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    TestClock clock;
    f.window->set_progress_clock(clock.clock());
    f.add({f.file(QStringLiteral("a"), pattern(6145 * 512, 9))});
    ReportRecorder recorder(f);
    QObject::connect(f.window.get(), &quorbel::Form1::progressShown, f.window.get(),
                     [&] { clock.now += std::chrono::milliseconds(15); });
    auto* bar = f.control<quorbel::PreciseProgressBar>("prgProgress");
    QList<int> painted;
    PaintWatch watch(*bar, [&] { painted.append(bar->value()); });
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    QCOMPARE(recorder.reports.size(), 8);
    for (int i = 2; i < recorder.reports.size(); ++i) {
        const int drawn = recorder.reports[i].drawn_bar;
        QVERIFY2(painted.contains(drawn), qPrintable(QStringLiteral("bar value %1 never painted").arg(drawn)));
    }
}

void TestFormExport::slow_painting_spaces_the_drawn_steps_data() {
    QTest::addColumn<int>("paint_ms");
    QTest::addColumn<QList<int>>("drawn");
    // Reports: sizes, 1/1, then sectors 1024 to 20480 of a file of 20481 sectors; each comes 20 ms after the
    // window has handled its events for the one before. Painting a drawn step takes paint_ms, and the next
    // step is drawn no sooner than 25 times that (at least 15 ms, at most 250 ms) after it.
    QTest::newRow("painting takes no time")
        << 0 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    QTest::newRow("3 ms: every 75 ms") << 3 << QList<int>{0, 4, 8, 12, 16, 20};
    QTest::newRow("20 ms: every 250 ms") << 20 << QList<int>{0, 12};
}

void TestFormExport::slow_painting_spaces_the_drawn_steps() {
    QFETCH(int, paint_ms);
    QFETCH(QList<int>, drawn);
    WindowFixture f;
    TestClock clock;
    f.window->set_progress_clock(clock.clock());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(20481 * 512, 10))});
    ReportRecorder recorder(f);
    QObject::connect(f.window.get(), &quorbel::Form1::progressShown, f.window.get(),
                     [&] { clock.now += std::chrono::milliseconds(20); });
    auto* bar = f.control<quorbel::PreciseProgressBar>("prgProgress");
    PaintWatch watch(*bar, [&] { clock.now += std::chrono::milliseconds(paint_ms); });
    export_to(f, f.dir.filePath(QStringLiteral("out.dat")));

    QCOMPARE(recorder.reports.size(), 22);
    QList<int> drawn_at;
    for (int i = 0; i < recorder.reports.size(); ++i) {
        const Report& r = recorder.reports[i];
        if (r.drawn_label == r.label && r.drawn_bar == static_cast<int>(std::lround(r.bar)))
            drawn_at.append(i);
    }
    QCOMPARE(drawn_at, drawn);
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
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestFormExport::termination_signal_during_export() {
    QFETCH(int, signal);
    WindowFixture f;
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(), &quorbel::Form1::close_for_termination);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(700, 5)), f.file(QStringLiteral("b"), pattern(900, 6))});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    const QByteArray previous("the previous data file");
    f.file(QStringLiteral("out.dat"), previous);
    ReportRecorder recorder(f);
    recorder.at(QStringLiteral("1/2"), [&] { QCOMPARE(std::raise(signal), 0); });
    export_to(f, out);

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
