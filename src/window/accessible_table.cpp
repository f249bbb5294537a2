// SPDX-License-Identifier: MIT
#include "window/accessible_table.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <utility>

namespace quorbel {

namespace {

// The text a screen reader says for a cell or a header: the one given for it, else the one shown.
QString spoken(const QVariant& given, const QVariant& shown) {
    const QString text = given.toString();
    return text.isEmpty() ? shown.toString() : text;
}

// What both kinds of cell share: the view, the place, and that they have no children of their own.
class CellBase : public QAccessibleInterface {
public:
    CellBase(QTreeView& view, int row, int column)
        : m_view(&view)
        , m_row(row)
        , m_column(column) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view != nullptr ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {} // nothing in the list is edited in place

    [[nodiscard]] int row() const { return m_row; }
    [[nodiscard]] int column() const { return m_column; }

protected:
    QPointer<QTreeView> m_view;
    int m_row;
    int m_column;
};

// A column's header: its caption, or the word a screen reader should say for it ("Number" for "n").
class HeaderCell final : public CellBase {
public:
    HeaderCell(QTreeView& view, int column)
        : CellBase(view, -1, column) {}

    bool isValid() const override {
        return m_view != nullptr && m_view->model() != nullptr && m_column < m_view->model()->columnCount();
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name)
            return {};
        const QAbstractItemModel& model = *m_view->model();
        return spoken(model.headerData(m_column, Qt::Horizontal, Qt::AccessibleTextRole),
                      model.headerData(m_column, Qt::Horizontal, Qt::DisplayRole));
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !isValid() || m_view->header()->isHidden();
        return s;
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QHeaderView& header = *m_view->header();
        const QRect in_header(header.sectionViewportPosition(m_column), 0, header.sectionSize(m_column),
                              header.height());
        return QRect(header.viewport()->mapToGlobal(in_header.topLeft()), in_header.size());
    }
};

// A cell of a row: what it says, whether it is selected or current, and where it is.
class BodyCell final : public CellBase, public QAccessibleTableCellInterface {
public:
    using CellBase::CellBase;

    bool isValid() const override {
        const QAbstractItemModel* model = m_view != nullptr ? m_view->model() : nullptr;
        return model != nullptr && m_row < model->rowCount(m_view->rootIndex()) &&
               m_column < model->columnCount(m_view->rootIndex());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const QModelIndex cell = index();
        if (t == QAccessible::Name)
            return spoken(cell.data(Qt::AccessibleTextRole), cell.data(Qt::DisplayRole));
        if (t == QAccessible::Description)
            return cell.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    QAccessible::State state() const override;
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect in_view = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(in_view.topLeft()), in_view.size());
    }

    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    bool isSelected() const override { return isValid() && m_view->selectionModel()->isSelected(index()); }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    [[nodiscard]] QModelIndex index() const { return m_view->model()->index(m_row, m_column, m_view->rootIndex()); }
};

QAccessible::State BodyCell::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invisible = true;
        return s;
    }
    const QModelIndex cell = index();
    s.focusable = true;
    s.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
    s.selected = m_view->selectionModel()->isSelected(cell);
    // The current cell is where the keyboard is only while the list has the focus.
    s.focused = m_view->hasFocus() && m_view->currentIndex() == cell;
    s.disabled = !cell.flags().testFlag(Qt::ItemIsEnabled);
    s.offscreen = !m_view->viewport()->rect().intersects(m_view->visualRect(cell));
    return s;
}

QList<QAccessibleInterface*> BodyCell::columnHeaderCells() const {
    QAccessibleInterface* table = parent();
    if (!isValid() || table == nullptr || m_view->header()->isHidden())
        return {};
    if (QAccessibleInterface* header = table->child(m_column))
        return {header};
    return {};
}

class TableInterface final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableInterface(QTreeView& view)
        : QAccessibleWidget(&view, QAccessible::Table) {}
    ~TableInterface() override {
        for (const auto& [place, cell] : m_cells)
            QAccessible::deleteAccessibleInterface(cell.id);
    }
    TableInterface(const TableInterface&) = delete;
    TableInterface& operator=(const TableInterface&) = delete;

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const auto mode = view().selectionMode();
        s.multiSelectable = mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection;
        s.extSelectable = mode == QAbstractItemView::ExtendedSelection;
        return s;
    }

    // The header's cells, then the rows' cells, row by row.
    int childCount() const override { return (header_rows() + rowCount()) * columnCount(); }
    QAccessibleInterface* child(int index) const override {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        const int row = index / columns - header_rows();
        return row < 0 ? header_cell(index % columns) : cellAt(row, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* cell = dynamic_cast<const CellBase*>(child);
        if (cell == nullptr || cell->parent() != this || !cell->isValid())
            return -1;
        return (cell->row() + header_rows()) * columnCount() + cell->column();
    }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view().currentIndex();
        if (!view().hasFocus() || !current.isValid())
            return nullptr;
        return cellAt(current.row(), current.column());
    }

    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        return cached({row, column}, [&] { return new BodyCell(view(), row, column); });
    }
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override {
        QAccessibleInterface* header = header_cell(column);
        return header != nullptr ? header->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return model().columnCount(view().rootIndex()); }
    int rowCount() const override { return model().rowCount(view().rootIndex()); }

    int selectedCellCount() const override { return static_cast<int>(selection().selectedIndexes().size()); }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override {
        return selection().isColumnSelected(column, view().rootIndex());
    }
    bool isRowSelected(int row) const override { return selection().isRowSelected(row, view().rootIndex()); }
    bool selectRow(int row) override { return select_row(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return select_row(row, QItemSelectionModel::Deselect); }
    // The list selects whole rows, never a column.
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    [[nodiscard]] QTreeView& view() const { return *static_cast<QTreeView*>(widget()); }
    [[nodiscard]] QAbstractItemModel& model() const { return *view().model(); }
    [[nodiscard]] QItemSelectionModel& selection() const { return *view().selectionModel(); }
    [[nodiscard]] int header_rows() const { return view().header()->isHidden() ? 0 : 1; }

    [[nodiscard]] QAccessibleInterface* header_cell(int column) const {
        if (column < 0 || column >= columnCount())
            return nullptr;
        return cached({-1, column}, [&] { return new HeaderCell(view(), column); });
    }
    // The one interface for a place, made the first time it is asked for; Qt's registry owns it.
    template <typename Make> QAccessibleInterface* cached(std::pair<int, int> place, Make make) const {
        if (const auto found = m_cells.find(place); found != m_cells.end())
            return QAccessible::accessibleInterface(found->second.id);
        QAccessibleInterface* made = make();
        m_cells.emplace(place, Known{QAccessible::registerAccessibleInterface(made), made->text(QAccessible::Name)});
        return made;
    }
    bool select_row(int row, QItemSelectionModel::SelectionFlag how);
    void tell_new_names(const QAccessibleTableModelChangeEvent& event) const;
    void forget_places_beyond_the_table();

    // A cell a screen reader may know, and the name it was last told.
    struct Known {
        QAccessible::Id id;
        QString name;
    };
    mutable std::map<std::pair<int, int>, Known> m_cells;
};

QAccessibleInterface* TableInterface::childAt(int x, int y) const {
    const QPoint at(x, y);
    const QHeaderView& header = *view().header();
    if (header.isVisible() && header.rect().contains(header.mapFromGlobal(at)))
        return header_cell(header.logicalIndexAt(header.viewport()->mapFromGlobal(at)));
    const QModelIndex index = view().indexAt(view().viewport()->mapFromGlobal(at));
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QList<QAccessibleInterface*> TableInterface::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (const QModelIndex& index : selection().selectedIndexes()) {
        if (QAccessibleInterface* cell = cellAt(index.row(), index.column()))
            cells.append(cell);
    }
    return cells;
}

QList<int> TableInterface::selectedColumns() const {
    QList<int> columns;
    for (const QModelIndex& index : selection().selectedColumns())
        columns.append(index.column());
    std::sort(columns.begin(), columns.end());
    return columns;
}

QList<int> TableInterface::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : selection().selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool TableInterface::select_row(int row, QItemSelectionModel::SelectionFlag how) {
    const auto mode = view().selectionMode();
    if (row < 0 || row >= rowCount() || mode == QAbstractItemView::NoSelection)
        return false;
    QItemSelectionModel::SelectionFlags flags = how | QItemSelectionModel::Rows;
    if (how == QItemSelectionModel::Select && mode == QAbstractItemView::SingleSelection)
        flags |= QItemSelectionModel::Clear;
    // Through the view's own selection, so the window takes it as it takes a click.
    selection().select(model().index(row, 0, view().rootIndex()), flags);
    return true;
}

void TableInterface::modelChange(QAccessibleTableModelChangeEvent* event) {
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
        tell_new_names(*event);
    else
        forget_places_beyond_the_table();
}

// A screen reader keeps what it was told of a cell; a cell whose text changed says so.
void TableInterface::tell_new_names(const QAccessibleTableModelChangeEvent& event) const {
    const auto in = [](int value, int first, int last) {
        return first < 0 || (value >= first && (last < 0 || value <= last));
    };
    for (auto& [place, cell] : m_cells) {
        if (place.first < 0 || !in(place.first, event.firstRow(), event.lastRow()) ||
            !in(place.second, event.firstColumn(), event.lastColumn()))
            continue;
        QAccessibleInterface* known = QAccessible::accessibleInterface(cell.id);
        QString name = known->text(QAccessible::Name);
        if (name == cell.name)
            continue;
        cell.name = std::move(name);
        QAccessibleEvent renamed(known, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

// Rows or columns came or went: a place that is no longer in the table has no cell any more.
void TableInterface::forget_places_beyond_the_table() {
    const int rows = rowCount();
    const int columns = columnCount();
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (it->first.first < rows && it->first.second < columns) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it->second.id);
        it = m_cells.erase(it);
    }
}

} // namespace

QAccessibleInterface* accessible_table(QTreeView& view) {
    return new TableInterface(view);
}

} // namespace quorbel
