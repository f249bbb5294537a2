// SPDX-License-Identifier: MIT
// What a screen reader finds in the window: each control's role, name, description, value and relations; where
// the keyboard focus is after each command and dialog; the progress as a share of the whole export; and no
// focus told where there is none.

#include "export_fixture.h"
#include "window/accessible_interfaces.h"
#include "window/spoken_size.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

QAccessibleInterface* interface_of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString relation_name(QAccessible::Relation relation) {
    switch (relation) {
    case QAccessible::Label:
        return QStringLiteral("is its label");
    case QAccessible::Labelled:
        return QStringLiteral("is labelled by it");
    case QAccessible::Controller:
        return QStringLiteral("controls it");
    case QAccessible::Controlled:
        return QStringLiteral("is controlled by it");
    default:
        return QString::number(relation);
    }
}

// The related controls of an interface, as "objectName relation" texts; Qt names the other's relation to it.
QStringList relations_of(QAccessibleInterface& iface) {
    QStringList out;
    for (const auto& [other, relation] : iface.relations()) {
        const QString name = other != nullptr && other->object() != nullptr ? other->object()->objectName() : QString();
        out.append(name + QLatin1Char(' ') + relation_name(relation));
    }
    out.sort();
    return out;
}

// An event a screen reader would get: its type, the object and the child it is about; for a change of a
// table, which rows it is about; for an event about a cell, the cell.
struct Told {
    QAccessible::Event type;
    QObject* object;
    int child;
    int table_change = -1;
    int first_row = -1;
    int last_row = -1;
    QAccessibleInterface* cell = nullptr;
};

std::vector<Told>* recorded = nullptr;
void record(QAccessibleEvent* event) {
    if (recorded == nullptr)
        return;
    Told told{event->type(), event->object(), event->child()};
    if (event->type() == QAccessible::TableModelChanged) {
        const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
        told.table_change = change->modelChangeType();
        told.first_row = change->firstRow();
        told.last_row = change->lastRow();
    }
    if (event->object() == nullptr)
        told.cell = event->accessibleInterface();
    recorded->push_back(told);
}

// Records every event told while it lives.
struct Recorder {
    std::vector<Told> events;
    Recorder() { recorded = &events; }
    ~Recorder() { recorded = nullptr; }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    [[nodiscard]] qsizetype focus_changes() const {
        return std::count_if(events.begin(), events.end(), [](const Told& t) { return t.type == QAccessible::Focus; });
    }
    // The object and child of the last focus change told.
    [[nodiscard]] std::pair<QObject*, int> last_focus() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->type == QAccessible::Focus)
                return {it->object, it->child};
        }
        return {nullptr, -2};
    }
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void each_control_tells_what_it_is_and_does();
    void size_cells_are_said_as_numbers_with_units();
    void the_list_is_a_table_walked_by_rows_and_columns();
    void the_table_tells_its_selection_and_current_cell();
    void the_table_tells_what_each_command_changed();
    void the_cell_told_as_the_focus_describes_the_list();
    void spoken_sizes_data();
    void spoken_sizes();
    void overall_share_data();
    void overall_share();
    void focus_after_each_command_data();
    void focus_after_each_command();
    void progress_value_only_grows_over_the_whole_export();
    void moving_entries_tells_no_focus_while_the_list_has_none();
    void a_command_on_a_button_tells_what_became_of_the_list();
    void the_open_context_menu_is_in_the_tree();
    void return_presses_the_focused_button_data();
    void return_presses_the_focused_button();
    void window_is_active_again_when_the_focus_came_back_under_a_popup();
};

void TestAccessibility::initTestCase() {
    set_signals_as_the_program_starts();
    // As a screen reader's bridge does when it starts: without it, Qt sends no accessibility events at all.
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (platform == nullptr)
        QSKIP("this platform has no accessibility");
    QAccessible::installUpdateHandler(record);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void TestAccessibility::each_control_tells_what_it_is_and_does() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a.bin"), 3'000'000), f.file(QStringLiteral("b.bin"), 10)});

    struct Expected {
        const char* name;
        QAccessible::Role role;
        QString accessible_name;
        QString description;
        QString value;
        QStringList relations;
    };
    // The window runs the command behind each control: Qt tells that from the signal's connection.
    const QStringList by_window{QStringLiteral("Form1 is controlled by it")};
    const Expected table[] = {
        {"Form1", QAccessible::Window, QStringLiteral("Quorbel data file creator"), {}, {}, {}},
        {"cmdAdd",
         QAccessible::Button,
         QStringLiteral("Add"),
         QStringLiteral("Adds files to the list after the current entry"),
         {},
         by_window},
        {"cmdDelete",
         QAccessible::Button,
         QStringLiteral("Remove from list"),
         QStringLiteral("Removes the selected entries from the list; the files stay on the disk"),
         {},
         by_window},
        {"cmdUp",
         QAccessible::Button,
         QStringLiteral("Move up"),
         QStringLiteral("Moves the selected entries up one place"),
         {},
         by_window},
        {"cmdDown",
         QAccessible::Button,
         QStringLiteral("Move down"),
         QStringLiteral("Moves the selected entries down one place"),
         {},
         by_window},
        {"cmdExport",
         QAccessible::Button,
         QStringLiteral("Export"),
         QStringLiteral("Writes the data file from the list"),
         {},
         by_window},
        {"cmdExit", QAccessible::Button, QStringLiteral("Exit"), QStringLiteral("Closes the window"), {}, by_window},
        {"chkSI",
         QAccessible::CheckBox,
         QStringLiteral("SI units"),
         QStringLiteral("Shows the sizes in KiB, MiB and GiB instead of bytes"),
         {},
         by_window},
        {"lstFiles",
         QAccessible::Table,
         QStringLiteral("Files"),
         QStringLiteral("2 files, total 3000010 bytes"),
         {},
         {}},
        {"Label1",
         QAccessible::StaticText,
         QStringLiteral("Total:"),
         {},
         {},
         {QStringLiteral("lblTotal is labelled by it")}},
        {"lblTotal",
         QAccessible::StaticText,
         QStringLiteral("3000010 bytes"),
         {},
         {},
         {QStringLiteral("Label1 is its label")}},
        {"lblProgress",
         QAccessible::StaticText,
         QStringLiteral("files"),
         {},
         {},
         {QStringLiteral("prgProgress is labelled by it")}},
        {"prgProgress",
         QAccessible::ProgressBar,
         QStringLiteral("Progress"),
         QStringLiteral("The share of the whole work done"),
         QStringLiteral("0%"),
         {QStringLiteral("lblProgress is its label")}},
    };
    for (const Expected& e : table) {
        QObject* object = QString::fromLatin1(e.name) == QLatin1String("Form1") ? f.window.get() : f.control(e.name);
        QVERIFY2(object != nullptr, e.name);
        QAccessibleInterface* iface = interface_of(object);
        QVERIFY2(iface != nullptr, e.name);
        QCOMPARE(std::pair(e.name, iface->role()), std::pair(e.name, e.role));
        QCOMPARE(iface->text(QAccessible::Name), e.accessible_name);
        QCOMPARE(iface->text(QAccessible::Description), e.description);
        QCOMPARE(iface->text(QAccessible::Value), e.value);
        QCOMPARE(std::pair(e.name, relations_of(*iface)), std::pair(e.name, e.relations));
    }
    // The number column's header is said as a word.
    QAccessibleInterface* list = interface_of(f.list());
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Number"));
    QCOMPARE(f.list()->headerItem()->text(0), QStringLiteral("n"));
}

void TestAccessibility::size_cells_are_said_as_numbers_with_units() {
    WindowFixture f;
    f.add({f.file(QStringLiteral("a.bin"), 3'000'000), f.file(QStringLiteral("b.bin"), 1)});
    QAccessibleInterface* list = interface_of(f.list());
    // Header cells first, then the rows' cells: number, file, size.
    const auto size_cell = [&](int row) { return list->child(3 + row * 3 + 2)->text(QAccessible::Name); };
    QCOMPARE(f.column(2), (QStringList{QStringLiteral("3 000 000"), QStringLiteral("1")}));
    QCOMPARE(size_cell(0), QStringLiteral("3000000 bytes"));
    QCOMPARE(size_cell(1), QStringLiteral("1 byte"));
    f.control<QCheckBox>("chkSI")->click();
    QCOMPARE(f.column(2), (QStringList{QStringLiteral("2.86 MiB"), QStringLiteral("1")}));
    QCOMPARE(size_cell(0), QStringLiteral("2.86 mebibytes"));
    QCOMPARE(interface_of(f.control("lblTotal"))->text(QAccessible::Name), QStringLiteral("2.86 mebibytes"));
}

void TestAccessibility::the_list_is_a_table_walked_by_rows_and_columns() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString alpha = f.file(QStringLiteral("alpha.bin"), 3'000'000);
    const QString beta = f.file(QStringLiteral("beta.bin"), 1500);
    const QString gamma = f.file(QStringLiteral("gamma.dat"), 1);
    f.add({alpha, beta, gamma});
    QAccessibleInterface* list = interface_of(f.list());
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table != nullptr);
    QCOMPARE(std::pair(table->rowCount(), table->columnCount()), std::pair(3, 3));
    QCOMPARE(list->childCount(), 12); // the header's three cells, then three rows of three

    QStringList headers;
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(list->child(c)->role(), QAccessible::ColumnHeader);
        headers.append(table->columnDescription(c));
    }
    QCOMPARE(headers, (QStringList{QStringLiteral("Number"), QStringLiteral("File"), QStringLiteral("Size")}));

    // Each cell as a screen reader reads it, with its column's header, found both by its place and as a child.
    const QStringList paths = f.column(1);
    const QList<QStringList> expected{{QStringLiteral("1"), paths[0], QStringLiteral("3000000 bytes")},
                                      {QStringLiteral("2"), paths[1], QStringLiteral("1500 bytes")},
                                      {QStringLiteral("3"), paths[2], QStringLiteral("1 byte")}};
    for (int r = 0; r < 3; ++r) {
        QStringList said;
        for (int c = 0; c < 3; ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            QVERIFY(cell != nullptr);
            QCOMPARE(cell->role(), QAccessible::Cell);
            QCOMPARE(cell->parent(), list);
            const int index = (r + 1) * 3 + c;
            QCOMPARE(list->child(index), cell);
            QCOMPARE(list->indexOfChild(cell), index);
            QAccessibleTableCellInterface* place = cell->tableCellInterface();
            QCOMPARE(std::pair(place->rowIndex(), place->columnIndex()), std::pair(r, c));
            QCOMPARE(place->table(), list);
            QCOMPARE(place->columnHeaderCells(), QList<QAccessibleInterface*>{list->child(c)});
            // Where it is drawn is where a screen reader's pointer finds it.
            QVERIFY(!cell->rect().isEmpty());
            QCOMPARE(list->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
            said.append(cell->text(QAccessible::Name));
        }
        QCOMPARE(said, expected[r]);
    }
    QCOMPARE(f.column(2), (QStringList{QStringLiteral("3 000 000"), QStringLiteral("1 500"), QStringLiteral("1")}));
    const QRect header_rect = list->child(1)->rect();
    QCOMPARE(list->childAt(header_rect.center().x(), header_rect.center().y()), list->child(1));
    QCOMPARE(table->cellAt(3, 0), nullptr);
}

void TestAccessibility::the_table_tells_its_selection_and_current_cell() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 2), f.file(QStringLiteral("c"), 3)});
    QAccessibleInterface* list = interface_of(f.list());
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(list->state().multiSelectable && list->state().extSelectable);
    // The last one added is current and selected.
    QCOMPARE(table->selectedRows(), QList<int>{2});
    QCOMPARE(table->selectedCellCount(), 3);
    QVERIFY(table->cellAt(2, 1)->state().selected && !table->cellAt(1, 1)->state().selected);

    // Selected by a screen reader, as by a click: the window's commands work on it.
    QVERIFY(table->unselectRow(2));
    QVERIFY(table->selectRow(0));
    QVERIFY(table->selectRow(1));
    QCOMPARE(table->selectedRows(), (QList<int>{0, 1}));
    QVERIFY(table->isRowSelected(1) && !table->isRowSelected(2));
    QVERIFY(!table->selectColumn(1)); // the list selects rows only
    f.button("cmdDelete")->click();
    QCOMPARE(f.column(1), QStringList{f.dir.filePath(QStringLiteral("c"))});

    // The current cell has the keyboard's focus while the list has it, and only then.
    f.add({f.file(QStringLiteral("d"), 4)});
    QAccessibleInterface* current = table->cellAt(f.list()->currentIndex().row(), 0);
    QCOMPARE(f.list()->currentIndex().row(), 1);
    f.button("cmdAdd")->setFocus();
    QVERIFY(!current->state().focused);
    QCOMPARE(list->focusChild(), nullptr);
    f.list()->setFocus();
    QVERIFY(current->state().focused);
    QCOMPARE(list->focusChild(), current);
    QTest::keyClick(f.list(), Qt::Key_Up);
    QCOMPARE(list->focusChild(), table->cellAt(0, 0));
    QVERIFY(!current->state().focused);
}

void TestAccessibility::the_table_tells_what_each_command_changed() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 2)});
    QAccessibleInterface* list = interface_of(f.list());
    QAccessibleTableInterface* table = list->tableInterface();
    QAccessibleInterface* second_path = table->cellAt(1, 1);
    QAccessibleInterface* second_number = table->cellAt(1, 0);
    const auto changes = [](const Recorder& told, QAccessibleTableModelChangeEvent::ModelChangeType type) {
        QList<std::pair<int, int>> rows;
        for (const Told& t : told.events) {
            if (t.table_change == type)
                rows.append({t.first_row, t.last_row});
        }
        return rows;
    };
    const auto renamed = [](const Recorder& told) {
        QList<QAccessibleInterface*> cells;
        for (const Told& t : told.events) {
            if (t.type == QAccessible::NameChanged && t.cell != nullptr)
                cells.append(t.cell);
        }
        return cells;
    };
    f.button("cmdUp")->setFocus();
    {
        // Moving b up rewrites the rows' paths in place: the same cells, which say their new names.
        Recorder told;
        f.button("cmdUp")->click();
        QCOMPARE(table->cellAt(1, 1), second_path);
        QCOMPARE(second_path->text(QAccessible::Name), f.dir.filePath(QStringLiteral("a")));
        QVERIFY(renamed(told).contains(second_path));
        QVERIFY(!renamed(told).contains(second_number)); // its number stays 2
        QVERIFY(changes(told, QAccessibleTableModelChangeEvent::RowsInserted).isEmpty());
        // The selection moved with b, to the first row: told as its selected cell.
        bool first_row_selected = false;
        for (const Told& t : told.events) {
            if (t.type == QAccessible::SelectionAdd && t.object == f.list())
                first_row_selected = list->child(t.child) == table->cellAt(0, t.child % 3);
        }
        QVERIFY(first_row_selected);
    }
    {
        Recorder told;
        f.add({f.file(QStringLiteral("c"), 3)});
        // Qt tells an inserted row from two places; it is the one row, the third.
        const auto inserted = changes(told, QAccessibleTableModelChangeEvent::RowsInserted);
        QVERIFY(!inserted.isEmpty());
        QVERIFY(std::all_of(inserted.begin(), inserted.end(), [](auto rows) { return rows == std::pair(2, 2); }));
    }
    const QAccessible::Id third = QAccessible::uniqueId(table->cellAt(2, 2));
    f.list()->selectAll();
    f.button("cmdDelete")->setFocus();
    Recorder told;
    f.button("cmdDelete")->click();
    // Each row as it went, from the last.
    auto removed = changes(told, QAccessibleTableModelChangeEvent::RowsRemoved);
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    QCOMPARE(removed, (QList<std::pair<int, int>>{{2, 2}, {1, 1}, {0, 0}}));
    // A place no longer in the table has no cell, and a screen reader that still holds it finds nothing there.
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(QAccessible::accessibleInterface(third), nullptr);
}

void TestAccessibility::the_cell_told_as_the_focus_describes_the_list() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 2), f.file(QStringLiteral("c"), 3)});
    QAccessibleInterface* list = interface_of(f.list());
    const auto description = [&](int row) {
        return list->tableInterface()->cellAt(row, 0)->text(QAccessible::Description);
    };
    // A screen reader reads the cell it is told, not the list the focus came into: the cell says what the list
    // holds too.
    f.button("cmdAdd")->setFocus();
    Recorder told;
    f.list()->setFocus();
    QTRY_COMPARE(told.last_focus(), std::pair(static_cast<QObject*>(f.list()), 3 * 3));
    QCOMPARE(description(2), QStringLiteral("3 files, total 6 bytes"));
    // Moving on in the list says the entries alone.
    QTest::keyClick(f.list(), Qt::Key_Up);
    QCOMPARE(told.last_focus(), std::pair(static_cast<QObject*>(f.list()), 2 * 3));
    QCOMPARE(description(1), QString());
    QCOMPARE(description(2), QString());
    // A Delete in the list tells the entry under the focus now, with what the list holds now.
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(told.last_focus(), std::pair(static_cast<QObject*>(f.list()), 2 * 3));
    QCOMPARE(description(1), QStringLiteral("2 files, total 4 bytes"));
    f.button("cmdAdd")->setFocus();
    QCOMPARE(description(1), QString());
}

void TestAccessibility::spoken_sizes_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0 bytes");
    QTest::newRow("one byte") << QStringLiteral("1") << QStringLiteral("1 byte");
    QTest::newRow("grouped") << QStringLiteral("137 438 953 408") << QStringLiteral("137438953408 bytes");
    QTest::newRow("kibibytes") << QStringLiteral("2.92 KiB") << QStringLiteral("2.92 kibibytes");
    QTest::newRow("one kibibyte") << QStringLiteral("1 KiB") << QStringLiteral("1 kibibyte");
    QTest::newRow("comma") << QStringLiteral("1,5 MiB") << QStringLiteral("1,5 mebibytes");
    QTest::newRow("gibibytes") << QStringLiteral("1.99 GiB") << QStringLiteral("1.99 gibibytes");
}

void TestAccessibility::spoken_sizes() {
    QFETCH(QString, shown);
    QFETCH(QString, spoken);
    QCOMPARE(quorbel::spoken_size(shown), spoken);
}

void TestAccessibility::overall_share_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("bar");
    QTest::addColumn<QList<qulonglong>>("sectors");
    QTest::addColumn<double>("percent");
    const QList<qulonglong> alike;
    const QList<qulonglong> small_then_large{1000, 3000};
    QTest::newRow("measuring") << QStringLiteral("sizes") << 0.0 << alike << 0.0;
    QTest::newRow("first file starts") << QStringLiteral("1/4") << 0.0 << alike << 0.0;
    QTest::newRow("half the first") << QStringLiteral("1/4") << 0.5 << alike << 12.5;
    QTest::newRow("third starts") << QStringLiteral("3/4") << 0.0 << alike << 50.0;
    QTest::newRow("last nearly done") << QStringLiteral("4/4") << 0.9 << alike << 97.5;
    QTest::newRow("not a file") << QStringLiteral("5/4") << 0.5 << alike << 0.0;
    QTest::newRow("half the small one") << QStringLiteral("1/2") << 0.5 << small_then_large << 12.5;
    QTest::newRow("the large one starts") << QStringLiteral("2/2") << 0.0 << small_then_large << 25.0;
    QTest::newRow("half the large one") << QStringLiteral("2/2") << 0.5 << small_then_large << 62.5;
    QTest::newRow("an empty file counts nothing") << QStringLiteral("3/3") << 0.0 << QList<qulonglong>{1, 0, 3} << 25.0;
    QTest::newRow("sectors of other files") << QStringLiteral("1/2") << 0.5 << QList<qulonglong>{10} << 25.0;
    QTest::newRow("all files empty") << QStringLiteral("2/2") << 0.5 << QList<qulonglong>{0, 0} << 75.0;
}

void TestAccessibility::overall_share() {
    QFETCH(QString, label);
    QFETCH(double, bar);
    QFETCH(QList<qulonglong>, sectors);
    QFETCH(double, percent);
    QCOMPARE(quorbel::overall_percent(label, bar, {sectors.begin(), sectors.end()}), percent);
}

void TestAccessibility::focus_after_each_command_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("focused_after");
    // The dialogs are answered by the fake: the export and the list work hold the buttons meanwhile.
    QTest::newRow("Add") << QStringLiteral("cmdAdd") << QStringLiteral("cmdAdd");
    QTest::newRow("Export") << QStringLiteral("cmdExport") << QStringLiteral("cmdExport");
    QTest::newRow("Export cancelled") << QStringLiteral("cmdExport cancel") << QStringLiteral("cmdExport");
    QTest::newRow("up") << QStringLiteral("cmdUp") << QStringLiteral("cmdUp");
    QTest::newRow("down") << QStringLiteral("cmdDown") << QStringLiteral("cmdDown");
    QTest::newRow("Delete of one") << QStringLiteral("cmdDelete") << QStringLiteral("cmdDelete");
    QTest::newRow("Delete of the last") << QStringLiteral("cmdDelete all") << QStringLiteral("lstFiles");
    QTest::newRow("Save list from the list") << QStringLiteral("mnuSaveList") << QStringLiteral("lstFiles");
    QTest::newRow("Check from Exit") << QStringLiteral("mnuCheck") << QStringLiteral("cmdExit");
    QTest::newRow("Open list from Add") << QStringLiteral("mnuOpenList") << QStringLiteral("cmdAdd");
    QTest::newRow("exit question answered No") << QStringLiteral("cmdExit") << QStringLiteral("cmdExit");
}

void TestAccessibility::focus_after_each_command() {
    QFETCH(QString, command);
    QFETCH(QString, focused_after);
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    const QString a = f.file(QStringLiteral("a"), 700);
    f.add({a, f.file(QStringLiteral("b"), 600)});
    const QString data_file = f.dir.filePath(QStringLiteral("out.dat"));
    f.export_to(data_file);
    f.add({f.file(QStringLiteral("c"), 10)}); // the list changed: Exit asks

    const QString name = command.section(QLatin1Char(' '), 0, 0);
    if (name.startsWith(QLatin1String("mnu"))) {
        const QString list_file = f.dir.filePath(QStringLiteral("list.txt"));
        if (name == QLatin1String("mnuOpenList"))
            f.save_list(list_file);
        QWidget* from = name == QLatin1String("mnuCheck")      ? f.button("cmdExit")
                        : name == QLatin1String("mnuOpenList") ? f.button("cmdAdd")
                                                               : static_cast<QWidget*>(f.list());
        from->setFocus();
        if (name == QLatin1String("mnuCheck"))
            f.check(data_file);
        else if (name == QLatin1String("mnuOpenList"))
            f.open_list(list_file);
        else
            f.save_list(list_file);
    } else {
        QAbstractButton* button = f.button(qPrintable(name));
        button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);
        if (command == QLatin1String("cmdAdd"))
            f.add({f.file(QStringLiteral("d"), 10)});
        else if (command == QLatin1String("cmdExport"))
            f.export_to(data_file);
        else if (command == QLatin1String("cmdDelete all")) {
            f.list()->selectAll();
            button->click();
        } else if (command == QLatin1String("cmdExport cancel")) {
            QSignalSpy ended(f.window.get(), &quorbel::Form1::exportEnded);
            button->click();
            QCOMPARE(ended.size(), 1);
        } else
            button->click();
    }
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused != nullptr);
    QCOMPARE(focused->objectName(), focused_after);
}

void TestAccessibility::progress_value_only_grows_over_the_whole_export() {
    WindowFixture f;
    f.window->set_draw_interval(std::chrono::hours(1));
    f.window->show();
    // Files of 2100, 4200 and 2100 sectors: the bar restarts for each one after two or four sector reports.
    f.add({f.file(QStringLiteral("a"), pattern(2100 * 512, 1)), f.file(QStringLiteral("b"), pattern(4200 * 512, 2)),
           f.file(QStringLiteral("c"), pattern(2100 * 512, 3))});
    auto* bar = f.control<quorbel::PreciseProgressBar>("prgProgress");
    QList<double> values;
    QList<int> drawn_bar;
    QStringList spoken_labels;
    f.window->set_report_hook([&](const quorbel::ProgressSnapshot&) {
        QMetaObject::invokeMethod(
            f.window.get(),
            [&] {
                f.window->draw_progress();
                values.append(interface_of(bar)->valueInterface()->currentValue().toDouble());
                drawn_bar.append(bar->value());
                spoken_labels.append(interface_of(f.control("lblProgress"))->text(QAccessible::Name));
            },
            Qt::BlockingQueuedConnection);
    });
    f.export_to(f.dir.filePath(QStringLiteral("out.dat")));

    // sizes, then per file its start and its sector reports.
    QCOMPARE(values.size(), 12);
    QCOMPARE(spoken_labels.first(), QStringLiteral("measuring the files"));
    QCOMPARE(spoken_labels.at(4), QStringLiteral("file 2 of 3"));
    QCOMPARE(values.at(4), 25.0); // the first file is a quarter of the sectors
    QCOMPARE(spoken_labels.at(9), QStringLiteral("file 3 of 3"));
    QCOMPARE(values.at(9), 75.0);
    QVERIFY2(*std::max_element(drawn_bar.begin(), drawn_bar.end()) > drawn_bar.at(4), "the bar restarts per file");
    for (qsizetype i = 1; i < values.size(); ++i)
        QVERIFY2(values[i] >= values[i - 1],
                 qPrintable(QStringLiteral("value %1 fell at report %2").arg(values[i]).arg(i)));
    QVERIFY(values.last() > 90.0 && values.last() < 100.0);
}

void TestAccessibility::moving_entries_tells_no_focus_while_the_list_has_none() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 2), f.file(QStringLiteral("c"), 3)});
    {
        f.button("cmdUp")->setFocus();
        Recorder told;
        f.button("cmdUp")->click();
        f.button("cmdDown")->setFocus();
        f.button("cmdDown")->click();
        f.button("cmdDown")->click();
        QVERIFY(!told.events.empty());     // the list told its change
        QCOMPARE(told.focus_changes(), 1); // the focus moving to down
        QCOMPARE(told.last_focus().first, f.button("cmdDown"));
    }

    // In the list, the current entry is the focus: moving into it and a Delete there tell it, by its first cell
    // (the header's three cells come before the rows').
    Recorder told;
    const auto current_cell = [&] { return (f.list()->currentIndex().row() + 1) * 3; };
    f.list()->setFocus();
    QTRY_COMPARE(told.last_focus(), std::pair(static_cast<QObject*>(f.list()), current_cell()));
    told.events.clear();
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(told.last_focus(), std::pair(static_cast<QObject*>(f.list()), current_cell()));
    QVERIFY(interface_of(f.list())->text(QAccessible::Description).startsWith(QLatin1String("2 files, total ")));
}

void TestAccessibility::a_command_on_a_button_tells_what_became_of_the_list() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 1), f.file(QStringLiteral("b"), 2), f.file(QStringLiteral("c"), 3000)});
    QWidget* announcer = f.control("announcer");
    QVERIFY(announcer != nullptr);
    QCOMPARE(interface_of(announcer)->role(), QAccessible::Notification);
    // What the announcer says: the name it has each time it appears, which a screen reader speaks.
    const auto said = [&](const Recorder& told) {
        QStringList texts;
        for (const Told& t : told.events) {
            if (t.type == QAccessible::ObjectShow && t.object == announcer)
                texts.append(interface_of(announcer)->text(QAccessible::Name));
        }
        return texts;
    };
    QAbstractButton* up = f.button("cmdUp");
    up->setFocus();
    {
        Recorder told;
        up->click();
        QCOMPARE(said(told), QStringList{QStringLiteral("c, 2 of 3; 3 files, total 3003 bytes")});
        QCOMPARE(told.focus_changes(), 0);
    }
    QCOMPARE(up->accessibleName(), QStringLiteral("Move up"));
    // The check box keeps the focus while the sizes change, and the total is said the way it is shown now.
    auto* units = f.control<QCheckBox>("chkSI");
    units->setFocus();
    {
        Recorder told;
        units->click();
        QCOMPARE(said(told), QStringList{QStringLiteral("c, 2 of 3; 3 files, total 2.93 kibibytes")});
    }
    // Delete on its button: the entry that is current now and the new count.
    QAbstractButton* remove = f.button("cmdDelete");
    remove->setFocus();
    Recorder told;
    remove->click();
    QCOMPARE(said(told), QStringList{QStringLiteral("b, 2 of 2; 2 files, total 3 bytes")});
    QVERIFY(!announcer->isVisibleTo(f.window.get()) || announcer->size().isEmpty()); // nothing to see
}

void TestAccessibility::the_open_context_menu_is_in_the_tree() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.add({f.file(QStringLiteral("a"), 1)});
    auto* menu = f.window->findChild<QMenu*>(QStringLiteral("mnuList"));
    QAccessibleInterface* application = interface_of(qApp);
    const int closed = application->childCount();
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Opened from the keyboard, it starts on its first command, which a screen reader then hears.
    QVERIFY(menu->activeAction() != nullptr);
    QCOMPARE(menu->activeAction()->objectName(), QStringLiteral("mnuSaveList"));
    QCOMPARE(application->childCount(), closed + 1);
    QAccessibleInterface* open = interface_of(menu);
    QCOMPARE(open->parent(), application);
    QCOMPARE(application->indexOfChild(open), closed);
    QCOMPARE(application->child(closed), open);
    // Its commands with their shortcuts, which a screen reader says as the accelerators.
    QStringList commands;
    for (int i = 0; i < open->childCount(); ++i) {
        QAccessibleInterface* item = open->child(i);
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QCOMPARE(item->parent(), open);
        QCOMPARE(open->indexOfChild(item), i);
        QAccessibleActionInterface* press = item->actionInterface();
        QVERIFY(press != nullptr);
        commands.append(item->text(QAccessible::Name) + QLatin1Char(' ') +
                        press->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(QLatin1Char(';')));
    }
    QCOMPARE(commands, (QStringList{QStringLiteral("Save list as… ;;Ctrl+S"), QStringLiteral("Open list… ;;Ctrl+O"),
                                    QStringLiteral("Check a data file… ;;Ctrl+K")}));
    QVERIFY(open->child(0)->state().focused);
    // The keyboard is in the menu: the window behind it is not the active one meanwhile, so that its losing the
    // focus to the menu is not heard as the window coming back.
    QAccessibleInterface* window = interface_of(f.window.get());
    QVERIFY(!window->state().active);
    menu->hide();
    QCOMPARE(application->childCount(), closed);
    QVERIFY(window->state().active);
}

void TestAccessibility::return_presses_the_focused_button_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
}

void TestAccessibility::return_presses_the_focused_button() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, pressed);
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto* add = f.control<QPushButton>("cmdAdd");
    const QSize size = add->size();
    add->setFocus();
    QTest::keyClick(add, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(f.dialogs.shown.size(), pressed ? 1 : 0);
    // Still no default button, and the same size: nothing of the button's look changes for it.
    QVERIFY(!add->isDefault() && !add->autoDefault());
    QCOMPARE(add->size(), size);
}

void TestAccessibility::window_is_active_again_when_the_focus_came_back_under_a_popup() {
    WindowFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // A dialog with a popup open, as a file dialog's name completion.
    QWidget dialog;
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget popup(&dialog, Qt::Popup);
    popup.resize(50, 50);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // The dialog closes and the window system gives the focus back to the window before the popup has gone.
    dialog.hide();
    f.window->windowHandle()->requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), f.window->windowHandle());
    popup.hide();
    QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
