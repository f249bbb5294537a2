// SPDX-License-Identifier: MIT
#include "window/return_presses_button.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quorbel {

void ReturnPressesButton::watch(QAbstractButton& button) {
    button.installEventFilter(this);
}

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool return_key = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the keypad comes with the keypad modifier.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!return_key || !plain || button == nullptr || !button->isEnabled() || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    button->click();
    return true;
}

} // namespace quorbel
