// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAbstractItemView;
class QWidget;

namespace quorbel {

// After a command or a refresh, a screen reader hears what became of the list, where the keyboard focus is:
// in the list, its current entry is told as the focus; on a control watched by tell_state_on (the buttons
// and the check box, which keep the focus while they change the list), the window's announcer says the
// list's state, "gamma.dat, 2 of 5; 5 files, total 2200000 bytes". Where the focus is still behind a closing
// dialog, the control it comes back to says the state after its own name, "Add. gamma.dat, 2 of 5; ...",
// until the focus leaves it again. summary is what the list holds (list_summary).
void tell_list_state(QAbstractItemView& list, const QString& summary);

// Lets control tell the list's state after a command; its accessible name is its own again once the focus
// leaves it.
void tell_state_on(QWidget& control);

// The current entry as a screen reader says it: its file name and its place, "gamma.dat, 2 of 5"; empty
// when the list is empty.
[[nodiscard]] QString current_entry_text(const QAbstractItemView& list);

} // namespace quorbel
