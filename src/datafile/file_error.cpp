// SPDX-License-Identifier: MIT
#include "datafile/file_error.h"

#include "datafile/format.h"
#include "datafile/printable_name.h"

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
    case FileProblem::not_file_or_device:
        return "Not a regular file or a block device";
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
        return "It is the same file as " + quoted_name(detail) + ", one of the files to pack";
    case FileProblem::same_as_data_file:
        return "It is the same file as " + quoted_name(detail) + ", the data file being read";
    case FileProblem::same_as_list:
        return "It is the same file as " + quoted_name(detail) + ", the list of the files to pack";
    case FileProblem::too_many_inputs:
        return too_many_files_text() + ", not " + detail;
    case FileProblem::no_progress:
        return "The system accepted no more bytes";
    case FileProblem::no_reader:
        return "Nothing is reading from this pipe";
    case FileProblem::being_written:
        return "Another program is writing this file";
    case FileProblem::ended_early:
        return "The file ended before the length it had when it was opened";
    case FileProblem::closed_at_start:
        return "It was closed when the program started";
    }
    return "Unknown failure";
}

std::string message(FileAction action, const std::string& path, const std::string& why) {
    return std::string("Could not ") + verb(action) + " " + shown_file(path) + ": " + why + ".";
}

std::string outcome_sentence(OutputOutcome outcome, const std::string& output_path, OutputUse use) {
    const std::string nothing = use == OutputUse::extracted_slot ? "Nothing was extracted"
                                : use == OutputUse::name_list    ? "The list was not written"
                                                                 : "The data file was not written";
    if (output_path.empty())
        return nothing + ".";
    const std::string shown = shown_file(output_path);
    switch (outcome) {
    case OutputOutcome::unchanged:
        return nothing + " and " + shown + " is unchanged.";
    case OutputOutcome::not_created:
        return nothing + " and " + shown + " was not created.";
    case OutputOutcome::incomplete_in_place:
        return shown + " is now incomplete: it was emptied to be written in place.";
    case OutputOutcome::incomplete_stream:
        return shown + (use == OutputUse::extracted_slot ? " received an incomplete copy of the slot."
                                                         : " received an incomplete data file.");
    }
    return {};
}

// The first letter of a sentence that begins with a name in words ("standard output ...").
std::string capitalised(std::string sentence) {
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z')
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    return sentence;
}

} // namespace

const std::string& standard_output_path() {
    static const std::string path("\0standard output", 16);
    return path;
}

std::string shown_file(const std::string& path) {
    if (path == standard_output_path())
        return "standard output";
    return quoted_name(path);
}

FileError system_error(FileAction action, const std::string& path, int error_number) {
    return FileError{path, message(action, path, std::strerror(error_number)), error_number};
}

FileError problem_error(FileAction action, const std::string& path, FileProblem problem, const std::string& detail) {
    return FileError{path, message(action, path, reason(problem, detail)), 0};
}

FileError reason_error(FileAction action, const std::string& path, const std::string& reason) {
    return FileError{path, message(action, path, reason), 0};
}

FileError ended_early_error(int fd, const std::string& path) {
    struct stat status {};
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const bool still_longer = position >= 0 && ::fstat(fd, &status) == 0 && status.st_size > position;
    return problem_error(FileAction::read, path,
                         still_longer ? FileProblem::length_misreported : FileProblem::became_shorter);
}

FileError cancelled_error(const std::string& output_path, OutputUse use) {
    FileError error{output_path,
                    use == OutputUse::extracted_slot ? "The extract was cancelled."
                    : use == OutputUse::name_list    ? "Saving the list was cancelled."
                                                     : "The export was cancelled.",
                    0};
    error.cancelled = true;
    return error;
}

FileError room_error(const std::string& output_path, const RoomShortage& shortage, OutputUse use) {
    const std::string what = use == OutputUse::extracted_slot ? "the copy of the slot"
                             : use == OutputUse::name_list    ? "the list"
                                                              : "the data file";
    const std::string has = std::to_string(shortage.has) + " bytes";
    const std::string why = shortage.where == RoomShortage::Where::device ? "The device holds " + has
                            : shortage.where == RoomShortage::Where::disk
                                ? "Its disk has room for " + has
                                : "Its disk has room for " + has + " with what the file holds now";
    return FileError{
        output_path,
        message(FileAction::write, output_path, why + ", and " + what + " needs " + std::to_string(shortage.needs)), 0};
}

FileError check_stopped_error(const std::string& data_file) {
    FileError error{data_file, "The check was stopped.", 0};
    error.cancelled = true;
    return error;
}

void tell_outcome(FileError& error, OutputOutcome outcome, const std::string& output_path, OutputUse use) {
    error.message += ' ';
    error.message += capitalised(outcome_sentence(outcome, output_path, use));
}

} // namespace quorbel
