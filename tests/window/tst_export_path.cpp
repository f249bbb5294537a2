// SPDX-License-Identifier: MIT
// The save dialog's answer checked when it returns: a path the export would refuse brings a warning with the
// reason and the dialog again, in the same folder with the same name, until the user chooses one it accepts
// or cancels. Also the bytes taken from what a dialog returns.

#include "window/native_path.h"
#include "window_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = FakeDialogs::Kind;

void write_at(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), static_cast<std::size_t>(content.size())) != content.size())
        qFatal("cannot write a test file");
    ::close(fd);
}

qint64 size_at(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 ? status.st_size : -1;
}

// Decoded names: two that read alike still count as two.
QStringList names_in(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Clicks Export and returns once the command has ended: the writer runs on a thread of its own.
void run_export(WindowFixture& f) {
    QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
    f.button("cmdExport")->click();
    if (ended.isEmpty())
        QVERIFY(ended.wait(60'000));
}

class TestExportPath : public QObject {
    Q_OBJECT

private slots:
    void refused_path_opens_the_dialog_again_data();
    void refused_path_opens_the_dialog_again();
    void cancel_after_a_refusal_ends_the_export_silently();
    void save_list_refuses_one_of_the_files_it_names();
    void exact_name_beside_two_alike_is_taken();
    void dialog_path_bytes_data();
    void dialog_path_bytes();
};

void TestExportPath::refused_path_opens_the_dialog_again_data() {
    QTest::addColumn<QString>("refused"); // below the scratch folder, as the dialog shows it
    QTest::addColumn<QString>("reason");  // %1 is the scratch folder
    QTest::addColumn<QString>("offered"); // where the next dialog starts, and with which name
    QTest::newRow("a folder") << QStringLiteral("sub") << QStringLiteral("\"%1/sub\" is a folder.")
                              << QStringLiteral("sub");
    QTest::newRow("missing folder") << QStringLiteral("gone/out.dat")
                                    << QStringLiteral("The folder \"%1/gone\" does not exist.")
                                    << QStringLiteral("out.dat"); // the nearest folder that exists
    // A link to one of the files to pack: the warning names the file it leads to.
    QTest::newRow("one of the files to pack")
        << QStringLiteral("also a")
        << QStringLiteral("\"%1/also a\" is the same file as \"%1/a\", one of the files to pack.")
        << QStringLiteral("also a");
    QTest::newRow("name several files show")
        << QStringLiteral("caf\uFFFD.dat")
        << QStringLiteral("Several files in this folder are shown as \"caf\uFFFD.dat\". Rename one of them to "
                          "choose it.")
        << QStringLiteral("caf\uFFFD.dat");
}

void TestExportPath::refused_path_opens_the_dialog_again() {
    QFETCH(QString, refused);
    QFETCH(QString, reason);
    QFETCH(QString, offered);
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1);
    f.add({a});
    QVERIFY(QFile::link(a, f.dir.filePath(QStringLiteral("also a"))));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
    const QByteArray folder = QFile::encodeName(f.dir.path());
    write_at(folder + "/caf\xE8.dat", "one");
    write_at(folder + "/caf\xE9.dat", "two");
    const QStringList before = names_in(f.dir.path());

    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.dialogs.save_answers = {as_dialog_gives(f.dir.filePath(refused)), QFile::encodeName(out)};
    run_export(f);

    const QList<FakeDialogs::Shown> expected{
        {Kind::open, QDir::currentPath()},
        {Kind::save, QDir::currentPath()},
        {Kind::warn, reason.arg(f.dir.path())},
        {Kind::save, f.dir.filePath(offered)},
        {Kind::inform, QStringLiteral("Export complete, 1 sectors written.")},
    };
    QCOMPARE(f.dialogs.shown, expected);
    QCOMPARE(f.window->last_export_path(), out);
    QCOMPARE(size_at(QFile::encodeName(out)), 1024);
    QStringList after = before + QStringList{QStringLiteral("out.dat")};
    after.sort();
    QCOMPARE(names_in(f.dir.path()), after);
}

void TestExportPath::cancel_after_a_refusal_ends_the_export_silently() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1)});
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
    const QString first = f.dir.filePath(QStringLiteral("first.dat"));
    f.dialogs.save_answers = {QFile::encodeName(first)};
    run_export(f);
    QCOMPARE(f.window->last_export_path(), first);
    const QList<bool> before = f.button_states();
    const QStringList files = names_in(f.dir.path());
    f.dialogs.shown.clear();

    // A folder, then Cancel on the dialog shown again.
    f.dialogs.save_answers = {QFile::encodeName(f.dir.filePath(QStringLiteral("sub")))};
    run_export(f);
    const QList<FakeDialogs::Shown> expected{
        {Kind::save, first},
        {Kind::warn, QStringLiteral("\"%1/sub\" is a folder.").arg(f.dir.path())},
        {Kind::save, f.dir.filePath(QStringLiteral("sub"))},
    };
    QCOMPARE(f.dialogs.shown, expected);
    QCOMPARE(f.window->last_export_path(), first); // only an accepted path changes it
    QVERIFY(!f.window->entry_list().changed());
    QCOMPARE(f.button_states(), before);
    QVERIFY(!f.control("lblProgress")->isVisible());
    QCOMPARE(names_in(f.dir.path()), files);
}

// The list's save dialog refuses to put the list over one of the files it names, and opens again there.
void TestExportPath::save_list_refuses_one_of_the_files_it_names() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), QByteArray("the file to pack"));
    f.add({a});
    f.dialogs.shown.clear();
    const QString list = f.dir.filePath(QStringLiteral("boot.list"));
    f.dialogs.save_list_answers = {QFile::encodeName(a)};
    f.save_list(list);

    const QList<FakeDialogs::Shown> expected{
        {Kind::save_list, QDir::currentPath()},
        {Kind::warn, QStringLiteral("\"%1\" is the same file as \"%1\", one of the files to pack.").arg(a)},
        {Kind::save_list, a},
    };
    QCOMPARE(f.dialogs.shown, expected);
    QCOMPARE(read_all(a), QByteArray("the file to pack"));
    QCOMPARE(f.window->last_list_path(), list);
    QVERIFY(read_all(list).endsWith("a\n"));
}

// A dialog that passes a name on as its bytes chooses one file, even where others read the same as text.
void TestExportPath::exact_name_beside_two_alike_is_taken() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1)});
    const QByteArray folder = QFile::encodeName(f.dir.path());
    write_at(folder + "/caf\xE8.dat", "one");
    write_at(folder + "/caf\xE9.dat", "two");
    f.dialogs.save_answers = {folder + "/caf\xE7.dat"};
    run_export(f);
    QVERIFY(f.dialogs.texts(Kind::warn).isEmpty());
    QCOMPARE(f.dialogs.texts(Kind::inform), QStringList{QStringLiteral("Export complete, 1 sectors written.")});
    QCOMPARE(size_at(folder + "/caf\xE7.dat"), 1024);
    QCOMPARE(size_at(folder + "/caf\xE8.dat"), 3);
    QCOMPARE(size_at(folder + "/caf\xE9.dat"), 3);
}

void TestExportPath::dialog_path_bytes_data() {
    QTest::addColumn<QByteArray>("url");      // its path below the scratch folder, percent-encoded
    QTest::addColumn<QByteArray>("expected"); // below the scratch folder
    // The names in the scratch folder: one\xFF, two\xE8 and two\xE9.
    QTest::newRow("bytes passed on") << QByteArray("new%FE.dat") << QByteArray("new\xFE.dat");
    QTest::newRow("plain UTF-8") << QByteArray("caf%C3%A9.dat") << QByteArray("caf\xC3\xA9.dat");
    QTest::newRow("shown with a replacement, one reads so") << QByteArray("one%EF%BF%BD") << QByteArray("one\xFF");
    QTest::newRow("shown with a replacement, two read so")
        << QByteArray("two%EF%BF%BD") << QByteArray("two\xEF\xBF\xBD");
    QTest::newRow("shown with a replacement, none reads so")
        << QByteArray("new%EF%BF%BD") << QByteArray("new\xEF\xBF\xBD");
}

void TestExportPath::dialog_path_bytes() {
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, expected);
    WindowFixture f;
    const QByteArray folder = QFile::encodeName(f.dir.path());
    for (const QByteArray& name : {QByteArray("one\xFF"), QByteArray("two\xE8"), QByteArray("two\xE9")})
        write_at(folder + '/' + name, "x");
    const QUrl chosen = QUrl::fromEncoded("file://" + folder.toPercentEncoding("/") + '/' + url);
    QVERIFY(chosen.isValid());
    QCOMPARE(quorbel::dialog_path_bytes(chosen), folder + '/' + expected);
    QCOMPARE(quorbel::shown_alike_by_several(folder + '/' + expected),
             QByteArray(QTest::currentDataTag()).endsWith("two read so"));
}

QTEST_MAIN(TestExportPath)
#include "tst_export_path.moc"
