// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorbel {

// Keeps the keyboard focus where a keyboard user expects it while the window enables and disables its
// buttons. Qt moves the focus of a button that is disabled on to the next control in the tab order (Export's
// to "SI units", where Space then toggles the size display); here it goes to the fallback, the list, instead.
// And once the window held its controls for a dialog or a work, the focus goes back to the control that
// started it: note() comes before the controls are disabled, give_back() once they are available again.
class FocusReturn final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Where the focus goes when the control that has it, or the noted one, is disabled.
    void set_fallback(QWidget& fallback) { m_fallback = &fallback; }
    // Sends the focus to the fallback when button loses it by being disabled.
    void watch(QWidget& button);

    // Notes the control that has the focus in the window, which is the one that started the command.
    void note();
    // Puts the focus back on the noted control, or on the fallback where that is disabled now.
    void give_back();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_fallback;
    QPointer<QWidget> m_noted;
    QPointer<QWidget> m_lost_by_disabling;
};

} // namespace quorbel
