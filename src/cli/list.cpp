// SPDX-License-Identifier: MIT
#include "cli/commands.h"
#include "cli/messages.h"
#include "datafile/printable_name.h"
#include "datafile/reader.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace quorbel::cli {

namespace {

void print_text(const DataFileTable& table) {
    std::printf("%4s  %12s  %12s  %12s\n", "slot", "start sector", "sector count", "offset");
    for (const SlotEntry& entry : table.slots)
        std::printf("%4d  %12u  %12u  %12llu\n", entry.slot, entry.start, entry.count,
                    static_cast<unsigned long long>(std::uint64_t{entry.start} * sector_size));
    std::printf("data sectors: %llu\n", static_cast<unsigned long long>(table.data_sectors));
}

void print_json(const DataFileTable& table) {
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (const SlotEntry& entry : table.slots)
        slots.push_back({{"slot", entry.slot}, {"start_sector", entry.start}, {"sector_count", entry.count}});
    const nlohmann::ordered_json object = {{"file_size", table.file_size},
                                           {"device", table.on_device},
                                           {"data_sectors", table.data_sectors},
                                           {"slots", std::move(slots)}};
    std::printf("%s\n", object.dump().c_str());
}

// The problem of the file as a whole (its length), if any: a file that fails it is no data file, and its
// table is no more than its first 512 bytes read as numbers.
const TableProblem* length_problem(const DataFileTable& table) {
    const auto found = std::find_if(table.problems.begin(), table.problems.end(),
                                    [](const TableProblem& problem) { return problem.slot == 0; });
    return found == table.problems.end() ? nullptr : &*found;
}

} // namespace

int run_list(const ListOptions& options) {
    auto reader = DataFileReader::open(options.data_file);
    if (!reader)
        return trouble(reader.error());
    const DataFileTable& table = reader->table();
    if (const TableProblem* problem = length_problem(table)) {
        tell(table_problem_line(options.data_file, *problem));
        return status_differences;
    }
    if (const std::string note = device_note(table); !note.empty())
        tell(quoted_name(options.data_file) + " " + note);
    if (options.json)
        print_json(table);
    else
        print_text(table);
    for (const TableProblem& problem : table.problems)
        tell(table_problem_line(options.data_file, problem));
    return table.problems.empty() ? status_success : status_differences;
}

} // namespace quorbel::cli
