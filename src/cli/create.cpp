// SPDX-License-Identifier: MIT
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/progress_bar.h"
#include "datafile/data_file.h"
#include "datafile/name_list.h"
#include "datafile/stop_request.h"
#include "datafile/write_error.h"

#include <unistd.h>

namespace quorbel::cli {

bool collect_files(const FileArguments& arguments, std::vector<std::string>& paths, int& status) {
    if (!arguments.list_path.empty() && !arguments.files.empty()) {
        status = usage_error("FILE arguments and -T cannot be given together");
        return false;
    }
    if (arguments.list_path.empty()) {
        if (arguments.null_separated) {
            status = usage_error("--null needs -T LIST");
            return false;
        }
        if (arguments.files.empty()) {
            status = usage_error("No files given: name them as FILE arguments or in a list with -T LIST");
            return false;
        }
        paths = arguments.files;
        return true;
    }
    auto listed = read_name_list(arguments.list_path, arguments.null_separated);
    if (!listed) {
        status = trouble(listed.error());
        return false;
    }
    paths = std::move(*listed);
    return true;
}

int run_create(const CreateOptions& options) {
    if (options.output == "-")
        return usage_error("create writes a data file, not standard output; name a file (./- for one named -)");
    std::vector<std::string> inputs;
    int status = status_success;
    if (!collect_files(options.inputs, inputs, status))
        return status;
    if (inputs.size() > static_cast<std::size_t>(slot_count))
        return usage_error(problem_error(FileAction::write, options.output, FileProblem::too_many_inputs,
                                         std::to_string(inputs.size()))
                               .message);

    catch_interrupts();
    ProgressBar progress(inputs, !options.quiet && ::isatty(STDERR_FILENO) == 1);
    // On a thread of its own, so that an interrupt ends even a write that blocks (into a pipe nobody reads).
    auto write = [&] { return write_data_file(options.output, inputs, progress); };
    const WriteResult written = run_stoppable(interrupt_stop_request(), write);
    progress.finish(written.has_value());
    if (!written) {
        if (written.error().cancelled && interrupted()) {
            // Says what became of the output: unchanged, or emptied when it was written in place.
            tell(written.error().message);
            return status_interrupted;
        }
        return trouble(written.error());
    }
    return status_success;
}

} // namespace quorbel::cli
