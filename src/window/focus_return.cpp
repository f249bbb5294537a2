// SPDX-License-Identifier: MIT
#include "window/focus_return.h"

#include <QApplication>
#include <QEvent>

namespace quorbel {

namespace {

void focus(QWidget* target) {
    if (target != nullptr && target->isEnabled() && target->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace

void FocusReturn::watch(QWidget& button) {
    button.installEventFilter(this);
}

void FocusReturn::note() {
    if (m_fallback == nullptr)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || focused->window() != m_fallback->window())
        focused = m_fallback->window()->focusWidget(); // the window is not the active one, as behind a dialog
    m_noted = focused;
}

void FocusReturn::give_back() {
    QWidget* target = m_noted;
    m_noted = nullptr;
    if (target == nullptr || !target->isEnabled() || !target->isVisible())
        target = m_fallback;
    focus(target);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = static_cast<QWidget*>(watched);
    // Qt disables the widget first, then moves its focus on, then tells it that it was disabled.
    if (event->type() == QEvent::FocusOut && !widget->isEnabled())
        m_lost_by_disabling = widget;
    else if (event->type() == QEvent::EnabledChange && m_lost_by_disabling == widget) {
        m_lost_by_disabling = nullptr;
        focus(m_fallback);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorbel
