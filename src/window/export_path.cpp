// SPDX-License-Identifier: MIT
#include "window/export_path.h"

#include "datafile/output_path_check.h"
#include "datafile/printable_name.h"
#include "window/native_path.h"

#include <QFile>

namespace quorbel {

QString export_path_refusal(const QByteArray& path, const std::vector<std::string>& input_paths) {
    // Checked first: such a path names no file, and would otherwise pass as a new one, a third beside the two.
    if (shown_alike_by_several(path)) {
        const std::string name = path.mid(path.lastIndexOf('/') + 1).toStdString();
        return QStringLiteral("Several files in this folder are shown as ") +
               QString::fromStdString(quoted_name(name)) + QStringLiteral(". Rename one of them to choose it.");
    }
    if (const auto why = output_path_refusal(path.toStdString(), input_paths))
        return QFile::decodeName(QByteArray::fromStdString(*why));
    return {};
}

} // namespace quorbel
