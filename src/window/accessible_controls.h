// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace quorbel {

class FocusReturn;

// Makes the window's controls tell a screen reader what they do, without changing what the window shows:
// names and descriptions where the captions are short, the labels tied to what they label, the number
// column's header said as a word, Return and Enter pressing the focused button, the window's own
// accessible interfaces, and the window kept active after a dialog that closed with a popup open.
// focus_return keeps the focus on the list where a button that had it is disabled. Called once the window
// has created its controls (found by their object names).
void make_accessible(QWidget& window, FocusReturn& focus_return);

} // namespace quorbel
