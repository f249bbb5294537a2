// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAbstractItemView;
class QMenu;
class QModelIndex;

namespace quorbel {

// Tells a screen reader the list's current entry as the focus, but only while the list has the keyboard
// focus: when the focus comes into the list, and after a refresh changed the entries under it (a Delete).
// Told a cell of a table, a screen reader reads the cell and not the table it came into, so the cell told
// also carries the list's description ("3 files, total 9000 bytes"), until the current entry moves on
// (forget_list_description).
void tell_current_entry(QAbstractItemView& view);

// The cell no longer describes the whole list: the current entry moved from it, or the focus left the list.
void forget_list_description(QAbstractItemView& view, const QModelIndex& cell);

// A menu opened from the keyboard starts on its first command that is available, as desktop menus do, so that
// a screen reader hears that the menu opened and where it is.
void select_first_command(QMenu& menu);

// What the list holds, as a screen reader says it: "3 files, total 9000 bytes", "no files".
[[nodiscard]] QString list_summary(int count, const QString& total_text);

} // namespace quorbel
