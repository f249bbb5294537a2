// SPDX-License-Identifier: MIT
// The window while an export runs: it stays live, refreshes its size texts, and refuses drops and Esc.

#include "export_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestFormDuringExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void chksi_during_export_refreshes_texts_only();
    void esc_during_export_does_nothing();
    void drop_during_export_is_refused();
    void window_is_live_while_the_writer_is_blocked();
};

void TestFormDuringExport::initTestCase() {
    set_signals_as_the_program_starts();
}

void TestFormDuringExport::chksi_during_export_refreshes_texts_only() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a"), 1536), f.file(QStringLiteral("b"), 1)});
    ReportRecorder recorder(f);
    auto* chk = f.control<QCheckBox>("chkSI");
    recorder.at(QStringLiteral("1/2"), [&] { chk->click(); });
    QStringList sizes_during;
    QList<bool> states_during;
    recorder.at(QStringLiteral("2/2"), [&] {
        sizes_during = f.column(2);
        states_during = f.button_states();
    });
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));
    QCOMPARE(sizes_during, (QStringList{QStringLiteral("1.5 KiB"), QStringLiteral("1")}));
    QCOMPARE(states_during, all_disabled);
    QVERIFY(chk->isChecked());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).size(), 1);
    QCOMPARE(f.button_states(), (QList<bool>{true, true, true, true, true, true}));
}

void TestFormDuringExport::esc_during_export_does_nothing() {
    WindowFixture f;
    f.window->show();
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 1)});
    ReportRecorder recorder(f);
    recorder.at(QStringLiteral("1/2"), [&] { QTest::keyClick(f.list(), Qt::Key_Escape); });
    f.dialogs.yes_no_answers.append(true); // would close the window if Esc ran Exit
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));
    QCOMPARE(recorder.reports.size(), 3);
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
    QCOMPARE(f.dialogs.texts(FakeDialogs::Kind::inform).size(), 1);
    QVERIFY(f.window->isVisible());
}

void TestFormDuringExport::drop_during_export_is_refused() {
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
    recorder.at(QStringLiteral("2/2"), [&] { rows_during = f.column(1); });
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));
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

// While the writer waits in a write, the window's thread goes on: a timer fires, chkSI switches the size
// texts, a drop is refused, Esc does nothing, and a close stops the export.
void TestFormDuringExport::window_is_live_while_the_writer_is_blocked() {
    WindowFixture f;
    BlockingIo io;
    f.window->set_file_io(io);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString a = f.file(QStringLiteral("a"), 1536);
    f.add({a});
    const auto data = WindowFixture::local_files({f.file(QStringLiteral("dropped"), 1)});
    ReportRecorder recorder(f);
    recorder.at(QStringLiteral("1/1"), [&] { io.arm(); });
    f.dialogs.yes_no_answers.append(true); // would close the window if Esc ran Exit
    QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
    start_export(f, f.dir.filePath(QStringLiteral("out.dat")));
    QTRY_VERIFY(io.blocked);

    bool fired = false;
    QTimer::singleShot(0, f.window.get(), [&] { fired = true; });
    QTRY_VERIFY(fired);
    // The display has drawn the report the writer is stuck after.
    QTRY_COMPARE(f.control<QLabel>("lblProgress")->text(), QStringLiteral("1/1"));
    f.control<QCheckBox>("chkSI")->click();
    QCOMPARE(f.column(2), QStringList{QStringLiteral("1.5 KiB")});
    QVERIFY(!f.drag_enter(*data));
    QTest::keyClick(f.list(), Qt::Key_Escape);
    QCOMPARE(f.button_states(), all_disabled);
    QCOMPARE(f.column(1), QStringList{a});
    QVERIFY(io.blocked);

    QVERIFY(!f.window->close());
    QVERIFY(ended.wait(60'000));
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::failure).isEmpty());
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a"), QStringLiteral("dropped")}));
}

QTEST_MAIN(TestFormDuringExport)
#include "tst_form1_during_export.moc"
