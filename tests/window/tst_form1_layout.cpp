// SPDX-License-Identifier: MIT
// The window's controls, their places at the smallest size and at a wide size, fonts, Tab order and keys.

#include "window/layout_pass.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QtTest>
#include <utility>
#include <vector>

class TestFormLayout : public QObject {
    Q_OBJECT

private slots:
    void controls_start_as_designed();
    void geometry_follows_client_area_data();
    void geometry_follows_client_area();
    void opens_at_two_thirds_of_the_screen_centred();
    void window_never_gets_smaller_than_its_minimum_data();
    void window_never_gets_smaller_than_its_minimum();
    void fonts();
    void largest_total_fits_beside_its_caption();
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
        QString accessible_name; // what a screen reader says, which may say more than a short caption
    };
    const Expected buttons[] = {
        {"cmdAdd", QStringLiteral("Add"), true, QStringLiteral("Add")},
        {"cmdDelete", QStringLiteral("Delete"), false, QStringLiteral("Remove from list")},
        {"cmdUp", QStringLiteral("up"), false, QStringLiteral("Move up")},
        {"cmdDown", QStringLiteral("down"), false, QStringLiteral("Move down")},
        {"cmdExport", QStringLiteral("Export"), false, QStringLiteral("Export")},
        {"cmdExit", QStringLiteral("Exit"), true, QStringLiteral("Exit")},
        {"chkSI", QStringLiteral("SI units"), true, QStringLiteral("SI units")},
    };
    for (const Expected& e : buttons) {
        QAbstractButton* b = f.button(e.name);
        QVERIFY2(b != nullptr, e.name);
        QCOMPARE(b->text(), e.text);
        QCOMPARE(b->isEnabled(), e.enabled);
        // Screen readers and UI automation find the controls by these names.
        QCOMPARE(b->accessibleName(), e.accessible_name);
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
    std::vector<std::pair<const char*, QRect>> started;
    for (const char* name :
         {"lblProgress", "cmdAdd", "cmdDelete", "cmdUp", "cmdDown", "Label1", "lblTotal", "cmdExport", "cmdExit"})
        started.emplace_back(name, f.control(name)->geometry());
    f.window->resize(requested);
    QCOMPARE(f.window->size(), client);

    const char* names[] = {"prgProgress", "chkSI", "lstFiles", "fmeLeft", "fmeCenter", "fmeRight"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(f.control(names[i])->geometry(), places[i]);

    // The controls the layout pass does not move keep their places in their panels (lblProgress in the window)
    // whatever the size, so they ride with their panel, and every one of them stays whole inside it.
    for (const auto& [name, place] : started) {
        QWidget* control = f.control(name);
        QCOMPARE(control->geometry(), place);
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), name);
    }

    QCOMPARE(f.list()->columnWidth(0), 30);
    QCOMPARE(f.list()->columnWidth(1), fileColumn);
    QCOMPARE(f.list()->columnWidth(2), 90);
}

void TestFormLayout::opens_at_two_thirds_of_the_screen_centred() {
    WindowFixture f;
    // The offscreen platform's screen is 800 x 800 and has no panels; nothing frames the window.
    const QRect screen = f.window->screen()->geometry();
    QCOMPARE(screen, QRect(0, 0, 800, 800));
    QCOMPARE(f.window->screen()->availableGeometry(), screen);
    QCOMPARE(f.window->size(), QSize(533, 533));
    QCOMPARE(f.window->pos(), QPoint(133, 133));
}

void TestFormLayout::window_never_gets_smaller_than_its_minimum_data() {
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("client");
    QTest::newRow("both too small") << QSize(1, 1) << QSize(489, 251);
    QTest::newRow("too narrow") << QSize(300, 400) << QSize(489, 400);
    QTest::newRow("too low") << QSize(700, 100) << QSize(700, 251);
    QTest::newRow("zero") << QSize(0, 0) << QSize(489, 251);
}

void TestFormLayout::window_never_gets_smaller_than_its_minimum() {
    QFETCH(QSize, requested);
    QFETCH(QSize, client);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // From the size it opened at, and from a wider and higher one.
    for (const QSize from : {f.window->size(), QSize(900, 700)}) {
        f.window->resize(from);
        f.window->resize(requested);
        QCOMPARE(f.window->size(), client);
    }
    // At its smallest every panel is still whole inside the window, and the list keeps its place above them.
    for (const char* name : {"fmeLeft", "fmeCenter", "fmeRight", "lstFiles", "chkSI"})
        QVERIFY2(f.window->rect().contains(f.control(name)->geometry()), name);
    QVERIFY(f.control("lstFiles")->geometry().bottom() < f.control("fmeRight")->geometry().top());
}

void TestFormLayout::fonts() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The designed face where it is installed, else the face the system gives for sans-serif.
    QFont sans(QStringLiteral("sans-serif"));
    sans.setStyleHint(QFont::SansSerif);
    const QString designed = QStringLiteral("MS Sans Serif");
    const QString face = QFontDatabase::families().contains(designed) ? designed : QFontInfo(sans).family();
    for (const char* name : {"cmdAdd", "cmdExit", "chkSI", "lstFiles", "lblTotal", "lblProgress", "Label1"}) {
        QWidget* control = f.control(name);
        const QFont font = control->font();
        QCOMPARE(font.pointSizeF(), 8.25);
        QCOMPARE(font.bold(), qstrcmp(name, "Label1") == 0);
        // The face the system resolved, which is what draws and what the designed places were measured for:
        // the designed size, bold only where asked for.
        const QFontInfo resolved(font);
        QVERIFY2(qAbs(resolved.pointSizeF() - 8.25) < 0.5, name);
        QCOMPARE(resolved.bold(), font.bold());
        QCOMPARE(resolved.family(), face);
    }
    // Every caption fits its designed place in the font it is drawn with, so none is cut off: a button's or
    // the check box's text fits the room its style leaves beside the frame or the indicator.
    const std::pair<const char*, QStyle::SubElement> buttons[] = {
        {"cmdAdd", QStyle::SE_PushButtonContents},    {"cmdDelete", QStyle::SE_PushButtonContents},
        {"cmdUp", QStyle::SE_PushButtonContents},     {"cmdDown", QStyle::SE_PushButtonContents},
        {"cmdExport", QStyle::SE_PushButtonContents}, {"cmdExit", QStyle::SE_PushButtonContents},
        {"chkSI", QStyle::SE_CheckBoxContents},
    };
    for (const auto& [name, contents] : buttons) {
        const QAbstractButton* b = f.button(name);
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect room = b->style()->subElementRect(contents, &option, b);
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= room.width(), name);
        QVERIFY2(b->fontMetrics().height() <= b->height(), name);
    }
    // The labels, with the longest texts they show: the largest size of one entry, and the progress of the
    // last of 64 files.
    const std::pair<const char*, QString> labels[] = {
        {"Label1", QStringLiteral("Total:")},
        {"lblTotal", QStringLiteral("2 147 483 647")},
        {"lblProgress", QStringLiteral("64/64")},
    };
    for (const auto& [name, text] : labels) {
        const auto* label = f.control<QLabel>(name);
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), name);
        QVERIFY2(label->fontMetrics().height() <= label->height(), name);
    }
}

// 64 files of the largest size packed: the total's twelve digits and their spaces are wider than the designed
// place in some faces. The label then grows into its panel's room on the right, clear of the caption in front of
// it, and goes back to its designed place for a total that fits there.
void TestFormLayout::largest_total_fits_beside_its_caption() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QFile largest(f.dir.filePath(QStringLiteral("largest")));
    QVERIFY(largest.open(QIODevice::WriteOnly));
    QVERIFY(largest.resize(2'147'483'647)); // sparse: it takes no room on the disk
    largest.close();
    f.add(QStringList(64, largest.fileName()));
    auto* total = f.control<QLabel>("lblTotal");
    QCOMPARE(total->text(), QStringLiteral("137 438 953 408"));
    QVERIFY2(total->fontMetrics().horizontalAdvance(total->text()) <= total->contentsRect().width(),
             qPrintable(QString::number(total->fontMetrics().horizontalAdvance(total->text()))));
    const auto* caption = f.control<QLabel>("Label1");
    QVERIFY(caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()) <= total->x());
    QCOMPARE(total->pos(), quorbel::design::lblTotal.topLeft());
    QCOMPARE(total->height(), quorbel::design::lblTotal.height());
    QVERIFY(total->x() + total->width() <= f.control("fmeRight")->width());
    QCOMPARE(f.button("cmdExport")->geometry(), quorbel::design::cmdExport);
    QCOMPARE(f.button("cmdExit")->geometry(), quorbel::design::cmdExit);

    f.control<QCheckBox>("chkSI")->click();
    QCOMPARE(total->text(), QStringLiteral("127 GiB"));
    QCOMPARE(total->geometry(), quorbel::design::lblTotal);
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
