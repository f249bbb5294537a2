// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAbstractItemView;
class QMenu;

namespace quorbel {

// Tells a screen reader the list's current entry as the focus, but only while the list has the keyboard
// focus: when the focus comes into the list, and after a refresh changed the entries under it (a Delete).
void tell_current_entry(QAbstractItemView& view);

// A menu opened from the keyboard starts on its first command that is available, as desktop menus do, so that
// a screen reader hears that the menu opened and where it is.
void select_first_command(QMenu& menu);

// What the list holds, as a screen reader says it: "3 files, total 9000 bytes", "no files".
[[nodiscard]] QString list_summary(int count, const QString& total_text);

} // namespace quorbel
