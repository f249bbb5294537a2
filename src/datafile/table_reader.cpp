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

void check_inside(const SlotEntry& entry, std::uint64_t file_sectors, std::vector<TableProblem>& problems) {
    const std::uint64_t end = std::uint64_t{entry.start} + entry.count;
    if (end <= file_sectors)
        return;
    std::string text = entry.count == 0 ? "starts at " + sector_text(entry.start) : "ends at " + sector_text(end - 1);
    text += ", past the end of the file, which holds " + std::to_string(file_sectors) +
            (file_sectors == 1 ? " whole sector" : " whole sectors");
    problems.push_back({entry.slot, text});
}

} // namespace

DataFileTable parse_table(const TableSector& table, std::uint64_t file_size, DataFileHolder holder) {
    DataFileTable result;
    result.file_size = file_size;
    result.on_device = holder == DataFileHolder::device;
    const std::uint64_t file_sectors = file_size / sector_size;
    int first_vacant = 0;
    for (int k = 1; k <= slot_count; ++k) {
        const Slot slot = get_slot(table, k);
        const SlotEntry entry{k, slot.start, slot.count};
        if (entry.start == 0 && entry.count == 0) {
            if (first_vacant == 0)
                first_vacant = k;
            continue;
        }
        const std::size_t problems_before = result.problems.size();
        if (first_vacant != 0)
            result.problems.push_back({k, "is in use after vacant slot " + std::to_string(first_vacant)});
        check_start(entry, result.slots.empty() ? nullptr : &result.slots.back(), result.problems);
        // One problem per slot is enough to find it; a slot past the end is only worth telling when it
        // starts where it should.
        if (result.problems.size() == problems_before)
            check_inside(entry, file_sectors, result.problems);
        result.slots.push_back(entry);
        result.data_sectors += entry.count;
    }
    const std::uint64_t expected_size = data_file_bytes(result);
    const std::string rule = std::to_string(sector_size) + " x (1 + " + std::to_string(result.data_sectors) +
                             " data sectors) = " + std::to_string(expected_size);
    if (!result.on_device && file_size != expected_size)
        result.problems.push_back({0, "is " + std::to_string(file_size) + " bytes long, not " + rule + " bytes"});
    if (result.on_device && file_size < expected_size)
        result.problems.push_back(
            {0, "is a device of " + std::to_string(file_size) + " bytes, too short for " + rule + " bytes"});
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
    result.problems.push_back({0, "is " + std::to_string(file_size) + " bytes long, shorter than its table sector of " +
                                      std::to_string(sector_size) + " bytes"});
    return result;
}

std::string table_problem_line(const std::string& path, const TableProblem& problem) {
    if (problem.slot == 0)
        return quoted_name(path) + " " + problem.text;
    return quoted_name(path) + ": slot " + std::to_string(problem.slot) + " " + problem.text;
}

} // namespace quorbel
