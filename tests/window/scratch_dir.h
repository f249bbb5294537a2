// SPDX-License-Identifier: MIT
#pragma once

#include "scratch_folder.h"

#include <QFile>
#include <QString>

// The tests' one scratch folder with the face of a Qt test: paths as text. It is removed whole, names that are
// not UTF-8 included (QTemporaryDir removes by text and leaves those behind).
class ScratchDir {
public:
    [[nodiscard]] bool isValid() const { return true; }
    [[nodiscard]] QString path() const { return QFile::decodeName(QByteArray::fromStdString(m_folder.path())); }
    [[nodiscard]] QString filePath(const QString& name) const { return path() + QLatin1Char('/') + name; }

private:
    quorbel::test::ScratchFolder m_folder;
};
