// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <functional>

class QWidget;

namespace quorbel {

// Runs framed once, when the top-level window is first exposed on screen, with the frame that the window
// manager put around it by then (the window's frame margins; none without a window manager, or on a
// platform that draws no frame). Only then is the outer size of a window known.
void once_framed(QWidget& window, std::function<void(const QMargins& frame)> framed);

} // namespace quorbel
