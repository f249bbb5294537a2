// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace quorbel {

// Why an export to this path would fail before anything is written, in one short sentence for the save
// dialog: its folder does not exist, it names a folder, or the user may not write the file (for a path
// where nothing exists yet: may not create a file in its folder). Empty when the export may try it. A
// writable file in a folder that takes no new file passes: the export writes it in place.
[[nodiscard]] std::optional<std::string> output_path_refusal(const std::string& path);

} // namespace quorbel
