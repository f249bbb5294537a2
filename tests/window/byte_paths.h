// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>

// Files named by their bytes, which need not be UTF-8: what QFile cannot open by a decoded name.

// Writes bytes to the file at path.
inline void write_at(const QByteArray& path, const QByteArray& bytes) {
    std::FILE* f = std::fopen(path.constData(), "wb");
    if (f == nullptr || std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f) !=
                            static_cast<std::size_t>(bytes.size()))
        qFatal("cannot write a test file");
    std::fclose(f);
}

// The bytes of the file at path; empty when it cannot be read.
inline QByteArray read_at(const QByteArray& path) {
    QByteArray bytes;
    if (std::FILE* f = std::fopen(path.constData(), "rb")) {
        char piece[4096];
        for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;)
            bytes.append(piece, static_cast<qsizetype>(got));
        std::fclose(f);
    }
    return bytes;
}
