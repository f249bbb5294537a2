// SPDX-License-Identifier: MIT
#include "window/dialog_folders.h"

#include <QDir>
#include <QFileInfo>

namespace quorbel {

QString folder_of(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString existing_folder(const QString& folder) {
    for (QString f = folder; !f.isEmpty(); f = f == QStringLiteral("/") ? QString() : folder_of(f)) {
        if (QFileInfo(f).isDir())
            return f;
    }
    return QDir::currentPath();
}

QString file_name_of(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace quorbel
