// SPDX-License-Identifier: MIT
// Qt's own file dialogs (the ones shown where the platform has none), driven as a user would: what the export
// refuses when they return, where they start, what they pre-fill, the one replace question, and that they
// leave nothing behind for the next run.

#include "scratch_dir.h"
#include "window/file_list.h"
#include "window/form1.h"
#include "window/name_icon_provider.h"
#include "window/no_saved_settings.h"
#include "window/qt_dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <linux/fs.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real dialogs, with each file dialog handed to a script instead of waiting for a user, and every
// message recorded instead of shown.
class DrivenDialogs final : public quorbel::QtDialogs {
public:
    using Script = std::function<void(QFileDialog&)>;
    QList<Script> scripts;
    QStringList messages;

    void warn(QWidget*, const QString& text) override { messages.append(text); }
    void inform(QWidget*, const QString& text) override { messages.append(text); }
    bool ask_yes_no(QWidget*, const QString& text) override {
        messages.append(text);
        return false;
    }
    void report_failure(QWidget*, const QString& text) override { messages.append(text); }

protected:
    int run(QFileDialog& dialog) override {
        dialog.show();
        if (!scripts.isEmpty())
            scripts.takeFirst()(dialog);
        if (dialog.isVisible())
            dialog.reject(); // a script that leaves the dialog open cancels it
        return dialog.result();
    }
    bool confirm_replace(QWidget*, const QString& name) override {
        replace_questions.append(name);
        return !replace_answers.isEmpty() && replace_answers.takeFirst();
    }

public:
    QList<bool> replace_answers; // for the replace question; No once they run out
    QStringList replace_questions;
};

// What a user types into the file name field, then Enter.
void type_and_confirm(QFileDialog& dialog, const QString& text) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit != nullptr);
    edit->setText(text);
    static_cast<QDialog&>(dialog).accept(); // what Enter does
}

// Makes a file unwritable for the user running the test: without write permission, or immutable for root.
bool seal(const QString& path) {
    if (::geteuid() != 0)
        return QFile::setPermissions(path, QFileDevice::ReadOwner);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    int flags = 0;
    const bool sealed = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return sealed;
}

void unseal(const QString& path) {
    if (::geteuid() != 0) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0)
        ::close(fd);
}

struct Fixture {
    DrivenDialogs dialogs;
    std::unique_ptr<quorbel::Form1> window = std::make_unique<quorbel::Form1>(dialogs);
    ScratchDir dir;

    QString file(const QString& name) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("data") != 4)
            qFatal("cannot write a test file");
        return path;
    }
    // As if the file were dropped onto the list.
    void add(const QString& path) {
        emit window->findChild<quorbel::FileList*>(QStringLiteral("lstFiles"))->filesDropped({QFile::encodeName(path)});
    }
    // A click on Export returns once the export it started has ended.
    void click(const char* name) {
        QSignalSpy ended(window.get(), &quorbel::Form1::exportEnded);
        window->findChild<QPushButton*>(QString::fromLatin1(name))->click();
        if (qstrcmp(name, "cmdExport") == 0 && ended.isEmpty())
            QVERIFY(ended.wait(60'000));
    }
};

// Writes a file whose name is the given bytes, not necessarily UTF-8, in folder; returns its path as bytes.
QByteArray write_named(const QString& folder, const QByteArray& name, const QByteArray& content) {
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), static_cast<std::size_t>(content.size())) != content.size())
        qFatal("cannot write a test file");
    ::close(fd);
    return path;
}

QByteArray read_named(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

QStringList files_below(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT

public:
    explicit TestQtDialogs(const QString& config_home)
        : m_config_home(config_home) {}

private slots:
    void save_dialog_refuses_what_the_export_would_data();
    void save_dialog_refuses_what_the_export_would();
    void prefilled_path_stays_absolute();
    void cancelled_open_dialog_leaves_the_next_folders_alone();
    void no_settings_file_is_written();
    void save_dialog_asks_once_before_replacing_data();
    void save_dialog_asks_once_before_replacing();
    void filter_reads_all_files();
    void save_dialog_refuses_a_name_that_several_files_show();
    void each_dialog_is_titled_by_its_purpose();
    void open_dialog_adds_a_name_that_is_not_utf8();
    void list_dialogs_choose_one_file_and_refuse_as_the_export_does();
    void file_dialogs_list_a_folder_without_opening_its_files();
    void message_opens_once_the_key_is_up();

private:
    QString m_config_home;
};

void TestQtDialogs::save_dialog_refuses_what_the_export_would_data() {
    QTest::addColumn<QString>("name");    // below the scratch folder
    QTest::addColumn<QString>("sealed");  // below the scratch folder: made unwritable for the user (empty: none)
    QTest::addColumn<QString>("refusal"); // %1 is the scratch folder
    QTest::addColumn<QString>("offered"); // the next dialog's folder and name, below the scratch folder
    QTest::addColumn<int>("questions");   // replace questions asked
    QTest::newRow("missing folder") << QStringLiteral("nonexist/out.dat") << QString()
                                    << QStringLiteral("The folder \"%1/nonexist\" does not exist.")
                                    << QStringLiteral("out.dat") << 0;
    QTest::newRow("read-only file") << QStringLiteral("locked.dat") << QStringLiteral("locked.dat")
                                    << QStringLiteral("You may not write to \"%1/locked.dat\".")
                                    << QStringLiteral("locked.dat") << 1;
    QTest::newRow("folder that takes no new file")
        << QStringLiteral("shut/out.dat") << QStringLiteral("shut")
        << QStringLiteral("You may not create a file in the folder \"%1/shut\".") << QStringLiteral("shut/out.dat")
        << 0;
    // Not a file to replace, so no question either.
    QTest::newRow("folder whose name is not UTF-8")
        << QStringLiteral("sub\uFFFD") << QString() << QStringLiteral("\"%1/sub\\377\" is a folder.")
        << QStringLiteral("sub\uFFFD") << 0;
}

// Qt's own dialog closes on such a path as the desktop's does; the window then says why and opens it again.
void TestQtDialogs::save_dialog_refuses_what_the_export_would() {
    QFETCH(QString, name);
    QFETCH(QString, sealed);
    QFETCH(QString, refusal);
    QFETCH(QString, offered);
    QFETCH(int, questions);
    Fixture f;
    f.add(f.file(QStringLiteral("a")));
    const QString path = f.dir.filePath(name);
    f.file(QStringLiteral("locked.dat"));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("shut")));
    QCOMPARE(::mkdir((QFile::encodeName(f.dir.path()) + "/sub\xFF").constData(), 0700), 0);
    if (!sealed.isEmpty() && !seal(f.dir.filePath(sealed)))
        QSKIP("this system lets no test make a file or folder unwritable");
    f.dialogs.replace_answers.append(true);
    f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, path); });
    QString folder;
    QStringList again;
    f.dialogs.scripts.append([&](QFileDialog& dialog) { // looks, then cancels
        folder = dialog.directory().absolutePath();
        again = dialog.selectedFiles();
    });
    std::atomic<int> reports = 0;
    f.window->set_report_hook([&](const quorbel::ProgressSnapshot&) { ++reports; });
    f.click("cmdExport");
    if (!sealed.isEmpty())
        unseal(f.dir.filePath(sealed));

    QCOMPARE(f.dialogs.messages, QStringList{refusal.arg(f.dir.path())});
    QCOMPARE(f.dialogs.replace_questions.size(), questions);
    QCOMPARE(folder, QFileInfo(f.dir.filePath(offered)).absolutePath());
    QCOMPARE(again, QStringList{f.dir.filePath(offered)});
    // No export started: no report, no other message, no last export path, nothing new on the disk.
    QCOMPARE(reports, 0);
    QVERIFY(f.window->last_export_path().isEmpty());
    QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("nonexist"))));
    QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("shut/out.dat"))));
}

void TestQtDialogs::prefilled_path_stays_absolute() {
    Fixture f;
    f.add(f.file(QStringLiteral("a")));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
    const QString out = f.dir.filePath(QStringLiteral("sub/out.dat"));
    f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, out); });
    f.click("cmdExport");
    QCOMPARE(f.window->last_export_path(), out);

    // The folder is there: the dialog opens in it with the name filled in.
    QString folder;
    QStringList offered;
    const DrivenDialogs::Script look = [&](QFileDialog& dialog) {
        folder = dialog.directory().absolutePath();
        offered = dialog.selectedFiles();
    };
    f.dialogs.scripts.append(look);
    f.click("cmdExport");
    QCOMPARE(folder, f.dir.filePath(QStringLiteral("sub")));
    QCOMPARE(offered, QStringList{out});

    // The folder has gone: the nearest folder above it that exists, with the same name, still absolute.
    QVERIFY(QDir(f.dir.filePath(QStringLiteral("sub"))).removeRecursively());
    f.dialogs.scripts.append(look);
    f.click("cmdExport");
    QCOMPARE(folder, f.dir.path());
    QCOMPARE(offered, QStringList{f.dir.filePath(QStringLiteral("out.dat"))});
    QVERIFY(QDir::isAbsolutePath(offered.value(0)));
    QCOMPARE(f.window->last_export_path(), out); // cancelled: unchanged
}

void TestQtDialogs::cancelled_open_dialog_leaves_the_next_folders_alone() {
    Fixture f;
    ScratchDir elsewhere;
    QStringList folders;
    // The user browses to another folder and cancels.
    f.dialogs.scripts.append([&](QFileDialog& dialog) {
        folders.append(dialog.directory().absolutePath());
        dialog.setDirectory(elsewhere.path());
        dialog.reject();
    });
    const DrivenDialogs::Script look = [&](QFileDialog& dialog) { folders.append(dialog.directory().absolutePath()); };
    f.dialogs.scripts.append(look);
    f.click("cmdAdd");
    f.click("cmdAdd");
    // Neither the next open dialog nor a save dialog starts where the cancelled one was left.
    f.add(f.file(QStringLiteral("a")));
    f.dialogs.scripts.append(look);
    f.click("cmdExport");
    const QString working = QDir::currentPath();
    QCOMPARE(folders, (QStringList{working, working, working}));
    QVERIFY(f.window->start_pattern().isEmpty());
}

void TestQtDialogs::no_settings_file_is_written() {
    {
        Fixture f;
        const QString a = f.file(QStringLiteral("a"));
        f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, a); });
        f.click("cmdAdd");
        QCOMPARE(f.window->entry_list().count(), 1);
        const QString out = f.dir.filePath(QStringLiteral("out.dat"));
        f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, out); });
        f.click("cmdExport");
        QCOMPARE(f.window->last_export_path(), out);
        f.click("cmdAdd"); // and one cancelled
    }
    QCOMPARE(files_below(m_config_home), QStringList());
}

void TestQtDialogs::save_dialog_asks_once_before_replacing_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.dat");
    // Qt looks for the file under the text it shows, finds nothing there, and would not ask.
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9.dat");
}

// Asked once, in the program's own words and title: Qt's own question (which a test could not answer) never
// comes after it.
void TestQtDialogs::save_dialog_asks_once_before_replacing() {
    QFETCH(QByteArray, name);
    Fixture f;
    f.add(f.file(QStringLiteral("a")));
    const QByteArray out = write_named(f.dir.path(), name, "precious");
    const QString shown = QFile::decodeName(out);

    bool stayed_open = false;
    f.dialogs.scripts.append([&](QFileDialog& dialog) {
        type_and_confirm(dialog, shown);
        stayed_open = dialog.isVisible() && dialog.result() != QDialog::Accepted;
    });
    f.click("cmdExport"); // answered No
    QVERIFY(stayed_open);
    QCOMPARE(f.dialogs.replace_questions, QStringList{QFileInfo(shown).fileName()});
    QCOMPARE(read_named(out), QByteArray("precious"));

    f.dialogs.replace_answers.append(true);
    f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, shown); });
    f.click("cmdExport"); // answered Yes: the very file is replaced
    QCOMPARE(f.dialogs.replace_questions.size(), 2);
    QCOMPARE(read_named(out).size(), 1024); // the table sector and one sector of "data"
    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Export complete, 1 sectors written.")});
}

// Two names that read the same: neither is the one the user chose, and no third file may be made.
void TestQtDialogs::save_dialog_refuses_a_name_that_several_files_show() {
    Fixture f;
    f.add(f.file(QStringLiteral("a")));
    write_named(f.dir.path(), "caf\xE8.dat", "one");
    write_named(f.dir.path(), "caf\xE9.dat", "two");
    const QString shown = f.dir.filePath(QStringLiteral("caf\uFFFD.dat"));
    f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, shown); });
    QStringList again;
    f.dialogs.scripts.append([&](QFileDialog& dialog) { again = dialog.selectedFiles(); });
    f.click("cmdExport");
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("Several files in this folder are shown as \"caf\uFFFD.dat\". Rename one of "
                                        "them to choose it.")});
    QVERIFY(f.dialogs.replace_questions.isEmpty());
    QCOMPARE(again, QStringList{shown});
    const auto names = std::distance(std::filesystem::directory_iterator(QFile::encodeName(f.dir.path()).toStdString()),
                                     std::filesystem::directory_iterator());
    QCOMPARE(names, 3); // a and the two, nothing new
}

// The one filter by its name alone, in both dialogs.
void TestQtDialogs::filter_reads_all_files() {
    Fixture f;
    f.add(f.file(QStringLiteral("a")));
    QList<QStringList> shown;
    const DrivenDialogs::Script look = [&](QFileDialog& dialog) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        QStringList items;
        for (int i = 0; i < types->count(); ++i)
            items.append(types->itemText(i));
        shown.append(items);
    };
    f.dialogs.scripts = {look, look};
    f.click("cmdAdd");
    f.click("cmdExport");
    QCOMPARE(shown, (QList<QStringList>{{QStringLiteral("All files")}, {QStringLiteral("All files")}}));
}

// Each dialog says what it is for, so that they are told apart by ear and, under a desktop's theme whose
// dialogs are untitled by themselves, by eye: Add and Export keep the titles of Qt's own dialogs.
void TestQtDialogs::each_dialog_is_titled_by_its_purpose() {
    Fixture f;
    f.add(f.file(QStringLiteral("a")));
    QStringList titles;
    const DrivenDialogs::Script look = [&](QFileDialog& dialog) { titles.append(dialog.windowTitle()); };
    f.dialogs.scripts = {look, look, look, look, look};
    f.click("cmdAdd");
    f.click("cmdExport");
    for (const char* command : {"mnuSaveList", "mnuOpenList", "mnuCheck"}) {
        QSignalSpy ended(f.window.get(), &quorbel::Form1::listWorkEnded);
        f.window->findChild<QAction*>(QString::fromLatin1(command))->trigger();
        QCOMPARE(ended.size(), 1); // cancelled in the dialog
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("Open"), QStringLiteral("Save As"), QStringLiteral("Save list as"),
                                  QStringLiteral("Open list"), QStringLiteral("Check a data file")}));
}

void TestQtDialogs::open_dialog_adds_a_name_that_is_not_utf8() {
    Fixture f;
    const QByteArray path = write_named(f.dir.path(), "bad\xFF\xFE.bin", "data");
    f.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, QFile::decodeName(path)); });
    f.click("cmdAdd");
    QCOMPARE(f.window->entry_list().count(), 1);
    QCOMPARE(QByteArray::fromStdString(f.window->entry_list().path(1)), path);
}

void TestQtDialogs::list_dialogs_choose_one_file_and_refuse_as_the_export_does() {
    Fixture f;
    const QString a = f.file(QStringLiteral("a"));
    f.add(a);
    const QString list = f.dir.filePath(QStringLiteral("boot.list"));
    QFile listed(list);
    QVERIFY(listed.open(QIODevice::WriteOnly));
    listed.write("# one file\na\n");
    listed.close();
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    f.dialogs.scripts.append([&](QFileDialog& dialog) {
        mode = dialog.fileMode();
        type_and_confirm(dialog, list);
    });
    QSignalSpy opened(f.window.get(), &quorbel::Form1::listWorkEnded);
    f.window->findChild<QAction*>(QStringLiteral("mnuOpenList"))->trigger();
    if (opened.isEmpty())
        QVERIFY(opened.wait(60'000));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(f.window->entry_list().paths(), (std::vector<std::string>{a.toStdString(), a.toStdString()}));

    QCOMPARE(f.window->last_list_path(), list);

    // The list's save dialog refuses what the export's refuses: the warning why, then the dialog again in the
    // same folder with the same name.
    Fixture g;
    g.add(a);
    const QString nowhere = g.dir.filePath(QStringLiteral("nonexist/boot.list"));
    g.dialogs.scripts.append([&](QFileDialog& dialog) { type_and_confirm(dialog, nowhere); });
    QStringList again;
    g.dialogs.scripts.append([&](QFileDialog& dialog) { again = dialog.selectedFiles(); });
    g.window->findChild<QAction*>(QStringLiteral("mnuSaveList"))->trigger();
    QCOMPARE(g.dialogs.messages, QStringList{QStringLiteral("The folder \"") + g.dir.path() +
                                             QStringLiteral("/nonexist\" does not exist.")});
    QCOMPARE(again, QStringList{g.dir.filePath(QStringLiteral("boot.list"))}); // the nearest folder that exists
    QVERIFY(g.window->last_list_path().isEmpty());
}

// Every file dialog lists its folder, types and icons included, without opening a file in it: they come from the
// names alone. In the folder: a file whose content is a PNG image, one the user may not read (whose content is a
// PDF), and a pipe that would hold any open of it; no name says what is in it.
void TestQtDialogs::file_dialogs_list_a_folder_without_opening_its_files() {
    ScratchDir dir;
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QFile picture(dir.filePath(QStringLiteral("picture")));
    QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(png) == png.size());
    picture.close();
    QFile secret(dir.filePath(QStringLiteral("secret")));
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("%PDF-1.4\n") == 9);
    secret.close();
    QVERIFY(secret.setPermissions({}));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN | IN_ACCESS) >= 0);

    DrivenDialogs dialogs;
    QList<QMap<QString, QString>> listed; // per dialog: the type column of each entry
    const auto look = [&](QFileDialog& dialog) {
        QVERIFY(dynamic_cast<const quorbel::NameIconProvider*>(dialog.iconProvider()) != nullptr);
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        const QModelIndex folder = model->index(dir.path());
        QTRY_COMPARE(model->rowCount(folder), 2); // a pipe is no entry Qt's dialog lists
        QMap<QString, QString> types;
        for (int row = 0; row < model->rowCount(folder); ++row) {
            const QModelIndex entry = model->index(row, 0, folder);
            QVERIFY(!model->data(entry, Qt::DecorationRole).isNull());
            types.insert(model->fileName(entry), model->data(model->index(row, 2, folder)).toString());
        }
        listed.append(types);
    };
    dialogs.scripts = {look, look, look, look};
    dialogs.open_files(nullptr, dir.path());
    dialogs.save_file(nullptr, dir.path(), QStringLiteral("out.dat"));
    dialogs.open_file(nullptr, dir.path(), QStringLiteral("Open list"));
    dialogs.save_list(nullptr, dir.path(), QStringLiteral("boot.list"));

    // Each dialog typed both files by their names: what a name without an extension says, not what is in them.
    const QMimeDatabase types;
    const QString by_name = types.mimeTypeForFile(QStringLiteral("picture"), QMimeDatabase::MatchExtension).comment();
    QVERIFY(by_name != types.mimeTypeForName(QStringLiteral("image/png")).comment());
    const QMap<QString, QString> expected{{QStringLiteral("picture"), by_name}, {QStringLiteral("secret"), by_name}};
    const QList<QMap<QString, QString>> in_every_dialog(4, expected);
    QCOMPARE(listed, in_every_dialog);
    // Nothing in the folder was opened: the system tells of every open of an entry, by its name.
    char events[4096];
    QStringList opened;
    for (ssize_t got = 0; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0)
                opened.append(QFile::decodeName(event->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    QCOMPARE(opened, QStringList());
}

// Return is still down when the answer is ready (a quick check): the message opens only at its release, so a
// screen reader that takes in the release has not yet made the message its window.
void TestQtDialogs::message_opens_once_the_key_is_up() {
    quorbel::QtDialogs dialogs;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyPress(&window, Qt::Key_Return);
    bool released = false;
    bool opened_while_down = false;
    bool opened = false;
    QTimer::singleShot(0, &window, [&] {
        opened_while_down = QApplication::activeModalWidget() != nullptr;
        released = true;
        QTest::keyRelease(&window, Qt::Key_Return);
    });
    QTimer closer;
    closer.setInterval(1);
    connect(&closer, &QTimer::timeout, &window, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            opened = released;
            box->accept();
        }
    });
    closer.start();
    dialogs.inform(&window, QStringLiteral("done"));
    QVERIFY(!opened_while_down);
    QVERIFY(opened);
}

int main(int argc, char** argv) {
    // The user's configuration folder for this run: the test looks into it at the end.
    ScratchDir config_home;
    if (!config_home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_home.path()));
    QApplication app(argc, argv);
    // As the program's main does, before the first dialog.
    quorbel::disable_saved_settings();
    TestQtDialogs test(config_home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qt_dialogs.moc"
