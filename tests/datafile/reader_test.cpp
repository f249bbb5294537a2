// SPDX-License-Identifier: MIT
// The data file reader and the check of a data file against its inputs, on data files made by the writer and
// then damaged in one place.

#include "datafile/reader.h"
#include "datafile/verify.h"
#include "scripted_io.h"
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

// Inputs of 1000, 0, 512 and 1 bytes: slots (1, 2), (3, 0), (3, 1), (4, 1), a data file of 5 sectors.
class PackedFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::size_t sizes[] = {1000, 0, 512, 1};
        for (std::size_t k = 0; k < std::size(sizes); ++k) {
            contents.push_back(pattern(sizes[k], static_cast<std::uint32_t>(k + 1)));
            inputs.push_back(folder.file("in" + std::to_string(k + 1)));
            write_file(inputs.back(), contents.back());
        }
        data_file = folder.file("data");
        RecordingSink sink;
        ASSERT_TRUE(write_data_file(data_file, inputs, sink).has_value());
    }

    void change_byte(std::size_t offset) {
        Bytes bytes = read_file(data_file);
        bytes.at(offset) ^= 0x01;
        write_file(data_file, bytes);
    }

    std::vector<SlotDifference> differences() {
        auto reader = DataFileReader::open(data_file);
        EXPECT_TRUE(reader.has_value());
        std::vector<SlotDifference> found;
        auto count = verify_data_file(*reader, inputs, [&](const SlotDifference& d) { found.push_back(d); });
        EXPECT_TRUE(count.has_value());
        EXPECT_EQ(count.value_or(-1), static_cast<int>(found.size()));
        return found;
    }

    ScratchFolder folder;
    std::vector<Bytes> contents;
    std::vector<std::string> inputs;
    std::string data_file;
};

TEST_F(PackedFixture, ReadsTheTableTheWriterWrote) {
    auto reader = DataFileReader::open(data_file);
    ASSERT_TRUE(reader.has_value());
    const std::vector<SlotEntry> expected{{1, 1, 2}, {2, 3, 0}, {3, 3, 1}, {4, 4, 1}};
    EXPECT_EQ(reader->table().used_slots, expected);
    EXPECT_EQ(reader->table().data_sectors, 4U);
    EXPECT_EQ(reader->table().file_size, 2560U);
    EXPECT_TRUE(reader->table().problems.empty());
    EXPECT_FALSE(reader->slot(5).has_value());
}

TEST_F(PackedFixture, ReadsASlotsSectorsInPiecesFromAnyOffset) {
    auto reader = DataFileReader::open(data_file);
    ASSERT_TRUE(reader.has_value());
    const SlotEntry slot1 = *reader->slot(1);
    Bytes whole;
    Bytes piece(300);
    for (;;) {
        auto got = reader->read_slot(slot1, whole.size(), piece);
        ASSERT_TRUE(got.has_value());
        if (*got == 0)
            break;
        whole.insert(whole.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    Bytes expected = contents[0];
    expected.resize(1024, fill_byte);
    EXPECT_EQ(whole, expected);
}

TEST_F(PackedFixture, ASlotThatEndsPastTheFileFailsToRead) {
    ASSERT_EQ(::truncate(data_file.c_str(), 2048), 0);
    auto reader = DataFileReader::open(data_file);
    ASSERT_TRUE(reader.has_value());
    Bytes piece(512);
    auto got = reader->read_slot(*reader->slot(4), 0, piece);
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().message.find("\"" + data_file + "\""), std::string::npos);
}

TEST_F(PackedFixture, AFileShorterThanItsTableOpensWithAProblem) {
    for (const off_t length : {511, 100, 1, 0}) {
        ASSERT_EQ(::truncate(data_file.c_str(), length), 0);
        auto reader = DataFileReader::open(data_file);
        ASSERT_TRUE(reader.has_value());
        EXPECT_TRUE(reader->table().used_slots.empty()) << length;
        const std::string says =
            length == 0   ? "is 0 bytes long, shorter than its table sector of 512 bytes"
            : length == 1 ? "is 1 byte long, not a whole number of 512-byte sectors"
                          : "is " + std::to_string(length) + " bytes long, not a whole number of 512-byte sectors";
        EXPECT_EQ(reader->table().problems, (std::vector<TableProblem>{{0, says}}));
    }
}

// A slot of more sectors than its file needs is a difference, even where the sectors past the file hold
// nothing but fill.
TEST_F(PackedFixture, ASlotLongerThanItsFileDiffersThoughTheRestIsFill) {
    const std::string padded = folder.file("padded");
    for (const std::size_t length : {511, 1}) {
        Bytes bytes = pattern(length, 5);
        const Bytes first(bytes);
        bytes.resize(length + 513, fill_byte);
        write_file(padded, bytes);
        RecordingSink sink;
        ASSERT_TRUE(write_data_file(data_file, {padded}, sink).has_value());
        write_file(padded, first);
        inputs = {padded};
        const std::string says = length == 1 ? "holds 2 sectors, the file of 1 byte needs 1"
                                             : "holds 2 sectors, the file of 511 bytes needs 1";
        EXPECT_EQ(differences(), (std::vector<SlotDifference>{{1, padded, says}}));
    }
}

// A character device is no data file: reading it would take whatever it yields.
TEST_F(PackedFixture, ACharacterDeviceIsRefused) {
    auto reader = DataFileReader::open("/dev/null");
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(reader.error().message, "Could not read \"/dev/null\": Not a regular file or a block device.");
}

TEST_F(PackedFixture, AMissingDataFileFailsNamingIt) {
    auto reader = DataFileReader::open(folder.file("absent"));
    ASSERT_FALSE(reader.has_value());
    EXPECT_NE(reader.error().message.find("absent"), std::string::npos);
    EXPECT_NE(reader.error().message.find("No such file or directory"), std::string::npos);
}

TEST_F(PackedFixture, AnUnchangedDataFileMatchesItsInputs) {
    EXPECT_TRUE(differences().empty());
}

struct Damage {
    const char* name;
    std::size_t offset; // the byte changed
    int slot;           // the one difference it makes
    std::string text;
};

class DamagedByte : public PackedFixture, public ::testing::WithParamInterface<Damage> {};

// The one slot that differs is named once, its text beginning as given.
TEST_P(DamagedByte, IsReportedOnceForItsSlot) {
    change_byte(GetParam().offset);
    std::vector<SlotDifference> found = differences();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].slot, GetParam().slot);
    EXPECT_TRUE(found[0].text.starts_with(GetParam().text)) << found[0].text;
    EXPECT_EQ(found[0].input, inputs[static_cast<std::size_t>(GetParam().slot - 1)]);
}

const Damage damages[] = {
    {"first_data_byte", 512, 1, "differs from the file at byte 0 (offset 512 in the data file): 0x"},
    {"last_data_byte", 512 + 999, 1, "differs from the file at byte 999 (offset 1511 in the data file): 0x"},
    {"one_sector_file", 1536 + 511, 3, "differs from the file at byte 511 (offset 2047 in the data file): 0x"},
    {"fill", 512 + 1000, 1, "its fill differs at byte 1000 (offset 1512 in the data file): 0x81, not 0x80"},
    {"last_fill_byte", 2048 + 511, 4, "its fill differs at byte 511 (offset 2559 in the data file): 0x81, not 0x80"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, DamagedByte, ::testing::ValuesIn(damages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PackedFixture, ADataByteDifferenceGivesItsOffsetAndBothValues) {
    const Bytes bytes = read_file(data_file);
    change_byte(512 + 700);
    const std::vector<SlotDifference> found = differences();
    ASSERT_EQ(found.size(), 1U);
    char values[32];
    std::snprintf(values, sizeof values, "0x%02X, not 0x%02X", bytes[512 + 700] ^ 1, bytes[512 + 700]);
    EXPECT_EQ(found[0].text,
              "differs from the file at byte 700 (offset 1212 in the data file): " + std::string(values));
}

// A damaged table makes the file no data file, whose slots the check does not compare: the reader's table
// says why.
TEST_F(PackedFixture, ADamagedTableOrLengthMakesItNoDataFile) {
    const Bytes written = read_file(data_file);
    struct Case {
        std::size_t offset; // the table byte changed, or 0 to cut the last sector off
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {8 * 3, "\"DATA\" is not a data file: slot 4 starts at sector 5, not at sector 4, where slot 3 ends"},
             {8 * 3 + 4, "\"DATA\" is not a data file: it is 2560 bytes long, longer than the 2048 bytes its table "
                         "describes (512 x (1 + 3 data sectors))"},
             {0, "\"DATA\" is not a data file: it is 2048 bytes long, shorter than the 2560 bytes its table "
                 "describes (512 x (1 + 4 data sectors))"}}) {
        Bytes bytes = written;
        if (c.offset == 0)
            bytes.resize(bytes.size() - 512);
        else
            bytes[c.offset] ^= 0x01;
        write_file(data_file, bytes);
        auto reader = DataFileReader::open(data_file);
        ASSERT_TRUE(reader.has_value());
        EXPECT_EQ(not_a_data_file("DATA", reader->table()), c.says);
    }
}

TEST_F(PackedFixture, FewerOrMoreFilesThanSlotsInUse) {
    inputs.pop_back();
    std::vector<SlotDifference> found = differences();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0], (SlotDifference{4, "", "is in use, but no file was given for it"}));

    inputs.push_back(folder.file("in4"));
    inputs.push_back(inputs[0]);
    found = differences();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0], (SlotDifference{5, inputs[4], "is vacant"}));
}

TEST_F(PackedFixture, AnInputThatCannotBeOpenedStopsTheCheckNamingIt) {
    inputs[2] = folder.file("gone");
    auto reader = DataFileReader::open(data_file);
    ASSERT_TRUE(reader.has_value());
    auto count = verify_data_file(*reader, inputs, [](const SlotDifference&) {});
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().path, folder.file("gone"));
    EXPECT_NE(count.error().message.find("No such file or directory"), std::string::npos);
}

// A pipe with no writer in a file's place: a plain open would wait for a writer for good.
TEST_F(PackedFixture, APipeInAFilesPlaceIsRefusedWithoutWaiting) {
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    inputs[0] = pipe;
    auto reader = DataFileReader::open(data_file);
    ASSERT_TRUE(reader.has_value());
    ::alarm(20); // a wait ends the test process instead of hanging the suite
    auto count = verify_data_file(*reader, inputs, [](const SlotDifference&) {});
    ::alarm(0);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().path, pipe);
    EXPECT_EQ(count.error().message, "Could not read \"" + pipe + "\": Not a regular file.");
}

// A card that gives back another byte than was written at one offset of the data file, and flushes through
// the same seam.
class GarblingIo : public FileIo {
public:
    explicit GarblingIo(std::uint64_t offset)
        : m_offset(offset) {}
    ssize_t pread(int fd, void* buffer, std::size_t length, off_t offset) override {
        const ssize_t got = FileIo::pread(fd, buffer, length, offset);
        const auto from = static_cast<std::uint64_t>(offset);
        if (got > 0 && m_offset >= from && m_offset < from + static_cast<std::uint64_t>(got))
            static_cast<unsigned char*>(buffer)[m_offset - from] ^= 0x40;
        return got;
    }
    int fdatasync(int fd) override {
        ++flushes;
        return FileIo::fdatasync(fd);
    }
    int flushes = 0;

private:
    std::uint64_t m_offset;
};

// Reading back from the medium reads what the card gives: a byte it changed is a difference, though the file
// in the page cache and on the disk is sound.
TEST_F(PackedFixture, AByteTheCardChangesOnReadBackIsADifference) {
    GarblingIo io(1536 + 100);
    auto reader = DataFileReader::open(data_file, true, io);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(io.flushes, 1);
    std::vector<SlotDifference> found;
    auto count = verify_data_file(*reader, inputs, [&](const SlotDifference& d) { found.push_back(d); });
    ASSERT_TRUE(count.has_value());
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].slot, 3);
    EXPECT_TRUE(found[0].text.starts_with("differs from the file at byte 100 (offset 1636 in the data file): "))
        << found[0].text;
    EXPECT_TRUE(differences().empty()); // the file itself is unchanged

    // The table is read through the same seam: a changed count makes it no data file.
    GarblingIo table_io(8 * 3 + 4);
    auto garbled = DataFileReader::open(data_file, true, table_io);
    ASSERT_TRUE(garbled.has_value());
    EXPECT_NE(not_a_data_file(data_file, garbled->table()), "");
}

// The check reports its progress as the writer does, file by file and every 1024 sectors, and stops when a
// report says so. Its reads are timed on a clock that stands still, as on a disk too fast to time: a slow one
// would also be told between.
TEST(CheckProgress, ReportsAsTheWriterDidAndStopsWhenAsked) {
    ScratchFolder folder;
    std::vector<std::string> inputs;
    const std::size_t sizes[] = {3000 * 512, 10, 1025 * 512 - 3, 2048 * 512};
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
        inputs.push_back(folder.file("in" + std::to_string(k + 1)));
        write_file(inputs.back(), pattern(sizes[k], static_cast<std::uint32_t>(k + 3)));
    }
    const std::string data_file = folder.file("data");
    RecordingSink written;
    ASSERT_TRUE(write_data_file(data_file, inputs, written).has_value());

    ScriptedIo too_fast_to_time;
    auto reader = DataFileReader::open(data_file, true, too_fast_to_time);
    ASSERT_TRUE(reader.has_value());
    RecordingSink checked;
    auto count = verify_data_file(
        *reader, inputs, [](const SlotDifference&) {}, &checked);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, 0);
    ASSERT_FALSE(written.reports.empty());
    EXPECT_EQ(written.reports.front(), Report{Report::measuring});
    EXPECT_EQ(checked.reports, std::vector<Report>(written.reports.begin() + 1, written.reports.end()));

    RecordingSink stopping;
    stopping.hook = [](const Report& report) { return !(report.kind == Report::sector && report.a == 2048); };
    auto stopped = verify_data_file(
        *reader, inputs, [](const SlotDifference&) {}, &stopping);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_TRUE(stopped.error().cancelled);
    EXPECT_EQ(stopped.error().message, "The check was stopped.");
    EXPECT_EQ(stopping.reports.size(), 3U); // 1/4, 1024 and 2048 of the first file
}

} // namespace
} // namespace quorbel::test
