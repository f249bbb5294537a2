// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace quorbel {

// Keeps the widgets' active window in step with the window that has the keyboard focus, also when the focus
// moved while a popup was open. Qt 6.4 ignores a change of the focus window that comes while a popup is open
// (QApplication takes it for a late event of the popup) and does not look again when the popup closes. That
// happens when a file dialog closes on Return while its name completion is showing: the window system gives
// the focus back to the main window before the completion's popup has closed, and Qt then takes no window as
// active, so keys reach no control and a screen reader hears nothing. Once the last popup has closed, this
// makes the focus window's widget the active window, as Qt would have done.
class WindowActivation final : public QObject {
    Q_OBJECT

public:
    // Watches the whole application; one is enough, and a second one is harmless.
    explicit WindowActivation(QObject* parent = nullptr);

    // Makes the top-level widget of the focus window the active window, if no popup is open and it is not.
    static void catch_up();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quorbel
