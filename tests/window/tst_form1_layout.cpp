// SPDX-License-Identifier: MIT
// The window's controls, their places at the smallest size and at a wide size, fonts, Tab order and keys.

#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

class TestFormLayout : public QObject {
    Q_OBJECT

private slots:
    void controls_start_as_designed();
    void geometry_follows_client_area_data();
    void geometry_follows_client_area();
    void window_never_gets_smaller_than_its_minimum();
    void fonts();
    void list_has_report_columns();
    void file_column_elides_middle_and_shows_whole_path();
    void tab_order_and_start_focus();
    void delete_key_runs_delete_while_available();
};

void TestFormLayout::controls_start_as_designed() {
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Quorbel data file creator"));

    struct Expected {
        const char* name;
        QString text;
        bool enabled;
    };
    const Expected buttons[] = {
        {"cmdAdd", QStringLiteral("Add"), true},        {"cmdDelete", QStringLiteral("Delete"), false},
        {"cmdUp", QStringLiteral("up"), false},         {"cmdDown", QStringLiteral("down"), false},
        {"cmdExport", QStringLiteral("Export"), false}, {"cmdExit", QStringLiteral("Exit"), true},
        {"chkSI", QStringLiteral("SI units"), true},
    };
    for (const Expected& e : buttons) {
        QAbstractButton* b = f.button(e.name);
        QVERIFY2(b != nullptr, e.name);
        QCOMPARE(b->text(), e.text);
        QCOMPARE(b->isEnabled(), e.enabled);
        // Screen readers and UI automation find the controls by these names.
        QCOMPARE(b->accessibleName(), e.text);
    }
    QCOMPARE(f.list()->accessibleName(), QStringLiteral("Files"));
    QVERIFY(!f.control<QCheckBox>("chkSI")->isChecked());
    QVERIFY(!f.control<QPushButton>("cmdExit")->isDefault());

    QCOMPARE(f.control<QLabel>("lblTotal")->text(), QStringLiteral("0"));
    QVERIFY(f.control<QLabel>("lblTotal")->alignment() & Qt::AlignRight);
    QCOMPARE(f.control<QLabel>("Label1")->text(), QStringLiteral("Total:"));
    QCOMPARE(f.control<QLabel>("lblProgress")->text(), QStringLiteral("files"));

    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(!f.control("lblProgress")->isVisible());
    QVERIFY(!f.control("prgProgress")->isVisible());
    for (const char* shown : {"fmeLeft", "fmeCenter", "fmeRight", "lstFiles", "chkSI", "lblTotal", "Label1"})
        QVERIFY2(f.control(shown)->isVisible(), shown);

    // The panels carry their buttons.
    QCOMPARE(f.control("cmdAdd")->parentWidget(), f.control("fmeLeft"));
    QCOMPARE(f.control("cmdDelete")->parentWidget(), f.control("fmeLeft"));
    QCOMPARE(f.control("cmdUp")->parentWidget(), f.control("fmeCenter"));
    QCOMPARE(f.control("cmdDown")->parentWidget(), f.control("fmeCenter"));
    for (const char* inRight : {"Label1", "lblTotal", "cmdExport", "cmdExit"})
        QCOMPARE(f.control(inRight)->parentWidget(), f.control("fmeRight"));
}

void TestFormLayout::geometry_follows_client_area_data() {
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QList<QRect>>("places");
    QTest::addColumn<int>("fileColumn");
    // places: prgProgress, chkSI, lstFiles, fmeLeft, fmeCenter, fmeRight
    QTest::newRow("smallest") << QSize(100, 100) << QSize(489, 251)
                              << QList<QRect>{{48, 4, 432, 17},  {424, 4, 65, 17},    {8, 24, 473, 162},
                                              {8, 210, 161, 41}, {168, 210, 153, 41}, {320, 186, 169, 65}}
                              << 327;
    QTest::newRow("width 1000") << QSize(1000, 400) << QSize(1000, 400)
                                << QList<QRect>{{48, 4, 943, 17},  {935, 4, 65, 17},    {8, 24, 984, 311},
                                                {8, 359, 161, 41}, {423, 359, 153, 41}, {831, 335, 169, 65}}
                                << 838;
    QTest::newRow("odd width") << QSize(600, 300) << QSize(600, 300)
                               << QList<QRect>{{48, 4, 543, 17},  {535, 4, 65, 17},    {8, 24, 584, 211},
                                               {8, 259, 161, 41}, {223, 259, 153, 41}, {431, 235, 169, 65}}
                               << 438;
}

void TestFormLayout::geometry_follows_client_area() {
    QFETCH(QSize, requested);
    QFETCH(QSize, client);
    QFETCH(QList<QRect>, places);
    QFETCH(int, fileColumn);

    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->resize(requested);
    QCOMPARE(f.window->size(), client);

    const char* names[] = {"prgProgress", "chkSI", "lstFiles", "fmeLeft", "fmeCenter", "fmeRight"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(f.control(names[i])->geometry(), places[i]);

    // Controls the layout pass leaves where they were designed.
    QCOMPARE(f.control("lblProgress")->geometry(), QRect(8, 4, 41, 17));
    const std::pair<const char*, QRect> inner[] = {
        {"cmdAdd", {0, 8, 73, 25}},     {"cmdDelete", {80, 8, 73, 25}}, {"cmdUp", {0, 8, 73, 25}},
        {"cmdDown", {80, 8, 73, 25}},   {"Label1", {8, 4, 49, 17}},     {"lblTotal", {43, 4, 89, 17}},
        {"cmdExport", {8, 32, 73, 25}}, {"cmdExit", {88, 32, 73, 25}},
    };
    for (const auto& [name, rect] : inner)
        QCOMPARE(f.control(name)->geometry(), rect);

    QCOMPARE(f.list()->columnWidth(0), 30);
    QCOMPARE(f.list()->columnWidth(1), fileColumn);
    QCOMPARE(f.list()->columnWidth(2), 90);
}

void TestFormLayout::window_never_gets_smaller_than_its_minimum() {
    WindowFixture f;
    QCOMPARE(f.window->minimumSize(), QSize(489, 251));
    // Opened at two thirds of the screen (or at its minimum on a small screen), centred.
    const QRect screen = f.window->screen()->geometry();
    const QSize expected = QSize(screen.width() * 2 / 3, screen.height() * 2 / 3).expandedTo(QSize(489, 251));
    QCOMPARE(f.window->size(), expected);
    const QRect free = f.window->screen()->availableGeometry();
    QVERIFY(qAbs(f.window->geometry().center().x() - free.center().x()) <= 1);
    QVERIFY(qAbs(f.window->geometry().center().y() - free.center().y()) <= 1);
}

void TestFormLayout::fonts() {
    WindowFixture f;
    for (const char* name : {"cmdAdd", "cmdExit", "chkSI", "lstFiles", "lblTotal", "lblProgress", "Label1"}) {
        const QFont font = f.control(name)->font();
        QCOMPARE(font.pointSizeF(), 8.25);
        QCOMPARE(font.bold(), qstrcmp(name, "Label1") == 0);
    }
    const QFontInfo resolved(f.control("cmdAdd")->font());
    QVERIFY2(!resolved.family().isEmpty(), "no face resolved");
}

void TestFormLayout::list_has_report_columns() {
    WindowFixture f;
    QTreeWidget* list = f.list();
    QCOMPARE(list->columnCount(), 3);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("n"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("File"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("Size"));
    QVERIFY(list->headerItem()->textAlignment(2) & Qt::AlignRight);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!list->isSortingEnabled());
    QVERIFY(!list->header()->sectionsClickable());
    QVERIFY(list->acceptDrops());

    // A click on a header leaves the rows in list order.
    f.add({f.file(QStringLiteral("b"), 1), f.file(QStringLiteral("a"), 2)});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    QCOMPARE(f.column(1), QStringList({f.dir.filePath(QStringLiteral("b")), f.dir.filePath(QStringLiteral("a"))}));
    QCOMPARE(list->topLevelItem(0)->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
}

void TestFormLayout::file_column_elides_middle_and_shows_whole_path() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->resize(1, 1);
    const QString folder = f.dir.filePath(
        QStringLiteral("a very long folder name that a firmware project might really use/and another level/images"));
    QVERIFY(QDir().mkpath(folder));
    const QString deep = folder + QStringLiteral("/payload_07.bin");
    QFile(deep).open(QIODevice::WriteOnly);
    f.add({deep});
    QTreeWidget* list = f.list();
    // A path too long for its column loses its middle on screen; the cell keeps it whole.
    QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
    QVERIFY(list->fontMetrics().horizontalAdvance(deep) > list->columnWidth(1));
    QCOMPARE(f.column(1), QStringList{deep});
    QCOMPARE(list->topLevelItem(0)->toolTip(1), deep);

    // Resting the mouse on the cell shows the whole path.
    const QRect cell = list->visualRect(list->model()->index(0, 1));
    QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), deep);
    QToolTip::hideText();
}

void TestFormLayout::tab_order_and_start_focus() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), f.control("lstFiles"));

    // With one entry every control takes the focus in turn.
    f.add({f.file(QStringLiteral("a"), 1)});
    f.control("cmdUp")->setFocus();
    QStringList order;
    for (int i = 0; i < 9; ++i) {
        order.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({QStringLiteral("cmdUp"), QStringLiteral("cmdDown"), QStringLiteral("lstFiles"),
                                 QStringLiteral("cmdDelete"), QStringLiteral("cmdAdd"), QStringLiteral("cmdExport"),
                                 QStringLiteral("cmdExit"), QStringLiteral("chkSI"), QStringLiteral("cmdUp")}));
}

void TestFormLayout::delete_key_runs_delete_while_available() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString a = f.file(QStringLiteral("a"), 1);
    const QString b = f.file(QStringLiteral("b"), 2);
    f.add({a, b});
    // b is the selected, current entry.
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.column(1), QStringList({a}));
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.list()->topLevelItemCount(), 0);
    QVERIFY(!f.button("cmdDelete")->isEnabled());
    // With the command unavailable the key does nothing at all, the changed flag included.
    WindowFixture fresh;
    QTest::keyClick(fresh.list(), Qt::Key_Delete);
    QVERIFY(!fresh.window->entry_list().changed());
}

QTEST_MAIN(TestFormLayout)
#include "tst_form1_layout.moc"
