// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quorbel {

// Why a part of the core failed with a file: what an export, a check or a read of a list file returns instead
// of its result.
struct FileError {
    std::string path;       // the file concerned: an input, the output, or a file being read
    std::string message;    // for the user: names the file and the system's reason
    int error_number = 0;   // errno where the system gave one, else 0
    bool cancelled = false; // the progress sink stopped the work; message says what was cancelled
};

// What the core was doing with a file when it failed; the first word of the user's message.
enum class FileAction { open, read, pack, create, write, replace };

// Every failure message of the core (an export, an extract, a check, a list file read or saved) is made here, so
// they all read alike:
//   Could not <action> "<path>": <reason>. <what became of the output>
// where the reason is the system's text for errno or one of the core's own reasons below, and the last sentence,
// for a failure that had an output, is added by tell_outcome once the writer knows what became of it.
FileError system_error(FileAction action, const std::string& path, int error_number);

enum class FileProblem {
    not_regular,        // the input is a folder, a device or a pipe
    not_file_or_device, // the data file to read is a pipe, a socket or a character device
    too_large,          // the input holds 2^31 bytes or more
    became_shorter,     // the input ended before its measured length, and the system says it is shorter now
    length_misreported, // the input ended before the length the system still reports for it
    became_longer,      // the input holds bytes past its measured length
    length_unknown,     // the system reports no bytes for the input, yet it yields some (a /proc file)
    same_as_input,      // the output is one of the inputs; detail names that input
    same_as_data_file,  // the output of an extract is the data file it reads; detail names it
    same_as_list,       // the output is the list file the inputs were named in; detail names it
    too_many_inputs,    // more inputs than the table has slots
    no_progress,        // a write that took no byte and gave no reason
    no_reader,          // the output is a pipe that nothing reads
    being_written,      // another program holds the lock of an output written in place
    ended_early,        // a file being read ended before the length it had when it was opened
    closed_at_start,    // standard input or output was closed when the program started
};
FileError problem_error(FileAction action, const std::string& path, FileProblem problem,
                        const std::string& detail = {});

// A failure whose reason is given in the words of the one part that finds it (a list file that cannot be read
// as one, say), in the same form: Could not <action> "<path>": <reason>.
FileError reason_error(FileAction action, const std::string& path, const std::string& reason);

// An input whose read at fd ended early: became_shorter when the system now reports at most the bytes
// read so far, length_misreported when it still reports more.
FileError ended_early_error(int fd, const std::string& path);

// The name messages give the process's standard output, which has no path of its own: it holds a NUL byte,
// which no path can.
[[nodiscard]] const std::string& standard_output_path();

// A file as messages name it: its printable name in double quotes, or "standard output".
[[nodiscard]] std::string shown_file(const std::string& path);

// What the output is for, which decides the words of its messages.
enum class OutputUse {
    data_file,      // an export: the data file being written
    extracted_slot, // an extract: a copy of one slot of the data file being read
    name_list,      // a list file of the names to pack, written by the window
};

// The export (or the extract) was stopped by the progress sink or an interrupt.
FileError cancelled_error(const std::string& output_path, OutputUse use = OutputUse::data_file);

// The check of a data file against its files was stopped by its progress sink.
FileError check_stopped_error(const std::string& data_file);

// An output too small for what is to be written, found before the first byte: a device of `has` bytes, or a
// disk with room for `has` bytes (counting, for a file written in place, what the file holds now).
struct RoomShortage {
    enum class Where { device, disk, disk_with_file } where;
    std::uint64_t has = 0;
    std::uint64_t needs = 0;
};
FileError room_error(const std::string& output_path, const RoomShortage& shortage, OutputUse use);

// What a failed export left at its output.
enum class OutputOutcome {
    unchanged,           // the earlier file at the output is as it was
    not_created,         // nothing was at the output, and nothing is
    incomplete_in_place, // the earlier file was emptied to be written in place and holds part of a data file
    incomplete_stream,   // part of the data file went to a device or a pipe
};
// Ends the failure's message with the sentence on what became of the output; with an empty output_path, one
// that says only that nothing was written ("The list was not written.").
void tell_outcome(FileError& error, OutputOutcome outcome, const std::string& output_path,
                  OutputUse use = OutputUse::data_file);

} // namespace quorbel
