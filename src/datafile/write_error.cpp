// SPDX-License-Identifier: MIT
#include "datafile/write_error.h"

#include "entrylist/size_limit.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
        return too_large_reason;
    case FileProblem::became_shorter:
        return "The file became shorter during the export";
    case FileProblem::length_misreported:
        return "The file holds fewer bytes than the system reported as its length";
    case FileProblem::became_longer:
        return "The file became longer during the export";
    case FileProblem::length_unknown:
        return "Its length is not known in advance: the system reports 0 bytes, yet it holds data";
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
    return std::string("Could not ") + verb(action) + " \"" + path + "\": " + why + ".";
}

std::string outcome_sentence(OutputOutcome outcome, const std::string& output_path) {
    const std::string quoted = "\"" + output_path + "\"";
    if (output_path.empty())
        return "The data file was not written.";
    switch (outcome) {
    case OutputOutcome::unchanged:
        return "The data file was not written and " + quoted + " is unchanged.";
    case OutputOutcome::not_created:
        return "The data file was not written and " + quoted + " was not created.";
    case OutputOutcome::incomplete_in_place:
        return quoted + " is now incomplete: it was emptied to be written in place.";
    case OutputOutcome::incomplete_stream:
        return quoted + " received an incomplete data file.";
    }
    return {};
}

} // namespace

WriteError system_error(FileAction action, const std::string& path, int error_number) {
    return WriteError{path, message(action, path, std::strerror(error_number)), error_number};
}

WriteError problem_error(FileAction action, const std::string& path, FileProblem problem, const std::string& detail) {
    return WriteError{path, message(action, path, reason(problem, detail)), 0};
}

WriteError ended_early_error(int fd, const std::string& path) {
    struct stat status {};
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const bool still_longer = position >= 0 && ::fstat(fd, &status) == 0 && status.st_size > position;
    return problem_error(FileAction::read, path,
                         still_longer ? FileProblem::length_misreported : FileProblem::became_shorter);
}

WriteError cancelled_error(const std::string& output_path) {
    WriteError error{output_path, "The export was cancelled.", 0};
    error.cancelled = true;
    return error;
}

void tell_outcome(WriteError& error, OutputOutcome outcome, const std::string& output_path) {
    error.message += ' ';
    error.message += outcome_sentence(outcome, output_path);
}

} // namespace quorbel
