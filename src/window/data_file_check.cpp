// SPDX-License-Identifier: MIT
#include "window/data_file_check.h"

#include "datafile/printable_name.h"
#include "datafile/reader.h"
#include "datafile/table_reader.h"
#include "datafile/verify.h"

namespace quorbel {

namespace {

// The heading, then the first lines and how many more there are.
std::string listed(const std::string& heading, const std::vector<std::string>& lines) {
    std::string text = heading + "\n";
    for (std::size_t i = 0; i < lines.size() && i < check_answer_max_lines; ++i)
        text += "\n" + lines[i];
    if (lines.size() > check_answer_max_lines)
        text += "\nand " + std::to_string(lines.size() - check_answer_max_lines) + " more";
    return text;
}

} // namespace

CheckResult check_data_file(const std::string& data_file, const std::vector<std::string>& inputs,
                            ProgressSink& progress) {
    auto reader = DataFileReader::open(data_file, true);
    if (!reader)
        return std::unexpected(reader.error());
    // One line for a file that is no data file: its table is no more than its first 512 bytes.
    if (const std::string why = not_a_data_file(data_file, reader->table()); !why.empty())
        return CheckAnswer{false, why + "."};
    std::vector<std::string> lines;
    const auto note = [&](const SlotDifference& difference) { lines.push_back(difference_line(difference)); };
    if (auto compared = verify_data_file(*reader, inputs, note, &progress); !compared)
        return std::unexpected(compared.error());
    if (!lines.empty())
        return CheckAnswer{false, listed(quoted_name(data_file) + " does not match the list:", lines)};
    return CheckAnswer{true, quoted_name(data_file) + " matches the list: " + std::to_string(inputs.size()) +
                                 " files, " + std::to_string(reader->table().data_sectors) + " sectors."};
}

} // namespace quorbel
