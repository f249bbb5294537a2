// SPDX-License-Identifier: MIT
#include "datafile/verify.h"

#include "cli/commands.h"
#include "cli/messages.h"
#include "datafile/printable_name.h"

#include <cstdio>

namespace quorbel::cli {

namespace {

// One line of standard output for one difference: the slot, the file, what differs.
void print_difference(const SlotDifference& difference) {
    std::printf("%s\n", difference_line(difference).c_str());
}

} // namespace

int run_verify(const VerifyOptions& options) {
    std::vector<std::string> inputs;
    int status = status_success;
    if (!collect_files(options.inputs, inputs, status))
        return status;
    if (inputs.size() > static_cast<std::size_t>(slot_count))
        return usage_error(too_many_files_text() + ", not " + std::to_string(inputs.size()), "verify");
    // From the medium: a data file just written to a card is still in memory.
    auto reader = DataFileReader::open(options.data_file, true);
    if (!reader)
        return trouble(reader.error());
    // No slot of a file that is no data file is compared: its table is no more than its first 512 bytes.
    if (const std::string why = not_a_data_file(options.data_file, reader->table()); !why.empty()) {
        tell(why);
        return status_differences;
    }
    if (const std::string note = device_note(reader->table()); !note.empty())
        tell(quoted_name(options.data_file) + " " + note);
    auto differences = verify_data_file(*reader, inputs, print_difference);
    if (!differences)
        return trouble(differences.error());
    return *differences == 0 ? status_success : status_differences;
}

} // namespace quorbel::cli
