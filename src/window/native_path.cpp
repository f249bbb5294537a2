// SPDX-License-Identifier: MIT
#include "window/native_path.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace quorbel {

namespace {

bool exists(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// The names in folder whose text reads as name: none, one, or (as a sign of several) two.
QByteArrayList find_names(const QByteArray& folder, const QString& name) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.isEmpty() ? "/" : folder.constData()), ::closedir);
    QByteArrayList found;
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray candidate(entry->d_name);
        if (QFile::decodeName(candidate) == name)
            found.append(candidate);
        if (found.size() > 1)
            break;
    }
    return found;
}

bool is_utf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

QByteArray local_file_bytes(const QUrl& url) {
    // Fully encoded, the path keeps every byte that is not UTF-8 as its %XX.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    return host.isEmpty() ? path : QByteArray("//") + QFile::encodeName(host) + path;
}

QByteArray chosen_file_bytes(const QString& path) {
    const QByteArray plain = QFile::encodeName(path);
    if (!path.contains(QChar::ReplacementCharacter) || !path.startsWith(QLatin1Char('/')) || exists(plain))
        return plain;
    // Name by name from the root: a name that is not found as text is looked up among its folder's names.
    QByteArray resolved;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QByteArray next = resolved + '/' + QFile::encodeName(name);
        if (!exists(next) && name.contains(QChar::ReplacementCharacter)) {
            const QByteArrayList found = find_names(resolved, name);
            if (found.size() > 1)
                return {}; // several files read the same: none of them can be told to be the one chosen
            if (found.size() == 1)
                next = resolved + '/' + found.first();
        }
        resolved = next;
    }
    return resolved;
}

QByteArray dialog_path_bytes(const QUrl& url) {
    const QByteArray bytes = local_file_bytes(url);
    if (!is_utf8(bytes))
        return bytes;
    const QByteArray resolved = chosen_file_bytes(QString::fromUtf8(bytes));
    return resolved.isEmpty() ? bytes : resolved;
}

bool shown_alike_by_several(const QByteArray& path) {
    if (!is_utf8(path) || exists(path))
        return false;
    const QString text = QString::fromUtf8(path);
    return text.contains(QChar::ReplacementCharacter) && chosen_file_bytes(text).isEmpty();
}

} // namespace quorbel
