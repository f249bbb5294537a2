// SPDX-License-Identifier: MIT
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/progress_bar.h"
#include "datafile/data_file_writer.h"
#include "datafile/file_error.h"
#include "datafile/name_list.h"
#include "datafile/printable_name.h"
#include "datafile/stop_request.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorbel::cli {

namespace {

// A failure found before the writer ran, ended like the writer's own with what became of the output, which
// nothing has touched yet.
FileError untouched(FileError error, const std::string& output) {
    struct stat status {};
    const bool exists = ::stat(output.c_str(), &status) == 0;
    tell_outcome(error, exists ? OutputOutcome::unchanged : OutputOutcome::not_created, output);
    return error;
}

// A pipe, a terminal or another character device takes a data file but cannot give it back.
bool cannot_be_read_back(const std::string& output) {
    struct stat status {};
    return ::stat(output.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

// Whether the output is the regular file that the list of names was read from (standard input for "-"), which
// the data file would replace.
bool replaces_the_list(const std::string& list_path, const std::string& output) {
    struct stat list {};
    struct stat target {};
    if (list_path.empty() || (list_path == "-" ? ::fstat(STDIN_FILENO, &list) : ::stat(list_path.c_str(), &list)) != 0)
        return false;
    return S_ISREG(list.st_mode) && ::stat(output.c_str(), &target) == 0 && target.st_dev == list.st_dev &&
           target.st_ino == list.st_ino;
}

} // namespace

bool collect_files(const FileArguments& arguments, std::vector<std::string>& paths, int& status,
                   const std::string& output) {
    if (!arguments.list_path.empty() && !arguments.files.empty()) {
        status = usage_error("FILE arguments and -T cannot be given together", arguments.command);
        return false;
    }
    if (arguments.list_path.empty()) {
        if (arguments.null_separated) {
            status = usage_error("--null needs -T LIST", arguments.command);
            return false;
        }
        if (arguments.files.empty()) {
            status =
                usage_error("No files given: name them as FILE arguments or in a list with -T LIST", arguments.command);
            return false;
        }
        paths = arguments.files;
        return true;
    }
    auto listed = read_name_list(arguments.list_path, arguments.null_separated);
    if (!listed) {
        status = trouble(output.empty() ? listed.error() : untouched(listed.error(), output));
        return false;
    }
    paths = std::move(*listed);
    return true;
}

int run_create(const CreateOptions& options) {
    if (options.output == "-")
        return usage_error("Create writes a data file, not standard output: name a file (./- for one named -)",
                           "create");
    if (options.verify && cannot_be_read_back(options.output))
        return usage_error("--verify reads the data file back, which " + quoted_name(options.output) +
                               ", a pipe or a character device, cannot give: nothing was written",
                           "create");
    std::vector<std::string> inputs;
    int status = status_success;
    if (!collect_files(options.inputs, inputs, status, options.output))
        return status;
    if (replaces_the_list(options.inputs.list_path, options.output))
        return trouble(untouched(
            problem_error(FileAction::write, options.output, FileProblem::same_as_list, options.inputs.list_path),
            options.output));
    if (inputs.size() > static_cast<std::size_t>(slot_count))
        return usage_error(untouched(problem_error(FileAction::write, options.output, FileProblem::too_many_inputs,
                                                   std::to_string(inputs.size())),
                                     options.output)
                               .message,
                           "create");

    catch_interrupts();
    const StopRequest& stop = interrupt_stop_request();
    const bool shown = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    ProgressBar progress(inputs, shown, stop);
    auto write = [&] { return write_data_file(options.output, inputs, progress); };
    const std::string waiting = still_waiting_text(options.output);
    const WriteResult written = run_stopping(write, [&] {
        progress.clear_for_message();
        return waiting;
    });
    progress.finish(written.has_value());
    if (!written) {
        if (written.error().cancelled && stop.requested()) {
            // Says what became of the output: unchanged, or emptied when it was written in place.
            tell(written.error().message);
            return status_interrupted;
        }
        return trouble(written.error());
    }
    // What the card gives back, not what the system still holds in memory, against the inputs.
    if (options.verify)
        return check_read_back(options.output, inputs, {shown, false, "verify ", true});
    return status_success;
}

} // namespace quorbel::cli
