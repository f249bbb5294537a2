// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/progress_sink.h"

#include <expected>
#include <string>
#include <vector>

namespace quorbel {

// The answer to a check of a data file against the list.
struct CheckAnswer {
    bool matches = false;
    // "\"d.dat\" matches the list: N files, S sectors."; the one line that says why it is no data file, in the
    // words of `list`; or what differs, under a heading that names the data file, one line per slot in the
    // words of `verify`, at most check_answer_max_lines of them.
    std::string text;
};
using CheckResult = std::expected<CheckAnswer, FileError>;

inline constexpr int check_answer_max_lines = 20;

// Checks the data file against the files, slot k against file k, reading what the medium holds; runs on the
// worker, its reports going to progress. Fails when the data file or a file cannot be read, or when stopped.
[[nodiscard]] CheckResult check_data_file(const std::string& data_file, const std::vector<std::string>& inputs,
                                          ProgressSink& progress);

} // namespace quorbel
