// SPDX-License-Identifier: MIT
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quorbel {

// The file that an export to a path really changes: symbolic links followed, up to a file that may not exist.
struct OutputTarget {
    std::string path;
    bool exists = false;
    struct stat status {}; // when it exists
};

// Why an export refuses its output before it opens anything.
struct OutputRefusal {
    enum class Kind {
        lookup_failed,   // the links could not be followed, or the target looked up: error_number says why
        is_folder,       // the target is a folder, or the path ends in a slash
        same_as_input,   // the target is one of the inputs: input names it
        not_writable,    // the target is a regular file the user may not write: error_number says why
        closed_at_start, // the path leads to standard output (or input, or error), which was closed at start
    };
    Kind kind;
    int error_number = 0;
    std::string target; // the target, links followed; empty when they could not be
    std::string input;
    int descriptor = -1; // for closed_at_start: 0, 1 or 2
};

// The input that is the same file as target, if any. An input that cannot be found now fails later, when it is
// measured.
[[nodiscard]] std::optional<std::string> same_input(const struct stat& target,
                                                    const std::vector<std::string>& input_paths);

// The one rule of refusing an output, which the writer and the save dialog's check both follow, in this order:
// a standard descriptor that was closed when the program started, a target that cannot be found, a folder, one of the
// inputs, a regular file the user may not write (renaming over a file needs only the folder's permission, so that is
// asked of the file itself). A device or a pipe, and a path where nothing exists yet, pass.
[[nodiscard]] std::expected<OutputTarget, OutputRefusal>
check_output_target(const std::string& path, const std::vector<std::string>& input_paths = {});

// Why an export of input_paths to this path would fail before anything is written, in one short sentence for
// the save dialog: it leads to a standard descriptor that was closed at start, its folder does not exist, it names a
// folder, it is one of the inputs, or the user may not write the file (for a path where nothing exists yet: may not
// create a file in its folder). Empty when the export may try it. A writable file in a folder that takes no new file
// passes: the export writes it in place. Links are followed as the export follows them.
[[nodiscard]] std::optional<std::string> output_path_refusal(const std::string& path,
                                                             const std::vector<std::string>& input_paths);

} // namespace quorbel
