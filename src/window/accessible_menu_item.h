// SPDX-License-Identifier: MIT
#pragma once

class QAccessibleInterface;
class QAction;
class QMenu;

namespace quorbel {

// A command of the list's context menu as a screen reader finds it: Qt's own item gives its shortcut in a form
// that Orca takes for a mnemonic and does not say, so "Save list as…" was heard without "Ctrl+S". This one
// names the shortcut as the item's accelerator, and is otherwise what Qt's item is: its text, its state, its
// place, and pressing it.
[[nodiscard]] QAccessibleInterface* accessible_menu_item(QMenu& menu, QAction& action);

} // namespace quorbel
