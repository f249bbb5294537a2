// SPDX-License-Identifier: MIT
#include "window/name_icon_provider.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

namespace quorbel {

QIcon NameIconProvider::icon(const QFileInfo& info) const {
    if (!info.isFile())
        return QFileIconProvider::icon(info);
    const QMimeType type = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
}

QString NameIconProvider::type(const QFileInfo& info) const {
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType type = m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

NameIconProvider& name_icon_provider() {
    static NameIconProvider provider;
    return provider;
}

} // namespace quorbel
