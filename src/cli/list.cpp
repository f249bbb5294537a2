// SPDX-License-Identifier: MIT
#include "cli/commands.h"
#include "cli/messages.h"
#include "datafile/printable_name.h"
#include "datafile/reader.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace quorbel::cli {

namespace {

void print_text(const DataFileTable& table) {
    std::printf("%4s  %12s  %12s  %12s\n", "slot", "start sector", "sector count", "offset");
    for (const SlotEntry& entry : table.used_slots)
        std::printf("%4d  %12u  %12u  %12llu\n", entry.slot, entry.start, entry.count,
                    static_cast<unsigned long long>(std::uint64_t{entry.start} * sector_size));
    std::printf("data sectors: %llu\n", static_cast<unsigned long long>(table.data_sectors));
}

void print_json(const DataFileTable& table) {
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (const SlotEntry& entry : table.used_slots)
        slots.push_back({{"slot", entry.slot}, {"start_sector", entry.start}, {"sector_count", entry.count}});
    const nlohmann::ordered_json object = {{"file_size", table.file_size},
                                           {"device", table.on_device},
                                           {"data_file", true},
                                           {"data_sectors", table.data_sectors},
                                           {"slots", std::move(slots)}};
    std::printf("%s\n", object.dump().c_str());
}

// What breaks the format, for a script that reads standard output: the slot concerned (null for the file as
// a whole) and what is wrong with it, in the words of the message.
void print_json_break(const DataFileTable& table) {
    const TableProblem& problem = table.problems.front();
    const nlohmann::ordered_json object = {
        {"file_size", table.file_size},
        {"device", table.on_device},
        {"data_file", false},
        {"slot", problem.slot == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(problem.slot)},
        {"problem", problem.text}};
    std::printf("%s\n", object.dump().c_str());
}

} // namespace

int run_list(const ListOptions& options) {
    auto reader = DataFileReader::open(options.data_file);
    if (!reader)
        return trouble(reader.error());
    const DataFileTable& table = reader->table();
    // A table that breaks the format is no more than the file's first 512 bytes read as numbers: what breaks
    // is told, and no row of it.
    if (const std::string why = not_a_data_file(options.data_file, table); !why.empty()) {
        if (options.json)
            print_json_break(table);
        tell(why);
        return status_differences;
    }
    if (const std::string note = device_note(table); !note.empty())
        tell(quoted_name(options.data_file) + " " + note);
    if (options.json)
        print_json(table);
    else
        print_text(table);
    return status_success;
}

} // namespace quorbel::cli
