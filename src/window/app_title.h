#pragma once

#include <QString>

namespace quorbel {

// The window's caption and the title of every message box.
inline QString application_title() {
    return QStringLiteral("Quorbel data file creator");
}

} // namespace quorbel
