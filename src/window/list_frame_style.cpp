// SPDX-License-Identifier: MIT
#include "window/list_frame_style.h"

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <cmath>

namespace quorbel {

namespace {

bool fractional(const QPainter& painter) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    return ratio != std::floor(ratio);
}

// The colour of the base style's frame line, as it draws it at a ratio of one.
QColor frame_colour(const QStyle& base, const QStyleOption& option, const QWidget* widget) {
    QImage sample(8, 8, QImage::Format_ARGB32_Premultiplied);
    sample.fill(Qt::transparent);
    QStyleOption copy(option);
    copy.rect = sample.rect();
    QPainter painter(&sample);
    base.drawPrimitive(QStyle::PE_Frame, &copy, &painter, widget);
    painter.end();
    return sample.pixelColor(0, sample.height() / 2);
}

} // namespace

void ListFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    const auto* frame = qobject_cast<const QFrame*>(widget);
    if (element != PE_Frame || frame == nullptr || option == nullptr || !fractional(*painter)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor colour = frame_colour(*baseStyle(), *option, widget);
    const QRectF outer = option->rect; // right() and bottom() are the far edges, not the last pixels
    const qreal band = frame->frameWidth();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRectF(outer.left(), outer.top(), outer.width(), band), colour);
    painter->fillRect(QRectF(outer.left(), outer.bottom() - band, outer.width(), band), colour);
    painter->fillRect(QRectF(outer.left(), outer.top(), band, outer.height()), colour);
    painter->fillRect(QRectF(outer.right() - band, outer.top(), band, outer.height()), colour);
    painter->restore();
}

} // namespace quorbel
