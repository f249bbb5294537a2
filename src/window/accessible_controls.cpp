// SPDX-License-Identifier: MIT
#include "window/accessible_controls.h"

#include "window/accessible_interfaces.h"
#include "window/announcer.h"
#include "window/focus_return.h"
#include "window/return_presses_button.h"
#include "window/spoken_state.h"
#include "window/window_activation.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTreeWidget>

namespace quorbel {

namespace {

struct Described {
    const char* name;
    const char* accessible_name;
    const char* description;
};

// The captions stay as designed; a screen reader hears these.
constexpr Described described[] = {
    {"cmdAdd", "Add", "Adds files to the list after the current entry"},
    {"cmdDelete", "Remove from list", "Removes the selected entries from the list; the files stay on the disk"},
    {"cmdUp", "Move up", "Moves the selected entries up one place"},
    {"cmdDown", "Move down", "Moves the selected entries down one place"},
    {"cmdExport", "Export", "Writes the data file from the list"},
    {"cmdExit", "Exit", "Closes the window"},
    {"chkSI", "SI units", "Shows the sizes in KiB, MiB and GiB instead of bytes"},
    {"lstFiles", "Files", ""},
    {"prgProgress", "Progress", "The share of the whole work done"},
};

template <typename T = QWidget> T* find(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

void make_accessible(QWidget& window, FocusReturn& focus_return) {
    install_accessible_interfaces();
    new Announcer(&window);
    new WindowActivation(&window);
    for (const Described& d : described) {
        QWidget* control = find(window, d.name);
        if (control == nullptr)
            continue;
        control->setAccessibleName(QString::fromUtf8(d.accessible_name));
        control->setAccessibleDescription(QString::fromUtf8(d.description));
    }
    auto* returns = new ReturnPressesButton(&window);
    for (const char* name : {"cmdAdd", "cmdDelete", "cmdUp", "cmdDown", "cmdExport", "cmdExit"}) {
        if (auto* button = find<QAbstractButton>(window, name)) {
            returns->watch(*button);
            focus_return.watch(*button);
            tell_state_on(*button);
        }
    }
    if (QWidget* units = find(window, "chkSI"))
        tell_state_on(*units);
    if (QWidget* list = find(window, "lstFiles"))
        focus_return.set_fallback(*list);
    // A label's buddy is what it labels, for a screen reader; neither takes the focus, so no shortcut moves.
    if (auto* total = find<QLabel>(window, "Label1"))
        total->setBuddy(find(window, "lblTotal"));
    if (auto* progress = find<QLabel>(window, "lblProgress"))
        progress->setBuddy(find(window, "prgProgress"));
    if (auto* list = find<QTreeWidget>(window, "lstFiles"))
        list->headerItem()->setData(0, Qt::AccessibleTextRole, QStringLiteral("Number"));
}

} // namespace quorbel
