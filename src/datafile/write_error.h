#pragma once

#include "datafile/data_file.h"

#include <string>

namespace quorbel {

// What the writer was doing with a file when it failed; the first word of the user's message.
enum class FileAction { open, read, pack, create, write, replace };

// Every failure message of an export is made here, so they all read alike:
//   Could not <action> "<path>": <reason>
// where the reason is the system's text for errno or one of the writer's own reasons below.
WriteError system_error(FileAction action, const std::string& path, int error_number);

enum class FileProblem {
    not_regular,     // the input is a folder, a device or a pipe
    too_large,       // the input holds 2^31 bytes or more
    became_shorter,  // the input ended before its measured length
    became_longer,   // the input holds bytes past its measured length
    same_as_input,   // the output is one of the inputs; detail names that input
    too_many_inputs, // more inputs than the table has slots
    no_progress,     // a write that took no byte and gave no reason
    no_reader,       // the output is a pipe that nothing reads
    ended_early,     // a file being read ended before the length it had when it was opened
};
WriteError problem_error(FileAction action, const std::string& path, FileProblem problem,
                         const std::string& detail = {});

// The export was stopped by the progress sink.
WriteError cancelled_error(const std::string& output_path);

} // namespace quorbel
