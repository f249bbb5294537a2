// SPDX-License-Identifier: MIT
#include "window/keys_up.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace quorbel {

namespace {

// The physical key where the platform tells it (a release may carry another key code than its press, as Tab
// released after Shift), else the key code.
quint32 key_of(const QKeyEvent& event) {
    return event.nativeScanCode() != 0 ? event.nativeScanCode() : static_cast<quint32>(event.key());
}

} // namespace

KeysUp::KeysUp() {
    qApp->installEventFilter(this);
}

KeysUp::~KeysUp() = default;

bool KeysUp::wait(const QWidget* window, std::chrono::milliseconds cap) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_last_press + cap - std::chrono::steady_clock::now());
    const bool waits = any_down() && left.count() > 0;
    if (waits) {
        QEventLoop loop;
        QTimer::singleShot(left, &loop, &QEventLoop::quit);
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
    }
    m_down.clear(); // a key still down after the cap holds nothing back any more
    return !waits || window == nullptr || window->isVisible();
}

bool KeysUp::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto& key = *static_cast<const QKeyEvent*>(event);
    if (key.isAutoRepeat())
        return QObject::eventFilter(watched, event);
    if (type == QEvent::KeyPress) {
        m_down.insert(key_of(key));
        m_last_press = std::chrono::steady_clock::now();
    } else if (!event->spontaneous() || !QAccessible::isActive()) {
        m_down.remove(key_of(key));
        if (m_down.isEmpty() && m_waiting != nullptr)
            m_waiting->quit();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorbel
