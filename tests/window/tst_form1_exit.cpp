// SPDX-License-Identifier: MIT
// The Exit command and its question, Esc, and the title bar's close.

#include "window_fixture.h"

#include <QKeyEvent>
#include <QtTest>

class TestFormExit : public QObject {
    Q_OBJECT

private slots:
    void exit_question_data();
    void exit_question();
    void esc_runs_exit();
    void exit_without_changes_closes_at_once();
    void title_bar_close_closes_at_once();
};

void TestFormExit::exit_question_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestFormExit::exit_question() {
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

void TestFormExit::esc_runs_exit() {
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

void TestFormExit::exit_without_changes_closes_at_once() {
    WindowFixture f;
    f.window->show();
    f.button("cmdExit")->click();
    QVERIFY(!f.window->isVisible());

    // After a completed export, likewise; after a later edit it asks again.
    WindowFixture g;
    g.window->show();
    g.add({g.file(QStringLiteral("a"), 1)});
    g.export_to(g.dir.filePath(QStringLiteral("out.dat")));
    g.dialogs.yes_no_answers.append(false);
    g.button("cmdUp")->click(); // the entry is selected, so nothing moves and nothing changes
    g.button("cmdExit")->click();
    QVERIFY(g.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
    QVERIFY(!g.window->isVisible());

    WindowFixture h;
    h.window->show();
    h.add({h.file(QStringLiteral("a"), 1)});
    h.export_to(h.dir.filePath(QStringLiteral("out.dat")));
    h.add({h.file(QStringLiteral("b"), 1)});
    h.button("cmdExit")->click();
    QCOMPARE(h.dialogs.texts(FakeDialogs::Kind::ask).size(), 1);
    QVERIFY(h.window->isVisible());
}

void TestFormExit::title_bar_close_closes_at_once() {
    WindowFixture f;
    f.window->show();
    f.add({f.file(QStringLiteral("a"), 1)});
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.dialogs.texts(FakeDialogs::Kind::ask).isEmpty());
}

QTEST_MAIN(TestFormExit)
#include "tst_form1_exit.moc"
