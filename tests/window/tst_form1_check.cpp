// SPDX-License-Identifier: MIT
// Check a data file…, against the command line's verify on the same data files, and the round trip: a list
// saved in the window, built by the command line and checked by the window.

#include "window_fixture.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <utility>

namespace {

// What a damage does: to the data file, to an input, or to the list.
enum class Damage { none, data_byte, fill_byte, input_grown, file_added, table_count, vacant, truncated, text, folder };

void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

// Runs the command-line program and returns its exit status.
int run_cli(const QStringList& arguments, QString* out = nullptr) {
    QProcess process;
    process.start(QStringLiteral(QUORBEL_CLI_PROGRAM), arguments);
    if (!process.waitForFinished(60'000))
        return -1;
    if (out != nullptr)
        *out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestFormCheck : public QObject {
    Q_OBJECT

private slots:
    void check_of_the_export_matches_and_changes_nothing();
    void check_agrees_with_verify_data();
    void check_agrees_with_verify();
    void many_differences_are_cut_after_twenty_lines();
    void during_a_check_the_list_is_held_and_a_close_stops_it();
    void during_an_export_the_menu_commands_do_nothing();
    void saved_list_builds_the_export_byte_for_byte();
};

void TestFormCheck::check_of_the_export_matches_and_changes_nothing() {
    WindowFixture f;
    const QString a = f.file(QStringLiteral("a"), 1000);
    const QString b = f.file(QStringLiteral("b"), 512);
    f.add({a, b});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(out);
    QVERIFY(!f.window->entry_list().changed());

    QStringList labels;
    f.window->set_report_hook([&labels](const quorbel::ProgressSnapshot& shot) { labels.append(shot.label); });
    const QByteArray before = read_all(out);
    f.check(out);
    QCOMPARE(labels, (QStringList{QStringLiteral("1/2"), QStringLiteral("2/2")}));
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).last(),
             QLatin1Char('"') + out + QStringLiteral("\" matches the list: 2 files, 3 sectors."));
    QVERIFY(!f.window->entry_list().changed());
    QCOMPARE(read_all(out), before);
    QCOMPARE(f.column(1), (QStringList{a, b}));
    QCOMPARE(f.button_states(), (QList<bool>{true, true, true, true, true, true}));
    QVERIFY(!f.control("prgProgress")->isVisible());
    // The next check starts in the folder of the last one; a check after an edit keeps the flag set.
    f.button("cmdUp")->click();
    QVERIFY(f.window->entry_list().changed());
    f.check(out);
    QVERIFY(f.window->entry_list().changed());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::open_one), (QStringList{f.dir.path(), f.dir.path()}));
}

void TestFormCheck::check_agrees_with_verify_data() {
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<FakeDialogs::Kind>("answer");
    QTest::addColumn<QString>("says"); // IN1, IN3 and OUT stand for the paths
    QTest::addColumn<int>("verify_status");
    QTest::newRow("unchanged") << Damage::none << FakeDialogs::Kind::inform
                               << QStringLiteral("\"OUT\" matches the list: 2 files, 3 sectors.") << 0;
    QTest::newRow("a data byte") << Damage::data_byte << FakeDialogs::Kind::warn
                                 << QStringLiteral("\"OUT\" does not match the list:\n\nslot 1 (\"IN1\") differs from "
                                                   "the file at byte 10 (offset 522 in the data file): 0x79, not 0x78")
                                 << 1;
    QTest::newRow("a fill byte") << Damage::fill_byte << FakeDialogs::Kind::warn
                                 << QStringLiteral("slot 1 (\"IN1\") its fill differs at byte 1000") << 1;
    QTest::newRow("a file that grew") << Damage::input_grown << FakeDialogs::Kind::warn
                                      << QStringLiteral("slot 1 (\"IN1\") holds 2 sectors, the file of 1100 bytes "
                                                        "needs 3")
                                      << 1;
    QTest::newRow("a file more in the list")
        << Damage::file_added << FakeDialogs::Kind::warn << QStringLiteral("slot 3 (\"IN3\") is vacant") << 1;
    // A file that is no data file: the one line that says why, in the words of the command line.
    QTest::newRow("a count in the table")
        << Damage::table_count << FakeDialogs::Kind::warn
        << QStringLiteral("\"OUT\" is not a data file: it is 2048 bytes long, shorter than the 4096 bytes its table "
                          "describes (512 x (1 + 7 data sectors)).")
        << 1;
    QTest::newRow("a vacant slot before one in use")
        << Damage::vacant << FakeDialogs::Kind::warn
        << QStringLiteral("\"OUT\" is not a data file: slot 2 is in use after vacant slot 1.") << 1;
    QTest::newRow("a sector cut off")
        << Damage::truncated << FakeDialogs::Kind::warn
        << QStringLiteral("\"OUT\" is not a data file: it is 1536 bytes long, shorter than the 2048 bytes its table "
                          "describes (512 x (1 + 3 data sectors)).")
        << 1;
    QTest::newRow("a text") << Damage::text << FakeDialogs::Kind::warn
                            << QStringLiteral("\"OUT\" is not a data file: it is 1492 bytes long, not a whole number "
                                              "of 512-byte sectors.")
                            << 1;
    QTest::newRow("a folder") << Damage::folder << FakeDialogs::Kind::failure
                              << QStringLiteral("Could not read \"OUT\": Is a directory.") << 2;
}

void TestFormCheck::check_agrees_with_verify() {
    QFETCH(Damage, damage);
    QFETCH(FakeDialogs::Kind, answer);
    QFETCH(QString, says);
    QFETCH(int, verify_status);
    WindowFixture f;
    const QString in1 = f.file(QStringLiteral("in1"), 1000);
    const QString in2 = f.file(QStringLiteral("in2"), 512);
    f.add({in1, in2});
    QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(out);
    QByteArray bytes = read_all(out);
    const QString in3 = f.file(QStringLiteral("in3"), 5);
    if (damage == Damage::data_byte)
        bytes[512 + 10] = 'y';
    if (damage == Damage::fill_byte)
        bytes[512 + 1000] = 0;
    if (damage == Damage::table_count)
        bytes[8 + 4] = 5;
    if (damage == Damage::vacant)
        bytes.replace(0, 8, QByteArray(8, '\0'));
    if (damage == Damage::truncated)
        bytes.chop(512);
    if (damage == Damage::text)
        bytes = QByteArray(1492, 'x');
    write_all(out, bytes);
    if (damage == Damage::input_grown)
        f.file(QStringLiteral("in1"), 1100);
    if (damage == Damage::file_added)
        f.add({in3});
    if (damage == Damage::folder) {
        out = f.dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder")));
    }

    f.check(out);
    const FakeDialogs::Shown told = f.dialogs.shown.last();
    QCOMPARE(told.kind, answer);
    says.replace(QStringLiteral("OUT"), out).replace(QStringLiteral("IN1"), in1).replace(QStringLiteral("IN3"), in3);
    QVERIFY2(told.text.contains(says), qPrintable(told.text));

    // The command line's verify of the same data file against the list the window saves says the same.
    const QString list = f.dir.filePath(QStringLiteral("boot.list"));
    f.save_list(list);
    QString said;
    QCOMPARE(run_cli({QStringLiteral("verify"), out, QStringLiteral("-T"), list}, &said), verify_status);
    if (says.contains(QStringLiteral(" is not a data file: "))) {
        QCOMPARE(told.text, says);
        QCOMPARE(said, QStringLiteral("quorbel-data-file: ") + says.chopped(1) + QLatin1Char('\n'));
    } else if (answer == FakeDialogs::Kind::warn) {
        QVERIFY2(said.contains(says.mid(says.lastIndexOf(QLatin1Char('\n')) + 1)), qPrintable(said));
    }
}

void TestFormCheck::many_differences_are_cut_after_twenty_lines() {
    WindowFixture f;
    QStringList files;
    for (int k = 1; k <= 22; ++k)
        files.append(f.file(QStringLiteral("f%1").arg(k), QByteArray(1, 'a')));
    f.add(files);
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(out);
    for (const QString& file : files)
        write_all(file, QByteArray(1, 'b'));
    f.check(out);
    const QStringList lines = f.dialogs.texts(FakeDialogs::Kind::warn).last().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2 + 20 + 1);
    QVERIFY2(lines[21].startsWith(QStringLiteral("slot 20 (\"") + files[19] + QStringLiteral("\") differs")),
             qPrintable(lines[21]));
    QCOMPARE(lines.last(), QStringLiteral("and 2 more"));
}

void TestFormCheck::during_a_check_the_list_is_held_and_a_close_stops_it() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString a = f.file(QStringLiteral("a"), 3000 * 512);
    const QString b = f.file(QStringLiteral("b"), 10);
    f.add({a, b});
    const QString out = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(out);
    const auto dropped = WindowFixture::local_files({f.file(QStringLiteral("dropped"), 1)});

    // At the check's first report, the window as the user finds it while the check runs.
    QList<bool> buttons;
    QList<bool> commands;
    bool drop_taken = true;
    bool closed = true;
    bool visible_after_close = true;
    int reports = 0;
    f.window->set_report_hook([&](const quorbel::ProgressSnapshot&) {
        if (++reports > 1)
            return;
        QMetaObject::invokeMethod(
            f.window.get(),
            [&] {
                buttons = f.button_states();
                for (const char* name : {"mnuSaveList", "mnuOpenList", "mnuCheck"})
                    commands.append(f.window->findChild<QAction*>(QString::fromLatin1(name))->isEnabled());
                drop_taken = f.drag_enter(*dropped);
                closed = f.window->close();
                visible_after_close = f.window->isVisible();
            },
            Qt::BlockingQueuedConnection);
    });
    f.check(out);
    QCOMPARE(buttons, (QList<bool>(6, false)));
    QCOMPARE(commands, (QList<bool>{false, false, false}));
    QVERIFY(!drop_taken);
    QVERIFY(!closed);
    QVERIFY(!visible_after_close); // at once, while the check still runs
    // Stopped at the next report, which is not taken: of the five the check would send, one came through.
    QCOMPARE(reports, 1);
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.column(1), (QStringList{a, b}));
    // Nothing was said after the check's own dialog.
    QCOMPARE(f.dialogs.shown.last().kind, FakeDialogs::Kind::open_one);
}

void TestFormCheck::during_an_export_the_menu_commands_do_nothing() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 3000 * 512)});
    const QString list = f.dir.filePath(QStringLiteral("boot.list"));
    f.dialogs.save_list_answers.append(QFile::encodeName(list));
    f.dialogs.open_one_answers = {QFile::encodeName(list), QFile::encodeName(list)};
    bool tried = false;
    f.window->set_report_hook([&](const quorbel::ProgressSnapshot&) {
        if (std::exchange(tried, true))
            return;
        QMetaObject::invokeMethod(
            f.window.get(),
            [&] {
                for (const char* name : {"mnuSaveList", "mnuOpenList", "mnuCheck"})
                    f.window->findChild<QAction*>(QString::fromLatin1(name))->trigger();
            },
            Qt::BlockingQueuedConnection);
    });
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));
    QVERIFY(tried);
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::save_list), QStringList());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::open_one), QStringList());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform),
             QStringList{QStringLiteral("Export complete, 3000 sectors written.")});
    QVERIFY(!QFile::exists(list));
}

void TestFormCheck::saved_list_builds_the_export_byte_for_byte() {
    WindowFixture f;
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("my build/fonts")));
    ScratchDir elsewhere;
    const QString loader = f.file(QStringLiteral("my build/loader.bin"), 1300);
    const QString font = f.file(QStringLiteral("my build/fonts/font 8x8.bin"), 512);
    QFile level(elsewhere.filePath(QStringLiteral("level.bin")));
    QVERIFY(level.open(QIODevice::WriteOnly));
    level.write(QByteArray(70000, 'l'));
    level.close();
    f.add({loader});
    f.add({font, level.fileName()});
    const QString list = f.dir.filePath(QStringLiteral("my build/boot.list"));
    f.save_list(list);
    const QString exported = f.dir.filePath(QStringLiteral("window.dat"));
    f.export_to(exported);

    // The command line builds the same bytes from the list, from another working folder.
    const QString built = f.dir.filePath(QStringLiteral("cli.dat"));
    QString said;
    QCOMPARE(run_cli({QStringLiteral("create"), QStringLiteral("-o"), built, QStringLiteral("-T"), list}, &said), 0);
    QCOMPARE(read_all(built), read_all(exported));

    // A new run opens the list and exports the same bytes, and its check of the command line's data file agrees.
    WindowFixture g;
    g.open_list(list);
    QCOMPARE(g.window->entry_list().count(), 3);
    const QString again = f.dir.filePath(QStringLiteral("again.dat"));
    g.export_to(again);
    QCOMPARE(read_all(again), read_all(exported));
    g.check(built);
    QCOMPARE(g.dialogs.texts(FakeDialogs::Kind::inform).last(),
             QLatin1Char('"') + built + QStringLiteral("\" matches the list: 3 files, ") +
                 QString::number((1300 + 511) / 512 + 1 + (70000 + 511) / 512) + QStringLiteral(" sectors."));
    QCOMPARE(g.dialogs.texts(FakeDialogs::Kind::warn), QStringList());
}

QTEST_MAIN(TestFormCheck)
#include "tst_form1_check.moc"
