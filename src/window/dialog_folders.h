// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quorbel {

// The folder of a chosen file: its path up to the last separator (the root keeps its one separator).
[[nodiscard]] QString folder_of(const QString& path);

// The folder when it exists, else its nearest ancestor that does; the working folder when there is none.
// A dialog always gets a folder that exists, so it never falls back on one that another dialog visited.
[[nodiscard]] QString existing_folder(const QString& folder);

// The name of a chosen file, without its folder.
[[nodiscard]] QString file_name_of(const QString& path);

} // namespace quorbel
