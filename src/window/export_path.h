// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace quorbel {

// Why the export of input_paths (or the save of the list that names them) refuses the path that the save dialog
// returned, in one sentence for a warning: its folder does not exist, it names a folder, it is one of the inputs,
// the user may not write the file or create one in its folder, or it is a name that several files of its folder
// are shown as. Empty when the export may try it.
[[nodiscard]] QString export_path_refusal(const QByteArray& path, const std::vector<std::string>& input_paths);

} // namespace quorbel
