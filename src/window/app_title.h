// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quorbel {

// The window's caption and the title of every message box; the build defines the name.
inline QString application_title() {
    return QStringLiteral(QUORBEL_APP_NAME);
}

} // namespace quorbel
