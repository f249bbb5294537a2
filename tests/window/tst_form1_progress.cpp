// SPDX-License-Identifier: MIT
// The progress display: what it draws of the writer's reports, when it is painted, and that painting never
// holds the writer.

#include "export_fixture.h"

#include <QLabel>
#include <QtTest>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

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

} // namespace

class TestFormProgress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawn_display_catches_up_before_completion_message();
    void second_work_shows_the_display_data();
    void second_work_shows_the_display();
    void each_drawing_shows_the_latest_report_data();
    void each_drawing_shows_the_latest_report();
    void every_drawn_step_is_painted();
    void painting_never_holds_the_writer();
};

void TestFormProgress::initTestCase() {
    set_signals_as_the_program_starts();
}

void TestFormProgress::drawn_display_catches_up_before_completion_message() {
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
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));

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

void TestFormProgress::second_work_shows_the_display_data() {
    QTest::addColumn<bool>("check"); // else a second export
    QTest::newRow("a second export") << false;
    QTest::newRow("a check after an export") << true;
}

// The display that the first work hid comes back for the next one in the same window.
void TestFormProgress::second_work_shows_the_display() {
    QFETCH(bool, check);
    WindowFixture f;
    DialogsWatch watch(f.dialogs);
    f.window = std::make_unique<quorbel::Form1>(watch);
    f.window->show();
    f.add({f.file(QStringLiteral("a"), pattern(3000 * 512, 3))});
    auto* label = f.control<QLabel>("lblProgress");
    auto* bar = f.control<QProgressBar>("prgProgress");
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(out);
    QVERIFY(!label->isVisible());
    QVERIFY(!bar->isVisible());

    bool shown_behind = false;
    watch.at_inform = [&] { shown_behind = label->isVisible() && bar->isVisible(); };
    if (check)
        f.check(out);
    else
        f.export_to(f.dir.filePath(QStringLiteral("again.dat")));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).size(), 2);
    QVERIFY(shown_behind);
    QVERIFY(!label->isVisible());
}

void TestFormProgress::each_drawing_shows_the_latest_report_data() {
    QTest::addColumn<QList<int>>("drawn");
    // Reports: sizes, 1/1, then sectors 1024 to 6144 of a file of 6145 sectors. The display draws right after
    // the reports listed, and only then.
    QTest::newRow("after the first") << QList<int>{0};
    QTest::newRow("after the file's start") << QList<int>{1};
    QTest::newRow("every third") << QList<int>{0, 3, 6};
    QTest::newRow("every other") << QList<int>{0, 2, 4, 6};
    QTest::newRow("after each") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TestFormProgress::each_drawing_shows_the_latest_report() {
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
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));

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
void TestFormProgress::every_drawn_step_is_painted() {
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
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));

    QCOMPARE(reports, 8);
    QCOMPARE(unpainted, QList<int>());
}

// Painting never holds the writer: while the window's thread is stuck in painting the bar, the writer takes
// every report up to its last.
void TestFormProgress::painting_never_holds_the_writer() {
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
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));

    QVERIFY(stuck);
    QVERIFY(all_taken_while_painting);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 20481 sectors written.")});
}

QTEST_MAIN(TestFormProgress)
#include "tst_form1_progress.moc"
