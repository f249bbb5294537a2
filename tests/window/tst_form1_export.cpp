// SPDX-License-Identifier: MIT
// The Export command: the save dialog, the data file written with every report, and the completion and
// failure messages.

#include "export_fixture.h"

#include <QDir>
#include <QLabel>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

class TestFormExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void export_writes_data_file_and_shows_every_report();
    void long_file_advances_the_bar();
    void next_save_dialog_offers_last_export_path();
    void cancelled_save_dialog_writes_nothing();
    void full_disk_fails_with_one_warning();
    void reader_leaving_the_pipe_fails_the_export();
};

void TestFormExport::initTestCase() {
    set_signals_as_the_program_starts();
}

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
    f.export_to(out);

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
    f.export_to(out);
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
    f.export_to(out);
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
    f.export_to(QStringLiteral("/dev/full"));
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
    f.export_to(fifo);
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

QTEST_MAIN(TestFormExport)
#include "tst_form1_export.moc"
