// SPDX-License-Identifier: MIT
#include "window/announcer.h"

namespace quorbel {

Announcer::Announcer(QWidget* window)
    : QWidget(window) {
    setObjectName(QStringLiteral("announcer"));
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Announcer::announce(const QString& text) {
    // Appearing is what a screen reader speaks; it appears anew for every text.
    hide();
    setAccessibleName(text);
    show();
}

Announcer* Announcer::of(const QWidget& window) {
    return window.findChild<Announcer*>(QStringLiteral("announcer"), Qt::FindDirectChildrenOnly);
}

} // namespace quorbel
