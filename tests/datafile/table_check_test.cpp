// SPDX-License-Identifier: MIT
// The table check of the data file reader: tables that obey the format and each way of breaking it.

#include "datafile/table_reader.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace quorbel {

void PrintTo(const TableProblem& problem, std::ostream* out) {
    *out << "{" << problem.slot << ", \"" << problem.text << "\"}";
}

namespace {

struct RawSlot {
    std::uint32_t start;
    std::uint32_t count;
};

TableSector table_of(const std::vector<RawSlot>& slots) {
    TableSector table{};
    for (std::size_t k = 0; k < slots.size(); ++k)
        for (int i = 0; i < 4; ++i) {
            table[8 * k + static_cast<std::size_t>(i)] = static_cast<unsigned char>(slots[k].start >> (8 * i));
            table[8 * k + 4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(slots[k].count >> (8 * i));
        }
    return table;
}

struct TableCase {
    const char* name;
    std::vector<RawSlot> slots; // from slot 1 on; the rest are vacant
    std::uint64_t file_size;
    std::vector<TableProblem> problems;
};

void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

class TableCheck : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableCheck, FindsEveryProblemAndNamesItsSlot) {
    const TableCase& c = GetParam();
    const DataFileTable table = parse_table(table_of(c.slots), c.file_size);
    EXPECT_EQ(table.problems, c.problems);
}

const TableCase table_cases[] = {
    {"empty", {}, 512, {}},
    {"worked_example", {{1, 2}, {3, 1}}, 2048, {}},
    {"empty_file_between", {{1, 2}, {3, 0}, {3, 1}}, 2048, {}},
    {"empty_file_last", {{1, 2}, {3, 0}}, 1536, {}},
    {"only_empty_files", {{1, 0}, {1, 0}}, 512, {}},
    {"first_not_at_1", {{2, 2}}, 1536, {{1, "starts at sector 2, not at sector 1"}}},
    {"start_before_sector_1", {{0, 1}}, 1024, {{1, "starts at sector 0, not at sector 1"}}},
    {"gap", {{1, 2}, {4, 1}}, 2048, {{2, "starts at sector 4, not at sector 3, where slot 1 ends"}}},
    {"overlap", {{1, 2}, {2, 1}}, 2048, {{2, "starts at sector 2, not at sector 3, where slot 1 ends"}}},
    {"out_of_order",
     {{3, 1}, {1, 2}},
     2048,
     {{1, "starts at sector 3, not at sector 1"}, {2, "starts at sector 1, not at sector 4, where slot 1 ends"}}},
    {"start_zero_in_use", {{1, 2}, {0, 1}}, 2048, {{2, "starts at sector 0, not at sector 3, where slot 1 ends"}}},
    {"after_vacant", {{1, 2}, {0, 0}, {3, 1}}, 2048, {{3, "is in use after vacant slot 2"}}},
    // The first vacant slot is named, not the last.
    {"after_two_vacant", {{1, 2}, {0, 0}, {0, 0}, {3, 1}}, 2048, {{4, "is in use after vacant slot 2"}}},
    // A slot past the end, where the slots follow each other, is a file shorter than its table says.
    {"truncated_by_a_sector",
     {{1, 2}, {3, 1}},
     1536,
     {{0, "is 1536 bytes long, shorter than the 2048 bytes its table describes (512 x (1 + 3 data sectors))"}}},
    {"truncated_with_an_empty_file_last",
     {{1, 2}, {3, 0}},
     1024,
     {{0, "is 1024 bytes long, shorter than the 1536 bytes its table describes (512 x (1 + 2 data sectors))"}}},
    {"longer_than_table_says",
     {{1, 1}},
     1536,
     {{0, "is 1536 bytes long, longer than the 1024 bytes its table describes (512 x (1 + 1 data sector))"}}},
    // Part of a sector is told alone, whatever the first 512 bytes say.
    {"not_whole_sectors", {{1, 1}}, 1025, {{0, "is 1025 bytes long, not a whole number of 512-byte sectors"}}},
    {"not_whole_sectors_and_a_broken_table",
     {{7, 1}, {0, 0}, {3, 1}},
     1492,
     {{0, "is 1492 bytes long, not a whole number of 512-byte sectors"}}},
    // The slots that do not follow come first, in slot order, then the length.
    {"counts_that_overflow_32_bits",
     {{1, 0xFFFFFFFFU}, {0, 2}},
     512,
     {{2, "starts at sector 0, not at sector 4294967296, where slot 1 ends"},
      {0, "is 512 bytes long, shorter than the 2199023256576 bytes its table describes (512 x (1 + 4294967297 "
          "data sectors))"}}},
};

INSTANTIATE_TEST_SUITE_P(Tables, TableCheck, ::testing::ValuesIn(table_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A disk holds the data file at its start: it needs only to be long enough for it.
TEST(TableCheck, ADeviceNeedsOnlyToBeLongEnough) {
    const TableSector worked_example = table_of({{1, 2}, {3, 1}});
    const DataFileTable device = parse_table(worked_example, 1 << 20, DataFileHolder::device);
    EXPECT_TRUE(device.problems.empty());
    EXPECT_TRUE(device.on_device);
    EXPECT_EQ(device_note(device), "is a device of 1048576 bytes: the data file is its first 2048 bytes, and the rest "
                                   "of the device is not part of it");
    EXPECT_EQ(device_note(parse_table(worked_example, 2048)), "");

    const DataFileTable too_short = parse_table(worked_example, 1536, DataFileHolder::device);
    EXPECT_EQ(too_short.problems,
              (std::vector<TableProblem>{{0, "is a device of 1536 bytes, too short for the 2048 bytes its table "
                                             "describes (512 x (1 + 3 data sectors))"}}));
    EXPECT_EQ(not_a_data_file("/dev/sdb", too_short),
              "\"/dev/sdb\" holds no data file: it is a device of 1536 bytes, too short for the 2048 bytes its "
              "table describes (512 x (1 + 3 data sectors))");
}

// The one sentence that says why a file is no data file: from its first problem, of a slot or of the file.
TEST(TableCheck, SaysWhyAFileIsNoDataFileInOneSentence) {
    EXPECT_EQ(not_a_data_file("d.img", parse_table(table_of({{1, 2}, {3, 1}}), 2048)), "");
    EXPECT_EQ(not_a_data_file("notes.txt", parse_table(table_of({{1, 2}}), 1492)),
              "\"notes.txt\" is not a data file: it is 1492 bytes long, not a whole number of 512-byte sectors");
    EXPECT_EQ(not_a_data_file("d.img", parse_table(table_of({{1, 2}, {0, 0}, {3, 1}}), 1536)),
              "\"d.img\" is not a data file: slot 3 is in use after vacant slot 2");
    EXPECT_EQ(not_a_data_file("empty", short_file_table(0)),
              "\"empty\" is not a data file: it is 0 bytes long, shorter than its table sector of 512 bytes");
    EXPECT_EQ(not_a_data_file("short", short_file_table(100)),
              "\"short\" is not a data file: it is 100 bytes long, not a whole number of 512-byte sectors");
}

TEST(TableCheck, ListsTheSlotsInUseInSlotOrderWithTheirSum) {
    const DataFileTable table = parse_table(table_of({{1, 2}, {3, 0}, {3, 1}}), 2048);
    const std::vector<SlotEntry> expected{{1, 1, 2}, {2, 3, 0}, {3, 3, 1}};
    EXPECT_EQ(table.used_slots, expected);
    EXPECT_EQ(table.data_sectors, 3U);
}

TEST(TableCheck, ReadsLittleEndianFields) {
    TableSector table{};
    table[0] = 1;
    table[4] = 0x04;
    table[5] = 0x03;
    table[6] = 0x02;
    table[7] = 0x01;
    const DataFileTable parsed = parse_table(table, 512);
    ASSERT_EQ(parsed.used_slots.size(), 1U);
    EXPECT_EQ(parsed.used_slots[0].count, 0x01020304U);
}

TEST(TableCheck, SixtyFourSlotsInUse) {
    std::vector<RawSlot> slots;
    for (std::uint32_t k = 0; k < 64; ++k)
        slots.push_back({1 + k, 1});
    const DataFileTable table = parse_table(table_of(slots), 512 * 65);
    EXPECT_TRUE(table.problems.empty());
    EXPECT_EQ(table.used_slots.size(), 64U);
    EXPECT_EQ(table.used_slots.back().slot, 64);
}

} // namespace
} // namespace quorbel
