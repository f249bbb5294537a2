// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

namespace quorbel {

// The style of the list of files: the application's style, except that the list's frame is drawn as the
// band between the list's edge and its contents. At a fractional scale factor the style's own frame line
// falls on the device pixel that the rounded viewport covers, so the right and bottom lines vanish; the
// band always keeps a whole device pixel of its own.
class ListFrameStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

} // namespace quorbel
