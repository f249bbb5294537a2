// The Export and Exit commands: the save dialog, the progress display, the completion and failure messages,
// what the window does while an export runs, and the exit question.

#include "window/precise_progress_bar.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QtTest>

namespace {

// One progress report as the window showed it.
struct Report {
    QString label;
    float bar;
};

// Records every report the window shows, in order, and runs an action once when the label first reads a
// given text (the action runs at that report point, before the window handles its pending events).
class ReportRecorder {
public:
    explicit ReportRecorder(WindowFixture& f)
        : m_label(f.control<QLabel>("lblProgress"))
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
        reports.append({m_label->text(), m_bar->precise_value()});
        if (m_action && m_label->text() == m_trigger)
            std::exchange(m_action, {})();
    }

    QLabel* m_label;
    quorbel::PreciseProgressBar* m_bar;
    QString m_trigger;
    std::function<void()> m_action;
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

void compare_reports(const QList<Report>& actual, const QList<Report>& expected) {
    QStringList a;
    QStringList e;
    for (const Report& r : actual)
        a.append(r.label + QLatin1Char(' ') + QString::number(r.bar, 'f', 2));
    for (const Report& r : expected)
        e.append(r.label + QLatin1Char(' ') + QString::number(r.bar, 'f', 2));
    QCOMPARE(a, e);
}

void export_to(WindowFixture& f, const QString& path) {
    f.dialogs.save_answers.append(path);
    f.button("cmdExport")->click();
}

const QList<bool> all_disabled{false, false, false, false, false, false};

} // namespace

class TestFormExport : public QObject {
    Q_OBJECT

private slots:
    void export_writes_data_file_and_shows_every_report();
    void long_file_advances_the_bar();
    void next_save_dialog_offers_last_export_path();
    void cancelled_save_dialog_writes_nothing();
    void full_disk_fails_with_one_warning();
    void chksi_during_export_refreshes_texts_only();
    void esc_during_export_does_nothing();
    void drop_during_export_is_refused();
    void close_request_during_export_stops_it_and_closes();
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
    QCOMPARE(failures[0], QStringLiteral("Could not write \"/dev/full\": No space left on device"));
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

void TestFormExport::close_request_during_export_stops_it_and_closes() {
    WindowFixture f;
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

    QCOMPARE(recorder.reports.last().label, QStringLiteral("1/2"));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->exporting());
    QCOMPARE(read_all(out), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out.dat")}));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.window->entry_list().changed());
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
