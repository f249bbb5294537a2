// SPDX-License-Identifier: MIT
// What stops an export: a close request and the termination signals; and a signal's end of the window.

#include "export_fixture.h"
#include "window/qt_dialogs.h"
#include "window/signal_bridge.h"

#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <csignal>

namespace {

// An export of a and b into out stopped at the report of file 1 of 2: the window has closed, the previous
// out and the folder are as they were, and no message was shown.
void expect_stopped_and_closed(const WindowFixture& f, const ReportRecorder& recorder, const QString& out,
                               const QByteArray& previous) {
    QCOMPARE(recorder.reports.last().label, QStringLiteral("1/2"));
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->exporting());
    QCOMPARE(read_all(out), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("out.dat")}));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
}

} // namespace

class TestFormStop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void close_request_during_export_stops_it_and_closes_data();
    void close_request_during_export_stops_it_and_closes();
    void termination_signal_during_export_data();
    void termination_signal_during_export();
    void termination_signal_closes_without_question();
    void termination_signal_dismisses_the_exit_question();
    void signal_ignored_at_start_stays_ignored();
    void close_during_a_warning_opens_nothing_more_data();
    void close_during_a_warning_opens_nothing_more();
};

void TestFormStop::initTestCase() {
    set_signals_as_the_program_starts();
}

void TestFormStop::close_request_during_export_stops_it_and_closes_data() {
    QTest::addColumn<bool>("in_blocked_write");
    QTest::newRow("between two reports") << false;
    // The writer waits in a write that nothing ends but the stop.
    QTest::newRow("in a write that blocks") << true;
}

void TestFormStop::close_request_during_export_stops_it_and_closes() {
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
    expect_stopped_and_closed(f, recorder, out, previous);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(f.window->entry_list().changed());
}

void TestFormStop::termination_signal_during_export_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("in_blocked_write");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGTERM, writer stuck in a write") << SIGTERM << true;
    QTest::newRow("SIGHUP, writer stuck in a write") << SIGHUP << true;
}

void TestFormStop::termination_signal_during_export() {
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

    expect_stopped_and_closed(f, recorder, out, previous);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
}

void TestFormStop::termination_signal_closes_without_question() {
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

void TestFormStop::termination_signal_dismisses_the_exit_question() {
    // The real message boxes: the exit question is open when the signal comes.
    quorbel::QtDialogs dialogs;
    quorbel::Form1 window(dialogs);
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, &window, &quorbel::Form1::close_for_termination);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ScratchDir dir;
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

void TestFormStop::signal_ignored_at_start_stays_ignored() {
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

void TestFormStop::close_during_a_warning_opens_nothing_more_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("by_signal"); // else by the title bar's close
    QTest::newRow("Export, a refused path") << QStringLiteral("cmdExport") << false;
    QTest::newRow("Export, a refused path, SIGTERM") << QStringLiteral("cmdExport") << true;
    QTest::newRow("Save list, a refused path") << QStringLiteral("mnuSaveList") << false;
    QTest::newRow("Save list, a refused path, SIGTERM") << QStringLiteral("mnuSaveList") << true;
    QTest::newRow("Open list, names not added") << QStringLiteral("mnuOpenList") << false;
    QTest::newRow("Check, differences") << QStringLiteral("mnuCheck") << false;
}

// The window is closed while one of its warnings shows: the warning's command ends there, no dialog opens again
// for the window that is gone, and the window has closed.
void TestFormStop::close_during_a_warning_opens_nothing_more() {
    QFETCH(QString, command);
    QFETCH(bool, by_signal);
    WindowFixture f;
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(), &quorbel::Form1::close_for_termination);
    bool signal_taken = false; // connected after the window, so the window has taken the signal first
    QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(), [&] { signal_taken = true; });
    f.window->show();
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add({a});
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
    const QByteArray refused = QFile::encodeName(f.dir.filePath(QStringLiteral("sub")));
    const QByteArray list = QFile::encodeName(f.file(QStringLiteral("boot.list"), QByteArray("gone\n")));
    const QString data_file = f.dir.filePath(QStringLiteral("one.dat"));
    f.export_to(data_file);
    f.add({f.file(QStringLiteral("b"), 1)}); // the data file no longer matches the list
    // Every dialog would be answered, so a dialog opened again would go on.
    f.dialogs.save_answers = {refused, refused};
    f.dialogs.save_list_answers = {refused, refused};
    f.dialogs.open_one_answers = {command == QStringLiteral("mnuCheck") ? QFile::encodeName(data_file) : list, list};
    f.dialogs.shown.clear();
    f.dialogs.at_warn = [&] {
        if (by_signal) {
            QCOMPARE(std::raise(SIGTERM), 0);
            QTRY_VERIFY(signal_taken);
        } else
            f.window->close();
    };
    QSignalSpy export_ended(f.window.get(), &quorbel::Form1::exportEnded);
    QSignalSpy list_work_ended(f.window.get(), &quorbel::Form1::listWorkEnded);
    if (command.startsWith(QLatin1String("cmd")))
        f.button(command.toLatin1().constData())->click();
    else
        f.window->findChild<QAction*>(command)->trigger();
    QTRY_COMPARE(export_ended.size() + list_work_ended.size(), 1);

    QCOMPARE(f.dialogs.shown.size(), 2);
    QCOMPARE(f.dialogs.shown.last().kind, FakeDialogs::Kind::warn);
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.window->entry_list().count(), 2);
}

QTEST_MAIN(TestFormStop)
#include "tst_form1_stop.moc"
