// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

namespace quorbel {

// File names on Linux are bytes, and not every name is valid UTF-8; a QString cannot carry such a name
// unchanged (QFile::encodeName(QFile::decodeName(name)) differs from name). These give the exact bytes.

// The path of a local file URL as its percent-decoded bytes ("//host" first when the URL names a host).
[[nodiscard]] QByteArray local_file_bytes(const QUrl& url);

// The bytes of a path that a file dialog returned as text. Where a name of the path held bytes that are not
// UTF-8, the text holds replacement characters instead; such a name is looked up in its folder and taken
// when exactly one name there reads the same; when several do, the result is empty, since no one file is
// known to be the chosen one. Every other name is taken as its UTF-8 bytes.
[[nodiscard]] QByteArray chosen_file_bytes(const QString& path);

// The bytes of a local file URL that a file dialog returned. Where its bytes are not UTF-8, the dialog passed
// the name on unchanged, and they are taken as they are. Where they are, a name that the dialog could only
// show with replacement characters is looked up as chosen_file_bytes does; where several names read alike,
// the result is the URL's own bytes, which name none of them (shown_alike_by_several tells this case).
[[nodiscard]] QByteArray dialog_path_bytes(const QUrl& url);

// Whether path is the text of a name shown with replacement characters that several names of its folder
// read as, so that it stands for no one file; such a path names nothing itself.
[[nodiscard]] bool shown_alike_by_several(const QByteArray& path);

} // namespace quorbel
