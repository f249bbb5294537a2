// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace quorbel {

// The window's text face: "MS Sans Serif" at 8.25 points where it is installed, else the system's default
// sans-serif face at the same size.
[[nodiscard]] QFont window_font();

} // namespace quorbel
