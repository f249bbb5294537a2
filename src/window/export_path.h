// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace quorbel {

// Why the export refuses the path that the save dialog returned, in one sentence for a warning: its folder
// does not exist, it names a folder, the user may not write the file or create one in its folder, or it is a
// name that several files of its folder are shown as. Empty when the export may try it.
[[nodiscard]] QString export_path_refusal(const QByteArray& path);

} // namespace quorbel
