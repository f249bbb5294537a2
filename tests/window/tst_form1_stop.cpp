// SPDX-License-Identifier: MIT
// What stops an export: a close request and the termination signals; a signal's end of the window; and the
// window hidden at once while the worker's thread is held, with the program's end when the kernel lets it go.

#include "export_fixture.h"
#include "window/file_list.h"
#include "window/program_end.h"
#include "window/qt_dialogs.h"
#include "window/signal_bridge.h"

#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>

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
    void held_worker_hides_the_window_at_once_data();
    void held_worker_hides_the_window_at_once();
    void second_signal_ends_the_program_while_the_worker_is_held();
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
    // A click on the title bar's close button. The window goes at once, and closes once the writer has stopped.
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
    QVERIFY(!visible_after_close);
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

void TestFormStop::held_worker_hides_the_window_at_once_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("by_signal"); // else by the title bar's close
    QTest::newRow("close, held in the first of two files") << 2 << false;
    QTest::newRow("SIGTERM, held in the first of two files") << 2 << true;
    // Once let go, the writer has nothing left to copy: it is the stop alone that keeps the data file out.
    QTest::newRow("close, held in the last file") << 1 << false;
    QTest::newRow("SIGTERM, held in the last file") << 1 << true;
}

// The worker's thread is held in a call that no signal ends (a disk that does not answer): a close or a signal
// hides the window at once, a further signal asks for the program's end, and the window closes (so the program
// ends) only once the thread is let go, with the previous data file kept.
void TestFormStop::held_worker_hides_the_window_at_once() {
    QFETCH(int, files);
    QFETCH(bool, by_signal);
    WindowFixture f;
    StuckIo io;
    const auto let_go = qScopeGuard([&io] { io.release(); });
    f.window->set_file_io(io);
    quorbel::SignalBridge bridge;
    QObject::connect(&bridge, &quorbel::SignalBridge::received, f.window.get(), &quorbel::Form1::close_for_termination);
    QSignalSpy repeated(f.window.get(), &quorbel::Form1::terminationRepeated);
    QSignalSpy closed(f.window.get(), &quorbel::Form1::closed);
    QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.add({f.file(QStringLiteral("a"), pattern(700, 5))});
    if (files == 2)
        f.add({f.file(QStringLiteral("b"), pattern(900, 6))});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    const QByteArray previous("the previous data file");
    f.file(QStringLiteral("out.dat"), previous);
    const QStringList folder = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
    ReportRecorder recorder(f);
    recorder.at(QStringLiteral("1/") + QString::number(files), [&] { io.arm(); });
    start_export(f, out);
    QTRY_VERIFY(io.stuck);

    if (by_signal) {
        QCOMPARE(std::raise(SIGTERM), 0);
        QTRY_VERIFY(!f.window->isVisible());
    } else {
        QVERIFY(!f.window->close());
        QVERIFY(!f.window->isVisible());
    }
    QVERIFY(f.window->export_stop_requested());
    QVERIFY(f.window->exporting());
    QVERIFY(repeated.isEmpty());
    QCOMPARE(std::raise(SIGINT), 0);
    QTRY_COMPARE(repeated.size(), 1);
    QCOMPARE(repeated.first().first().toInt(), SIGINT);
    QVERIFY(io.stuck);
    QVERIFY(closed.isEmpty());
    QVERIFY(ended.isEmpty());

    io.release();
    QVERIFY(ended.wait(60'000));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!f.window->exporting());
    QCOMPARE(read_all(out), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), folder);
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::inform).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    QCOMPARE(repeated.size(), 1);
}

namespace {

// Writes one line to standard output at once, for the test that runs this program as a child.
void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

// The child of the test below: the window as the program runs it, exporting into folder with every read and
// write held from the start. Says "held" once the export is held, "hidden" once the window has gone.
int run_held_export(int argc, char* argv[], const QString& folder) {
    QApplication app(argc, argv);
    set_signals_as_the_program_starts();
    FakeDialogs dialogs;
    StuckIo io;
    io.arm();
    quorbel::Form1 window(dialogs);
    window.set_file_io(io);
    quorbel::SignalBridge bridge;
    quorbel::end_with_window(window, bridge);
    window.show();
    const QString input = folder + QStringLiteral("/a");
    QFile(input).open(QIODevice::WriteOnly);
    emit window.findChild<quorbel::FileList*>(QStringLiteral("lstFiles"))->filesDropped({QFile::encodeName(input)});
    dialogs.save_answers.append(QFile::encodeName(folder + QStringLiteral("/out.dat")));
    window.findChild<QAbstractButton*>(QStringLiteral("cmdExport"))->click();
    QTimer watch;
    bool held = false;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        if (!held && io.stuck)
            say("held");
        held = held || io.stuck;
        if (held && !window.isVisible()) {
            say("hidden");
            watch.stop();
        }
    });
    watch.start(1);
    const int status = QApplication::exec();
    io.release();
    return status;
}

// The program as it runs, its writer held in a call that no signal ends: the first SIGTERM hides the window and
// the program waits for the writer; the second ends the program by the signal, though the writer is still held.
void TestFormStop::second_signal_ends_the_program_while_the_worker_is_held() {
    ScratchDir dir;
    const QString previous_path = dir.filePath(QStringLiteral("out.dat"));
    QFile previous(previous_path);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("the previous data file");
    previous.close();
    int out[2];
    QCOMPARE(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray folder = QFile::encodeName(dir.path());
    char* const args[] = {const_cast<char*>(self.constData()), const_cast<char*>("--held-export"),
                          const_cast<char*>(folder.constData()), nullptr};
    pid_t child = 0;
    QCOMPARE(::posix_spawn(&child, self.constData(), &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const auto reap = qScopeGuard([&] {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(out[0]);
    });
    QFile said;
    QVERIFY(said.open(out[0], QIODevice::ReadOnly));
    QCOMPARE(said.readLine().trimmed(), QByteArray("held"));

    QCOMPARE(::kill(child, SIGTERM), 0);
    QCOMPARE(said.readLine().trimmed(), QByteArray("hidden"));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, WNOHANG), 0); // the program waits for its writer

    QCOMPARE(::kill(child, SIGTERM), 0);
    const auto ended = [&] {
        if (child > 0 && ::waitpid(child, &status, WNOHANG) == child)
            child = 0;
        return child == 0;
    };
    QTRY_VERIFY(ended());
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGTERM);
    QCOMPARE(read_all(previous_path), QByteArray("the previous data file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("out.dat")}));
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

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string_view(argv[1]) == "--held-export")
        return run_held_export(argc, argv, QFile::decodeName(argv[2]));
    QApplication app(argc, argv);
    TestFormStop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_form1_stop.moc"
