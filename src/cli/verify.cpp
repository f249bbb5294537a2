// SPDX-License-Identifier: MIT
#include "datafile/verify.h"

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "cli/progress_bar.h"
#include "datafile/printable_name.h"

#include <cstdio>
#include <unistd.h>

namespace quorbel::cli {

int check_read_back(const std::string& data_file, const std::vector<std::string>& inputs, const CheckShown& shown) {
    // From the medium: a data file just written to a card is still in memory.
    auto reader = DataFileReader::open(data_file, true);
    if (!reader)
        return trouble(reader.error());
    // No slot of a file that is no data file is compared: its table is no more than its first 512 bytes.
    if (const std::string why = not_a_data_file(data_file, reader->table()); !why.empty()) {
        tell(why);
        return status_differences;
    }
    if (const std::string note = device_note(reader->table()); !note.empty())
        tell(quoted_name(data_file) + " " + note);
    // From here on an interrupt stops the check between two pieces, whose reads are short on a slow card, and the
    // bar's line is ended before the program ends by the signal. The check runs on a thread of its own, so that
    // a card that does not answer is told.
    catch_interrupts();
    const StopRequest& stop = interrupt_stop_request();
    ProgressBar progress(inputs, shown.progress, stop, shown.title);
    progress.measuring();
    // One line of standard output for each slot that differs, in the bar's place on a terminal.
    const auto print_difference = [&progress](const SlotDifference& difference) {
        progress.clear_for_message();
        std::printf("%s\n", difference_line(difference).c_str());
        std::fflush(stdout);
    };
    auto check = [&] { return verify_data_file(*reader, inputs, print_difference, &progress); };
    const std::string waiting = still_waiting_text(data_file);
    auto differences = run_stopping(check, [&] {
        progress.clear_for_message();
        return waiting;
    });
    progress.finish(differences.has_value());
    if (!differences && differences.error().cancelled && stop.requested()) {
        tell("The check of " + quoted_name(data_file) + " was stopped" +
             (shown.just_written ? ": the data file is in place, but was not read back in full" : ""));
        return status_interrupted;
    }
    if (!differences)
        return trouble(differences.error());
    if (*differences != 0)
        return status_differences;
    if (shown.verbose)
        std::printf("matches: %zu files, %llu sectors\n", inputs.size(),
                    static_cast<unsigned long long>(reader->table().data_sectors));
    return status_success;
}

int run_verify(const VerifyOptions& options) {
    std::vector<std::string> inputs;
    int status = status_success;
    if (!collect_files(options.inputs, inputs, status))
        return status;
    if (inputs.size() > static_cast<std::size_t>(slot_count))
        return usage_error(too_many_files_text() + ", not " + std::to_string(inputs.size()), "verify");
    return check_read_back(options.data_file, inputs, {::isatty(STDERR_FILENO) == 1, options.verbose, {}});
}

} // namespace quorbel::cli
