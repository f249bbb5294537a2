// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAbstractItemView;
class QWidget;

namespace quorbel {

// After a command or a refresh, a screen reader hears what became of the list, where the keyboard focus is:
// in the list, its current entry is told as the focus; on a control watched by describe_state_on (the
// buttons and the check box, which keep the focus while they change the list), the control's description
// says the list's state, "Moves the selected entries up one place. gamma.dat, 2 of 5; 5 files, total
// 2.2 mebibytes", until the focus leaves it. summary is what the list holds (list_summary).
void tell_list_state(QAbstractItemView& list, const QString& summary);

// Lets control's description carry the list's state after a command; it is the control's own description
// again once the focus leaves it.
void describe_state_on(QWidget& control);

// The current entry as a screen reader says it: its file name and its place, "gamma.dat, 2 of 5"; empty
// when the list is empty.
[[nodiscard]] QString current_entry_text(const QAbstractItemView& list);

} // namespace quorbel
