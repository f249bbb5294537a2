// SPDX-License-Identifier: MIT
#include "datafile/table_reader.h"

#include "datafile/printable_name.h"

#include <cstddef>

namespace quorbel {

namespace {

std::string sector_text(std::uint64_t sector) {
    return "sector " + std::to_string(sector);
}

// Where slot entry should start: sector 1 for the first slot in use, else the end of the one before.
void check_start(const SlotEntry& entry, const SlotEntry* before, std::vector<TableProblem>& problems) {
    const std::uint64_t expected = before == nullptr ? 1 : std::uint64_t{before->start} + before->count;
    if (entry.start == expected)
        return;
    std::string text = "starts at " + sector_text(entry.start) + ", not at " + sector_text(expected);
    if (before != nullptr)
        text += ", where slot " + std::to_string(before->slot) + " ends";
    problems.push_back({entry.slot, text});
}

// The length rule, for a file whose length is a whole number of sectors, or a device: the data file is
// 512 x (1 + S) bytes, and a device needs only to hold that many.
void check_length(DataFileTable& table) {
    const std::uint64_t expected = data_file_bytes(table);
    const std::string described = "the " + std::to_string(expected) + " bytes its table describes (" +
                                  std::to_string(sector_size) + " x (1 + " + std::to_string(table.data_sectors) +
                                  (table.data_sectors == 1 ? " data sector))" : " data sectors))");
    if (!table.on_device && table.file_size != expected)
        table.problems.push_back({0, "is " + std::to_string(table.file_size) + " bytes long, " +
                                         (table.file_size < expected ? "shorter" : "longer") + " than " + described});
    if (table.on_device && table.file_size < expected)
        table.problems.push_back(
            {0, "is a device of " + std::to_string(table.file_size) + " bytes, too short for " + described});
}

std::string not_whole_sectors(std::uint64_t file_size) {
    return "is " + std::to_string(file_size) + (file_size == 1 ? " byte" : " bytes") + " long, not a whole number of " +
           std::to_string(sector_size) + "-byte sectors";
}

} // namespace

DataFileTable parse_table(const TableSector& table, std::uint64_t file_size, DataFileHolder holder) {
    DataFileTable result;
    result.file_size = file_size;
    result.on_device = holder == DataFileHolder::device;
    int first_vacant = 0;
    for (int k = 1; k <= slot_count; ++k) {
        const Slot slot = get_slot(table, k);
        const SlotEntry entry{k, slot.start, slot.count};
        if (entry.start == 0 && entry.count == 0) {
            if (first_vacant == 0)
                first_vacant = k;
            continue;
        }
        // One problem per slot is enough to find it.
        if (first_vacant != 0)
            result.problems.push_back({k, "is in use after vacant slot " + std::to_string(first_vacant)});
        else
            check_start(entry, result.used_slots.empty() ? nullptr : &result.used_slots.back(), result.problems);
        result.used_slots.push_back(entry);
        result.data_sectors += entry.count;
    }
    // A file of part of a sector is no data file whatever its first 512 bytes say; that is told alone. Where
    // the slots follow each other, a slot past the end is told by the length: the file is shorter than its
    // table says.
    if (!result.on_device && file_size % sector_size != 0)
        result.problems = {{0, not_whole_sectors(file_size)}};
    else
        check_length(result);
    return result;
}

std::uint64_t data_file_bytes(const DataFileTable& table) {
    return std::uint64_t{sector_size} * (1 + table.data_sectors);
}

std::string device_note(const DataFileTable& table) {
    if (!table.on_device)
        return {};
    return "is a device of " + std::to_string(table.file_size) + " bytes: the data file is its first " +
           std::to_string(data_file_bytes(table)) + " bytes, and the rest of the device is not part of it";
}

DataFileTable short_file_table(std::uint64_t file_size, DataFileHolder holder) {
    DataFileTable result;
    result.file_size = file_size;
    result.on_device = holder == DataFileHolder::device;
    const std::string size = std::to_string(file_size);
    const bool whole = result.on_device || file_size % sector_size == 0;
    result.problems.push_back({0, whole ? "is " + size + " bytes long, shorter than its table sector of " +
                                              std::to_string(sector_size) + " bytes"
                                        : not_whole_sectors(file_size)});
    return result;
}

std::string not_a_data_file(const std::string& path, const DataFileTable& table) {
    if (table.problems.empty())
        return {};
    const TableProblem& first = table.problems.front();
    const std::string why =
        first.slot == 0 ? "it " + first.text : "slot " + std::to_string(first.slot) + " " + first.text;
    return quoted_name(path) + (table.on_device ? " holds no data file: " : " is not a data file: ") + why;
}

} // namespace quorbel
