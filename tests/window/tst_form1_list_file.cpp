// SPDX-License-Identifier: MIT
// The list's context menu: the list saved as a list file and opened from one, and a data file checked
// against the list; with the command line building from the saved list.

#include "byte_paths.h"
#include "datafile/file_io.h"
#include "datafile/name_list.h"
#include "window_fixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drops files named by their bytes, as a file manager sends them.
bool drop_bytes(WindowFixture& f, const QList<QByteArray>& paths) {
    QByteArray uris;
    for (const QByteArray& path : paths)
        uris += "file://" + path.toPercentEncoding("/") + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uris);
    return f.drop(data);
}

// Reads that wait, on the worker, until the test lets them go on: a file on a card that takes its time.
class HeldReads final : public quorbel::FileIo {
public:
    ssize_t read(int fd, void* buffer, std::size_t length) override {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.wait(lock, [this] { return m_released; });
        lock.unlock();
        return FileIo::read(fd, buffer, length);
    }
    bool waiting() {
        const std::scoped_lock lock(m_mutex);
        return m_waiting;
    }
    void release() {
        const std::scoped_lock lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_released = false;
};

// Reads that a signal cuts short: every other one fails with EINTR before it takes a byte, and the others take
// at most three bytes.
class InterruptedReads final : public quorbel::FileIo {
public:
    ssize_t read(int fd, void* buffer, std::size_t length) override {
        if (m_calls++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return FileIo::read(fd, buffer, std::min<std::size_t>(length, 3));
    }

private:
    std::atomic<int> m_calls = 0;
};

std::vector<std::string> strings(const QList<QByteArray>& paths) {
    std::vector<std::string> out;
    for (const QByteArray& path : paths)
        out.push_back(path.toStdString());
    return out;
}

QAction* command(WindowFixture& f, const char* name) {
    return f.window->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

class TestFormListFile : public QObject {
    Q_OBJECT

private slots:
    void menu_shows_the_commands_with_their_shortcuts();
    void menu_opens_by_mouse_and_keyboard_data();
    void menu_opens_by_mouse_and_keyboard();
    void shortcuts_run_the_commands();
    void saved_list_names_files_relative_to_its_folder_or_in_full();
    void save_refuses_a_path_with_a_line_end();
    void save_failure_keeps_the_previous_list();
    void close_stops_a_save_stuck_in_a_pipe();
    void opened_list_lands_after_the_current_entry();
    void opened_list_names_missing_files_in_one_message();
    void opened_list_says_what_is_at_the_names_not_added_data();
    void opened_list_says_what_is_at_the_names_not_added();
    void opened_list_of_many_long_names_keeps_its_warning_to_the_screen();
    void opened_list_that_does_not_fit_gets_the_capacity_warning();
    void refused_list_leaves_the_list_unchanged_data();
    void refused_list_leaves_the_list_unchanged();
    void slow_list_read_leaves_the_window_going();
    void interrupted_list_reads_go_on_to_the_whole_list();
    void close_during_a_list_read_adds_nothing();
};

void TestFormListFile::menu_shows_the_commands_with_their_shortcuts() {
    WindowFixture f;
    auto* menu = f.window->findChild<QMenu*>(QStringLiteral("mnuList"));
    QVERIFY(menu != nullptr);
    QStringList shown;
    for (const QAction* action : menu->actions())
        shown.append(action->text() + QLatin1Char('\t') + action->shortcut().toString(QKeySequence::PortableText) +
                     (action->isShortcutVisibleInContextMenu() ? QString() : QStringLiteral(" (hidden)")));
    QCOMPARE(shown, (QStringList{QStringLiteral("Save list as…\tCtrl+S"), QStringLiteral("Open list…\tCtrl+O"),
                                 QStringLiteral("Check a data file…\tCtrl+K")}));
    // An empty list has nothing to save or check.
    QCOMPARE(command(f, "mnuSaveList")->isEnabled(), false);
    QCOMPARE(command(f, "mnuCheck")->isEnabled(), false);
    QCOMPARE(command(f, "mnuOpenList")->isEnabled(), true);
    f.add({f.file(QStringLiteral("a"), 3)});
    QCOMPARE(command(f, "mnuSaveList")->isEnabled(), true);
    QCOMPARE(command(f, "mnuCheck")->isEnabled(), true);
}

void TestFormListFile::menu_opens_by_mouse_and_keyboard_data() {
    QTest::addColumn<int>("how"); // 0 right click, 1 Menu key, 2 Shift+F10
    QTest::newRow("right click") << 0;
    QTest::newRow("Menu key") << 1;
    QTest::newRow("Shift+F10") << 2;
}

void TestFormListFile::menu_opens_by_mouse_and_keyboard() {
    QFETCH(int, how);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.list()->setFocus();
    auto* menu = f.window->findChild<QMenu*>(QStringLiteral("mnuList"));
    // Through the window system, as the user's mouse and keyboard reach the window.
    QWindow* window = f.window->windowHandle();
    if (how == 0)
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier,
                          f.list()->viewport()->mapTo(f.window.get(), QPoint(20, 20)));
    else if (how == 1) {
        // The window system turns the Menu key into this request for the widget with the focus.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), f.list()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(f.list(), &request);
    } else
        QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    menu->close();
}

void TestFormListFile::shortcuts_run_the_commands() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 3)});
    // Each dialog is cancelled; what matters is that its command ran, wherever the focus is.
    f.button("cmdExit")->setFocus();
    QTest::keySequence(f.window.get(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTest::keySequence(f.window.get(), QKeySequence(QStringLiteral("Ctrl+O")));
    QTest::keySequence(f.window.get(), QKeySequence(QStringLiteral("Ctrl+K")));
    QList<FakeDialogs::Kind> kinds;
    for (const FakeDialogs::Shown& shown : f.dialogs.shown)
        kinds.append(shown.kind);
    QCOMPARE(kinds, (QList<FakeDialogs::Kind>{FakeDialogs::Kind::open, FakeDialogs::Kind::save_list,
                                              FakeDialogs::Kind::open_one, FakeDialogs::Kind::open_one}));
}

void TestFormListFile::saved_list_names_files_relative_to_its_folder_or_in_full() {
    WindowFixture f;
    ScratchDir elsewhere;
    const QByteArray lists = QFile::encodeName(f.dir.path()) + "/my lists";
    QVERIFY(QDir().mkpath(QFile::decodeName(lists + "/sub folder")));
    const QList<QByteArray> files{lists + "/loader.bin",  lists + "/sub folder/font 1.bin",
                                  lists + "/caf\xE9.bin", QFile::encodeName(elsewhere.path()) + "/level.bin",
                                  lists + "/#hash.bin",   QFile::encodeName(f.dir.path()) + "/beside.bin"};
    for (const QByteArray& path : files)
        write_at(path, path);
    QVERIFY(drop_bytes(f, files));
    const QString list = QFile::decodeName(lists + "/boot.list");
    f.save_list(list);

    const QByteArray saved = read_at(lists + "/boot.list");
    QVERIFY2(saved.startsWith("# "), saved.constData());
    QCOMPARE(saved.mid(saved.indexOf('\n') + 1),
             QByteArray("loader.bin\nsub folder/font 1.bin\ncaf\xE9.bin\n" + QFile::encodeName(elsewhere.path()) +
                        "/level.bin\n./#hash.bin\n" + QFile::encodeName(f.dir.path()) + "/beside.bin\n"));
    // The command line reads back exactly the paths of the list.
    const auto read_back = quorbel::read_name_list((lists + "/boot.list").toStdString(), false);
    QVERIFY(read_back.has_value());
    QCOMPARE(*read_back, strings({lists + "/loader.bin", lists + "/sub folder/font 1.bin", lists + "/caf\xE9.bin",
                                  files[3], lists + "/./#hash.bin", files[5]}));

    // Saving is no export: the exit question still asks. The next save starts at the list saved.
    QVERIFY(f.window->entry_list().changed());
    f.save_list(list);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::save_list),
             (QStringList{QDir::currentPath(), QFile::decodeName(lists) + QStringLiteral("/boot.list")}));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::failure), QStringList());
    // The scratch folder removes only names it can read as text.
    ::unlink((lists + "/caf\xE9.bin").constData());
}

void TestFormListFile::save_refuses_a_path_with_a_line_end() {
    WindowFixture f;
    const QString plain = f.file(QStringLiteral("plain"), 3);
    const QString odd = f.file(QStringLiteral("two\nlines"), 4);
    f.add({plain, odd});
    const QString list = f.dir.filePath(QStringLiteral("boot.list"));
    f.save_list(list);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::failure),
             (QStringList{QStringLiteral("Could not write \"") + list + QStringLiteral("\": the name of \"") +
                          f.dir.filePath(QStringLiteral("two\\nlines")) +
                          QStringLiteral("\" holds a line end, which a line of the list cannot hold. The list was "
                                         "not written.")}));
    QVERIFY(!QFile::exists(list));
}

void TestFormListFile::save_failure_keeps_the_previous_list() {
    WindowFixture f;
    const QByteArray previous("# the previous list\nold.bin\n");
    const QString list = f.file(QStringLiteral("boot.list"), previous);
    f.add({f.file(QStringLiteral("a"), 3), f.file(QStringLiteral("two\nlines"), 4)});
    const QStringList files = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
    // A name with a line end fails the save once the dialog has accepted the path.
    f.save_list(list);
    const QStringList failures = f.dialogs.texts(FakeDialogs::Kind::failure);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QStringLiteral("Could not write \"") + list), qPrintable(failures.first()));
    QCOMPARE(read_all(list), previous);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), files);
}

// A list saved into a pipe that nobody reads blocks in its write: a close stops the save there, and the window
// closes once it has stopped.
void TestFormListFile::close_stops_a_save_stuck_in_a_pipe() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Deep names, so that the list holds more than a pipe takes (64 KiB).
    QString deep = f.dir.path();
    for (int level = 0; level < 5; ++level)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(deep));
    QStringList files;
    for (int i = 0; i < 64; ++i)
        files.append(f.file(deep.mid(f.dir.path().size() + 1) + QLatin1Char('/') + QString(200, QLatin1Char('f')) +
                                QString::number(i),
                            1));
    f.add(files);
    const QByteArray pipe = QFile::encodeName(f.dir.filePath(QStringLiteral("pipe")));
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    // Open for reading and writing: the save finds a reader, which never reads.
    const int held = ::open(pipe.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(held >= 0);

    QSignalSpy ended(f.window.get(), &quorbel::Form1::listWorkEnded);
    f.dialogs.save_list_answers.append(pipe);
    command(f, "mnuSaveList")->trigger();
    // The pipe is full: the save waits in its write.
    QTRY_VERIFY_WITH_TIMEOUT(
        ::fcntl(held, F_GETPIPE_SZ) > 0 &&
            [&] {
                int queued = 0;
                return ::ioctl(held, FIONREAD, &queued) == 0 && queued >= ::fcntl(held, F_GETPIPE_SZ);
            }(),
        10'000);
    QVERIFY(!f.window->close());
    QVERIFY(!f.window->isVisible()); // at once
    QVERIFY(ended.wait(10'000));
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    ::close(held);
}

void TestFormListFile::opened_list_lands_after_the_current_entry() {
    WindowFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("lists")));
    const QString first = f.file(QStringLiteral("first"), 1);
    const QString last = f.file(QStringLiteral("last"), 2);
    const QString b = f.file(QStringLiteral("lists/b"), 3);
    const QString c = f.file(QStringLiteral("c"), 4);
    f.add({first, last});
    f.list()->setCurrentItem(f.list()->topLevelItem(0));
    const QString list =
        f.file(QStringLiteral("lists/boot.list"), QByteArray("# two files\n\nb\n" + QFile::encodeName(c) + "\n"));
    f.open_list(list);
    QCOMPARE(f.column(1), (QStringList{first, b, c, last}));
    QCOMPARE(f.list()->currentItem(), f.list()->topLevelItem(2));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn), QStringList());
    QVERIFY(f.window->entry_list().changed());
    // The next list dialog starts where this one was.
    command(f, "mnuOpenList")->trigger();
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::open_one), (QStringList{QDir::currentPath(), QFileInfo(list).path()}));
}

void TestFormListFile::opened_list_names_missing_files_in_one_message() {
    WindowFixture f;
    const QString here = f.file(QStringLiteral("here"), 1);
    const QString list = f.file(QStringLiteral("boot.list"), QByteArray("gone\nhere\nalso gone\n"));
    f.open_list(list);
    QCOMPARE(f.column(1), QStringList{here});
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn),
             (QStringList{QStringLiteral("These files that \"") + list +
                          QStringLiteral("\" names do not exist, and were not added:\n\n") +
                          f.dir.filePath(QStringLiteral("gone")) + QLatin1Char('\n') +
                          f.dir.filePath(QStringLiteral("also gone"))}));
}

void TestFormListFile::opened_list_says_what_is_at_the_names_not_added_data() {
    // Names of the list besides "here", a file that is added; in the warning, %L stands for the list and %D for
    // the folder it names things in.
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QString>("warning");
    const QString others = QStringLiteral("These names in \"%L\" are not regular files, and were not added:\n\n");
    QTest::newRow("a folder") << QByteArray("folder\n") << others + QStringLiteral("\"%D/folder\" is a folder");
    QTest::newRow("a pipe") << QByteArray("pipe\n") << others + QStringLiteral("\"%D/pipe\" is a pipe");
    QTest::newRow("a device") << QByteArray("/dev/null\n") << others + QStringLiteral("\"/dev/null\" is a device");
    QTest::newRow("a link that leads round") << QByteArray("loop\n")
                                             << others + QStringLiteral("\"%D/loop\" could not be looked at: Too "
                                                                        "many levels of symbolic links");
    QTest::newRow("a name the message escapes")
        << QByteArray("tab\tfolder\n") << others + QStringLiteral("\"%D/tab\\tfolder\" is a folder");
    QTest::newRow("missing ones first, then the others")
        << QByteArray("pipe\ngone\nfolder\n")
        << QStringLiteral("These files that \"%L\" names do not exist, and were not added:\n\n%D/gone\n\n") + others +
               QStringLiteral("\"%D/pipe\" is a pipe\n\"%D/folder\" is a folder");
}

void TestFormListFile::opened_list_says_what_is_at_the_names_not_added() {
    QFETCH(QByteArray, names);
    QFETCH(QString, warning);
    WindowFixture f;
    const QString here = f.file(QStringLiteral("here"), 1);
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("tab\tfolder")));
    QCOMPARE(::mkfifo(QFile::encodeName(f.dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QVERIFY(QFile::link(f.dir.filePath(QStringLiteral("loop")), f.dir.filePath(QStringLiteral("loop"))));
    const QString list = f.file(QStringLiteral("boot.list"), "here\n" + names);
    f.open_list(list);
    QCOMPARE(f.column(1), QStringList{here});
    QCOMPARE(
        f.dialogs.texts(FakeDialogs::Kind::warn),
        QStringList{QString(warning).replace(QStringLiteral("%L"), list).replace(QStringLiteral("%D"), f.dir.path())});
}

// 64 missing names of about 4000 bytes, half of them random bytes: the warning names 20, each cut in its middle,
// then says how many more, and its box fits a screen of 1024 x 768.
void TestFormListFile::opened_list_of_many_long_names_keeps_its_warning_to_the_screen() {
    WindowFixture f;
    std::mt19937 random(29);
    QByteArray names;
    for (int k = 0; k < 64; ++k) {
        QByteArray name = "gone-" + QByteArray::number(k);
        while (name.size() < 4000) {
            name += '/';
            for (int i = 0; i < 200; ++i) {
                const char c = k % 2 == 0 ? char('a' + i % 26) : char(random() % 256);
                name += c == '/' || c == '\n' || c == '\0' ? 'x' : c;
            }
        }
        names += name + '\n';
    }
    f.open_list(f.file(QStringLiteral("many.list"), names));
    const QStringList warnings = f.dialogs.texts(FakeDialogs::Kind::warn);
    QCOMPARE(warnings.size(), 1);
    const QString& warning = warnings[0];
    QVERIFY2(warning.endsWith(QStringLiteral("\nand 44 more")), qPrintable(warning.right(200)));
    QCOMPARE(warning.count(QLatin1Char('\n')), 2 + 20);
    // The first name, cut in its middle: its start (the folder) and its end (the last letters of its last part).
    const QString first = warning.section(QLatin1Char('\n'), 2, 2);
    QVERIFY2(first.startsWith(f.dir.path().left(8)) && first.contains(QChar(0x2026)) &&
                 first.endsWith(QStringLiteral("nopqr")),
             qPrintable(first));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quorbel data file creator"), warning);
    const QSize size = box.sizeHint();
    QVERIFY2(size.width() <= 1024 && size.height() <= 768,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    // Shown, the box wraps its text to a width of its own, narrower than the screen: names cut to the screen's
    // width would take several lines each, and the box would grow past the screen it is on.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QSize shown = box.size();
    const QSize screen = box.screen()->availableGeometry().size();
    QVERIFY2(shown.width() <= screen.width() && shown.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2 on a screen of %3 x %4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(screen.width())
                            .arg(screen.height())));
}

void TestFormListFile::opened_list_that_does_not_fit_gets_the_capacity_warning() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add(QStringList(62, a));
    const QString list = f.file(QStringLiteral("boot.list"), QByteArray("a\na\na\nmissing\n"));
    const std::vector<std::string> before = f.window->entry_list().paths();
    f.open_list(list);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::warn),
             QStringList{QStringLiteral("Adding 3 files would cause list to exceed 64 entries.")});
    QCOMPARE(f.window->entry_list().paths(), before);
}

void TestFormListFile::refused_list_leaves_the_list_unchanged_data() {
    QTest::addColumn<QByteArray>("content"); // empty: something other than a file is at the list's name
    QTest::addColumn<mode_t>("made");        // what is at the list's name
    QTest::addColumn<QString>("says");
    QByteArray many;
    for (int k = 0; k < 65; ++k)
        many += "a\n";
    QTest::newRow("65 files") << many << mode_t{S_IFREG}
                              << QStringLiteral("At most 64 files can be packed, and it names more.");
    QTest::newRow("NUL-separated") << QByteArray("a\0a\0", 4) << mode_t{S_IFREG}
                                   << QStringLiteral("so it looks NUL-separated");
    QTest::newRow("a folder") << QByteArray() << mode_t{S_IFDIR} << QStringLiteral("Not a regular file.");
    // Nothing writes to it: a read of it would wait for good.
    QTest::newRow("a named pipe") << QByteArray() << mode_t{S_IFIFO} << QStringLiteral("Not a regular file.");
}

void TestFormListFile::refused_list_leaves_the_list_unchanged() {
    QFETCH(QByteArray, content);
    QFETCH(mode_t, made);
    QFETCH(QString, says);
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add({a});
    const QList<bool> buttons = f.button_states();
    QString list = f.dir.filePath(QStringLiteral("boot.list"));
    if (made == S_IFDIR)
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("boot.list")));
    else if (made == S_IFIFO)
        QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    else
        f.file(QStringLiteral("boot.list"), content);
    f.open_list(list);
    const QStringList failures = f.dialogs.texts(FakeDialogs::Kind::failure);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QStringLiteral("Could not read \"") + list + QStringLiteral("\": ")),
             qPrintable(failures.first()));
    QVERIFY2(failures.first().contains(says), qPrintable(failures.first()));
    QCOMPARE(f.column(1), QStringList{a});
    QCOMPARE(f.button_states(), buttons);
}

// A list on a card that takes its time is read on the worker: the window goes on meanwhile, holding the list
// and its commands as during an export, and adds the files once the read is done.
void TestFormListFile::slow_list_read_leaves_the_window_going() {
    HeldReads io;
    WindowFixture f;
    const auto let_go = qScopeGuard([&io] { io.release(); });
    f.window->set_file_io(io);
    const QString a = f.file(QStringLiteral("a"), 1);
    const QString b = f.file(QStringLiteral("b"), 2);
    f.add({a});
    const QString list = f.file(QStringLiteral("boot.list"), QByteArray("b\n"));
    QSignalSpy ended(f.window.get(), &quorbel::Form1::listWorkEnded);
    f.dialogs.open_one_answers = {QFile::encodeName(list)};
    command(f, "mnuOpenList")->trigger();
    QTRY_VERIFY(io.waiting());
    QCOMPARE(f.button_states(), (QList<bool>(6, false)));
    QList<bool> commands;
    for (const char* name : {"mnuSaveList", "mnuOpenList", "mnuCheck"})
        commands.append(command(f, name)->isEnabled());
    QCOMPARE(commands, (QList<bool>{false, false, false}));
    // A second Open list is refused before its dialog.
    command(f, "mnuOpenList")->trigger();
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::open_one).size(), 1);
    QCOMPARE(f.column(1), QStringList{a});

    io.release();
    QVERIFY(ended.wait(60'000));
    QCOMPARE(f.column(1), (QStringList{a, b}));
    QVERIFY(f.button("cmdAdd")->isEnabled());
    QVERIFY(command(f, "mnuOpenList")->isEnabled());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::failure), QStringList());
}

// A signal that cuts the list's reads short (as the window's own signal handling may) neither ends the read nor
// loses a byte of it: the whole list is added.
void TestFormListFile::interrupted_list_reads_go_on_to_the_whole_list() {
    InterruptedReads io;
    WindowFixture f;
    f.window->set_file_io(io);
    const QString a = f.file(QStringLiteral("a"), 1);
    const QString b = f.file(QStringLiteral("b"), 2);
    const QString c = f.file(QStringLiteral("c"), 3);
    f.open_list(f.file(QStringLiteral("boot.list"), QByteArray("# three files\na\nb\nc\n")));
    QCOMPARE(f.column(1), (QStringList{a, b, c}));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::failure), QStringList());
}

// A close while the list is read hides the window at once, even while the read is held; the window closes once
// the read has returned, without adding or saying anything.
void TestFormListFile::close_during_a_list_read_adds_nothing() {
    HeldReads io;
    WindowFixture f;
    const auto let_go = qScopeGuard([&io] { io.release(); });
    f.window->set_file_io(io);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString a = f.file(QStringLiteral("a"), 1);
    const QString list = f.file(QStringLiteral("boot.list"), QByteArray("a\ngone\n"));
    QSignalSpy ended(f.window.get(), &quorbel::Form1::listWorkEnded);
    QSignalSpy closed(f.window.get(), &quorbel::Form1::closed);
    f.dialogs.open_one_answers = {QFile::encodeName(list)};
    command(f, "mnuOpenList")->trigger();
    QTRY_VERIFY(io.waiting());
    QVERIFY(!f.window->close());
    QVERIFY(!f.window->isVisible());
    QVERIFY(ended.isEmpty());
    QVERIFY(closed.isEmpty());
    io.release();
    QVERIFY(ended.wait(60'000));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.window->entry_list().count(), 0);
    QCOMPARE(f.dialogs.shown.last().kind, FakeDialogs::Kind::open_one);
}

QTEST_MAIN(TestFormListFile)
#include "tst_form1_list_file.moc"
