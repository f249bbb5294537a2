// SPDX-License-Identifier: MIT
#include "window/no_saved_settings.h"

#include <QSettings>
#include <QString>

namespace quorbel {

void disable_saved_settings() {
    // No folder can be made below a device, not even by root.
    const QString nowhere = QStringLiteral("/dev/null/settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, nowhere);
}

} // namespace quorbel
