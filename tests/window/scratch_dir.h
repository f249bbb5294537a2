// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

// A scratch folder that is removed whole: QTemporaryDir removes by text and leaves behind the names that are
// not UTF-8.
struct ScratchDir : QTemporaryDir {
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
    }
};
