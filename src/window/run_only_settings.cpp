#include "window/run_only_settings.h"

#include <QDir>
#include <QSettings>

namespace quorbel {

RunOnlySettings::RunOnlySettings()
    : m_folder(QDir::tempPath() + QStringLiteral("/quorbel-settings-XXXXXX")) {
    // Without a folder of its own the settings go nowhere at all (no one can make a folder below a device)
    // rather than to the user's configuration.
    const QString where = m_folder.isValid() ? m_folder.path() : QStringLiteral("/dev/null/settings");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, where);
}

} // namespace quorbel
