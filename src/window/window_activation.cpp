// SPDX-License-Identifier: MIT
#include "window/window_activation.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quorbel {

namespace {

QWidget* widget_of(QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window)
            return top;
    }
    return nullptr;
}

} // namespace

WindowActivation::WindowActivation(QObject* parent)
    : QObject(parent) {
    qApp->installEventFilter(this);
}

void WindowActivation::catch_up() {
    if (QApplication::activePopupWidget() != nullptr)
        return;
    QWidget* focused = widget_of(QGuiApplication::focusWindow());
    if (focused == nullptr || focused == QApplication::activeWindow())
        return;
    // activateWindow() cannot do this: the window system already has the window active and sends nothing.
    QApplication::setActiveWindow(focused);
}

bool WindowActivation::eventFilter(QObject* watched, QEvent* event) {
    // A popup that hides leaves popup mode only once its hiding is done; look again after that.
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
        QTimer::singleShot(0, this, [] { catch_up(); });
    return QObject::eventFilter(watched, event);
}

} // namespace quorbel
