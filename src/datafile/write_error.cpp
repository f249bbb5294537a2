#include "datafile/write_error.h"

#include <cstring>

namespace quorbel {

namespace {

const char* verb(FileAction action) {
    switch (action) {
    case FileAction::open:
        return "open";
    case FileAction::read:
        return "read";
    case FileAction::pack:
        return "pack";
    case FileAction::create:
        return "create";
    case FileAction::write:
        return "write";
    case FileAction::replace:
        return "replace";
    }
    return "use";
}

std::string reason(FileProblem problem, const std::string& detail) {
    switch (problem) {
    case FileProblem::not_regular:
        return "Not a regular file";
    case FileProblem::too_large:
        return "Files of 2 GiB (2147483648 bytes) or more cannot be packed";
    case FileProblem::became_shorter:
        return "The file became shorter during the export";
    case FileProblem::became_longer:
        return "The file became longer during the export";
    case FileProblem::same_as_input:
        return "It is the same file as \"" + detail + "\", one of the files to pack";
    case FileProblem::too_many_inputs:
        return "At most " + std::to_string(slot_count) + " files can be packed, not " + detail;
    case FileProblem::no_progress:
        return "The system accepted no more bytes";
    case FileProblem::no_reader:
        return "Nothing is reading from this pipe";
    case FileProblem::ended_early:
        return "The file ended before the length it had when it was opened";
    }
    return "Unknown failure";
}

std::string message(FileAction action, const std::string& path, const std::string& why) {
    return std::string("Could not ") + verb(action) + " \"" + path + "\": " + why;
}

} // namespace

WriteError system_error(FileAction action, const std::string& path, int error_number) {
    return WriteError{path, message(action, path, std::strerror(error_number)), error_number};
}

WriteError problem_error(FileAction action, const std::string& path, FileProblem problem, const std::string& detail) {
    return WriteError{path, message(action, path, reason(problem, detail)), 0};
}

WriteError cancelled_error(const std::string& output_path) {
    WriteError error{output_path, "The export was cancelled.", 0};
    error.cancelled = true;
    return error;
}

} // namespace quorbel
