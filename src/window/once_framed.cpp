// SPDX-License-Identifier: MIT
#include "window/once_framed.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace quorbel {

namespace {

// Watches the widget until it is shown, then its window until that is exposed.
class FrameWatcher final : public QObject {
public:
    FrameWatcher(QWidget& window, std::function<void(const QMargins&)> framed)
        : QObject(&window)
        , m_window(window)
        , m_framed(std::move(framed)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show && m_window.windowHandle() != nullptr) {
            m_window.removeEventFilter(this);
            m_window.windowHandle()->installEventFilter(this);
        } else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose &&
                   m_window.windowHandle()->isExposed()) {
            m_window.windowHandle()->removeEventFilter(this);
            const QMargins frame = m_window.windowHandle()->frameMargins();
            std::exchange(m_framed, {})(frame);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& m_window;
    std::function<void(const QMargins&)> m_framed;
};

} // namespace

void once_framed(QWidget& window, std::function<void(const QMargins& frame)> framed) {
    new FrameWatcher(window, std::move(framed));
}

} // namespace quorbel
