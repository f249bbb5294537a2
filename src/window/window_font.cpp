// SPDX-License-Identifier: MIT
#include "window/window_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace quorbel {

QFont window_font() {
    constexpr double points = 8.25;
    const QString designed = QStringLiteral("MS Sans Serif");
    QFont font;
    if (QFontDatabase::families().contains(designed, Qt::CaseInsensitive)) {
        font.setFamily(designed);
    } else {
        // The generic family lets the system's font configuration pick its default sans-serif face.
        font.setFamily(QStringLiteral("sans-serif"));
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace quorbel
