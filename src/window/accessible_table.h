// SPDX-License-Identifier: MIT
#pragma once

class QAccessibleInterface;
class QTreeView;

namespace quorbel {

// A flat list with columns as a screen reader should find it: a table, not a tree (Qt makes every tree view a
// tree, and keeps its own table interface to itself). Its children are the header's cells, then the rows'
// cells row by row, as Qt counts them in the events the view sends (focus, selection), so those events name
// the right cell. A screen reader walks it by rows and columns: "row 2 of 5", each cell with its column's
// header, the text a cell gives for Qt::AccessibleTextRole ("3000000 bytes") in place of the one it shows,
// which rows are selected and which cell is current. The cells are places in the table (row and column), so
// one stays the same object while a refresh rewrites what it shows; a changed text is told as the cell's new
// name.
[[nodiscard]] QAccessibleInterface* accessible_table(QTreeView& view);

} // namespace quorbel
