// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file.h"

#include <expected>
#include <string>
#include <vector>

namespace quorbel::cli {

// The paths a list file names, in order. One path per line, blank lines and lines that begin with '#'
// skipped; with null_separated, names end at NUL bytes and nothing is a comment. A relative path is taken
// from the list file's folder; list_path "-" reads standard input, whose relative paths stay relative to
// the current folder. Paths are bytes: nothing is decoded or trimmed.
[[nodiscard]] std::expected<std::vector<std::string>, WriteError> read_name_list(const std::string& list_path,
                                                                                 bool null_separated);

} // namespace quorbel::cli
