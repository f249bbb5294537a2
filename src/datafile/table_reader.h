// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorbel {

// One slot of a table sector that is not vacant, as it stands there.
struct SlotEntry {
    int slot = 0; // 1 to 64
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    bool operator==(const SlotEntry&) const = default;
};

// A way in which a data file breaks the format. slot names the slot concerned, or is 0 for the file as a
// whole; text says what is wrong, without the slot's number ("starts at sector 4, not at sector 3, where
// slot 1 ends").
struct TableProblem {
    int slot = 0;
    std::string text;
    bool operator==(const TableProblem&) const = default;
};

// What the table sector of a data file of file_size bytes says, checked against the format.
struct DataFileTable {
    std::uint64_t file_size = 0;       // on a device: the device's size
    bool on_device = false;            // a disk or a partition, which holds the data file at its start
    std::vector<SlotEntry> used_slots; // every slot that is not 8 zero bytes, in slot order
    std::uint64_t data_sectors = 0;    // the sum of their sector counts
    // Empty when the data file obeys the format. Otherwise the first is why the file is no data file: a
    // length of part of a sector alone, else each slot that does not follow the one before, in slot order,
    // then the length the table does not describe.
    std::vector<TableProblem> problems;
};

// Where the data file is: a file of its own, or the start of a device that is longer than it.
enum class DataFileHolder { file, device };

// Reads the 64 slots and checks them: the first slot in use starts at sector 1, each next one where the one
// before ends, none comes after a vacant slot, and the file is 512 x (1 + S) bytes long, S being the sum of
// the counts (so that no slot reaches past its end). A device holds the data file at its start, so it needs
// only to be long enough.
[[nodiscard]] DataFileTable parse_table(const TableSector& table, std::uint64_t file_size,
                                        DataFileHolder holder = DataFileHolder::file);

// Why the file at path is no data file, in one sentence, from the first of the table's problems: "\"notes.txt\"
// is not a data file: it is 1492 bytes long, not a whole number of 512-byte sectors" ("holds no data file" on a
// device). Empty when the table obeys the format.
[[nodiscard]] std::string not_a_data_file(const std::string& path, const DataFileTable& table);

// The table of a file too short to hold a table sector: no slots, one problem.
[[nodiscard]] DataFileTable short_file_table(std::uint64_t file_size, DataFileHolder holder = DataFileHolder::file);

// The bytes that the data file described by table takes: 512 x (1 + S).
[[nodiscard]] std::uint64_t data_file_bytes(const DataFileTable& table);

// On a device, the sentence that says how much of it the data file takes, as "\"/dev/sdb\" " would start
// it: "is a device of 67108864 bytes: the data file is its first 3584 bytes, and the rest is not part of it".
// Empty for a file of its own.
[[nodiscard]] std::string device_note(const DataFileTable& table);

} // namespace quorbel
