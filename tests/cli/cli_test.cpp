// SPDX-License-Identifier: MIT
// quorbel-data-file as a script runs it: every command on real files, its outputs, its exit status.

#include "data_file_reader.h"
#include "program_runner.h"
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

// A path in double quotes, as messages name files. Appended piece by piece: g++ 12 at -O3 wrongly flags
// "literal" + std::string as an overlapping copy.
std::string in_quotes(const std::string& path) {
    std::string text = "\"";
    text += path;
    text += '"';
    return text;
}

constexpr const char* prefix = "quorbel-data-file: ";

Bytes with_fill(Bytes bytes) {
    bytes.resize((bytes.size() + 511) / 512 * 512, 0x80);
    return bytes;
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Files of 0, 1, 511, 512 and 513 bytes, each of other bytes, in a scratch folder.
class Packing : public ::testing::Test {
protected:
    void SetUp() override {
        const std::size_t sizes[] = {0, 1, 511, 512, 513};
        for (std::size_t k = 0; k < std::size(sizes); ++k) {
            contents.push_back(pattern(sizes[k], static_cast<std::uint32_t>(k + 7)));
            names.push_back("in" + std::to_string(k + 1));
            inputs.push_back(folder.file(names.back()));
            write_file(inputs.back(), contents.back());
        }
        data_file = folder.file("data");
    }

    void create() {
        std::vector<std::string> arguments{"create", "-o", data_file};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const ProgramRun run = run_program(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, ""); // not a terminal: no progress
    }

    std::vector<std::string> verify_arguments() {
        std::vector<std::string> arguments{"verify", data_file};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return arguments;
    }

    ScratchFolder folder;
    std::vector<Bytes> contents;
    std::vector<std::string> names;
    std::vector<std::string> inputs;
    std::string data_file;
};

TEST_F(Packing, CreateWritesTheLayoutTheFormatDemands) {
    create();
    EXPECT_TRUE(data_file_matches(read_file(data_file), contents, 0 + 1 + 1 + 1 + 2));
}

TEST_F(Packing, ListJsonDescribesTheTable) {
    create();
    const ProgramRun run = run_program({"list", "--json", data_file});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json table = nlohmann::json::parse(run.out);
    EXPECT_EQ(table["file_size"], 512 * 6);
    EXPECT_EQ(table["data_sectors"], 5);
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"slot": 1, "start_sector": 1, "sector_count": 0}, {"slot": 2, "start_sector": 1, "sector_count": 1},
        {"slot": 3, "start_sector": 2, "sector_count": 1}, {"slot": 4, "start_sector": 3, "sector_count": 1},
        {"slot": 5, "start_sector": 4, "sector_count": 2}])");
    EXPECT_EQ(table["slots"], expected);
}

TEST_F(Packing, ListPrintsOneLinePerSlotInUseAndTheDataSectors) {
    create();
    const ProgramRun run = run_program({"list", data_file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "slot  start sector  sector count        offset\n"
                       "   1             1             0           512\n"
                       "   2             1             1           512\n"
                       "   3             2             1          1024\n"
                       "   4             3             1          1536\n"
                       "   5             4             2          2048\n"
                       "data sectors: 5\n");
}

TEST_F(Packing, VerifyOfTheRightFilesSucceedsSilently) {
    create();
    const ProgramRun run = run_program(verify_arguments());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST_F(Packing, ExtractGivesEachSlotWithItsFillOrCutToSize) {
    create();
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string slot = std::to_string(k + 1);
        const std::string whole = folder.file("whole" + slot);
        const std::string sized = folder.file("sized" + slot);
        const ProgramRun run = run_program({"extract", data_file, "--slot", slot, "-o", whole});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(whole), with_fill(contents[k])) << "slot " << slot;
        const ProgramRun cut = run_program(
            {"extract", data_file, "--slot", slot, "-o", sized, "--size", std::to_string(contents[k].size())});
        ASSERT_EQ(cut.status, 0) << cut.err;
        EXPECT_EQ(read_file(sized), contents[k]) << "slot " << slot;
    }
}

TEST_F(Packing, CreateShowsProgressOnATerminalUnlessQuiet) {
    if (!pseudo_terminals_available())
        GTEST_SKIP() << "this system opens no pseudo-terminal (is /dev/pts mounted?)";
    RunOptions on_terminal;
    on_terminal.stderr_terminal = true;
    // The last name is shown escaped, as every name is: it can neither colour the line nor turn it around.
    const std::string odd = folder.file("x\033\xe2\x80\xae");
    ASSERT_EQ(::rename(inputs[4].c_str(), odd.c_str()), 0);
    inputs[4] = odd;
    // A name too long for the line shows its end, cut in the name and never in one of its escapes.
    std::string turns;
    for (int k = 0; k < 30; ++k)
        turns += "\xe2\x80\xae";
    const std::string long_odd = folder.file("y" + turns);
    ASSERT_EQ(::rename(inputs[3].c_str(), long_odd.c_str()), 0);
    inputs[3] = long_odd;
    std::vector<std::string> arguments{"create", "-o", data_file};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const ProgramRun shown = run_program(arguments, on_terminal);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("\r"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("5/5 x\\033\\u{202E}"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("4/5 \\u{202E}"), std::string::npos) << shown.err;
    for (std::size_t at = shown.err.find("4/5 "); at != std::string::npos; at = shown.err.find("4/5 ", at + 1))
        EXPECT_EQ(shown.err.substr(at, 7), "4/5 \\u{") << shown.err;
    EXPECT_EQ(shown.err.find("x\033"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find("\xe2\x80\xae"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("1.50 KiB of 1.50 KiB"), std::string::npos) << shown.err;
    EXPECT_TRUE(shown.err.ends_with("\n")) << shown.err;

    arguments.push_back("--quiet");
    const ProgramRun quiet = run_program(arguments, on_terminal);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(data_file_matches(read_file(data_file), contents, 5));
}

// verify shows create's bar on a terminal and says nothing else on success, unless -v; a slot that differs
// takes the bar's line.
TEST_F(Packing, VerifyShowsProgressOnATerminalAndSaysItMatchesWhenVerbose) {
    if (!pseudo_terminals_available())
        GTEST_SKIP() << "this system opens no pseudo-terminal (is /dev/pts mounted?)";
    create();
    RunOptions on_terminal;
    on_terminal.stderr_terminal = true;
    const ProgramRun shown = run_program(verify_arguments(), on_terminal);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find("\r["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("5/5 in5"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("1.50 KiB of 1.50 KiB"), std::string::npos) << shown.err;
    EXPECT_TRUE(shown.err.ends_with("\n")) << shown.err;
    EXPECT_EQ(shown.err.find("\r\033[K"), std::string::npos) << shown.err;

    std::vector<std::string> verbose = verify_arguments();
    verbose.insert(verbose.begin() + 1, "-v");
    for (const bool terminal : {true, false}) {
        const ProgramRun run = run_program(verbose, terminal ? on_terminal : RunOptions{});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "matches: 5 files, 5 sectors\n");
        if (!terminal) {
            EXPECT_EQ(run.err, "");
        }
    }

    write_file(inputs[2], pattern(511, 99));
    const ProgramRun differs = run_program(verbose, on_terminal);
    EXPECT_EQ(differs.status, 1);
    EXPECT_TRUE(differs.out.starts_with("slot 3 (" + in_quotes(inputs[2]) + ") differs")) << differs.out;
    EXPECT_NE(differs.err.find("\r\033[K"), std::string::npos) << differs.err;
}

// create --verify reads the data file back once it is in place: silent when it matches, with a bar of its own
// on a terminal; an output that cannot be read back is refused before anything is written.
TEST_F(Packing, CreateVerifyReadsTheDataFileBack) {
    std::vector<std::string> arguments{"create", "--verify", "-o", data_file};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const ProgramRun quiet = run_program(arguments);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(data_file_matches(read_file(data_file), contents, 5));

    if (pseudo_terminals_available()) {
        RunOptions on_terminal;
        on_terminal.stderr_terminal = true;
        const ProgramRun shown = run_program(arguments, on_terminal);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, "");
        const std::size_t written = shown.err.find("\r[####################] 5/5 in5");
        const std::size_t read_back = shown.err.find("\rverify [####################] 5/5 in5");
        EXPECT_NE(written, std::string::npos) << shown.err;
        EXPECT_NE(read_back, std::string::npos) << shown.err;
        EXPECT_LT(written, read_back) << shown.err;
    }

    arguments[3] = "/dev/null";
    const ProgramRun refused = run_program(arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.starts_with(prefix + std::string("--verify reads the data file back, which "
                                                             "\"/dev/null\", a pipe or a character device, cannot "
                                                             "give: nothing was written\n")))
        << refused.err;
}

TEST_F(Packing, ExtractToStandardOutput) {
    create();
    const ProgramRun run = run_program({"extract", data_file, "--slot", "5", "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, text_of(with_fill(contents[4])));
}

// /dev/stdout names the pipe the program writes into by a link that names no file ("pipe:[…]").
TEST_F(Packing, CreateToStandardOutputByItsDeviceName) {
    std::vector<std::string> arguments{"create", "-o", "/dev/stdout"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    RunOptions to_pipe;
    to_pipe.stdout_to_pipe = true;
    const ProgramRun run = run_program(arguments, to_pipe);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(data_file_matches(Bytes(run.out.begin(), run.out.end()), contents, 5));
}

TEST_F(Packing, ExtractToAPipeWhoseReaderLeftIsTrouble) {
    create();
    RunOptions options;
    options.stdout_to_closed_pipe = true;
    const ProgramRun run = run_program({"extract", data_file, "--slot", "5", "-o", "-"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, prefix + std::string("Could not write standard output: Broken pipe. Standard output received an "
                                            "incomplete copy of the slot.\n"));
}

TEST_F(Packing, ExtractNeverWritesOverTheDataFile) {
    create();
    const Bytes before = read_file(data_file);
    const ProgramRun run = run_program({"extract", data_file, "--slot", "2", "-o", data_file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, prefix + ("Could not write " + in_quotes(data_file) + ": It is the same file as " +
                                 in_quotes(data_file) + ", the data file being read. Nothing was extracted and " +
                                 in_quotes(data_file) + " is unchanged.\n"));
    EXPECT_EQ(read_file(data_file), before);

    // The same file as standard output, as `>> data` makes it.
    RunOptions appending;
    appending.stdout_append_path = data_file;
    const ProgramRun appended = run_program({"extract", data_file, "--slot", "2", "-o", "-"}, appending);
    EXPECT_EQ(appended.status, 2);
    EXPECT_EQ(appended.err,
              prefix + ("Could not write standard output: It is the same file as " + in_quotes(data_file) +
                        ", the data file being read. Nothing was extracted and standard output is "
                        "unchanged.\n"));
    EXPECT_EQ(read_file(data_file), before);
}

// The list file that names the inputs is not replaced by the data file made of them, named or as standard input.
TEST_F(Packing, CreateNeverWritesOverItsListFile) {
    const std::string list = folder.file("inputs.list");
    const std::string names_listed = inputs[1] + "\n" + inputs[2] + "\n";
    write_file(list, Bytes(names_listed.begin(), names_listed.end()));
    RunOptions from_stdin;
    from_stdin.stdin_path = list;
    for (const auto& [list_argument, options] :
         {std::pair{list, RunOptions{}}, std::pair{std::string("-"), from_stdin}}) {
        const ProgramRun run = run_program({"create", "-o", list, "-T", list_argument}, options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, prefix + ("Could not write " + in_quotes(list) + ": It is the same file as " +
                                     in_quotes(list_argument) +
                                     ", the list of the files to pack. The data file was "
                                     "not written and " +
                                     in_quotes(list) + " is unchanged.\n"));
        EXPECT_EQ(text_of(read_file(list)), names_listed);
    }
}

// A list read through a descriptor (/dev/stdin, or /dev/fd/63 as a shell's <(...) names it) is standard input
// by another name: its relative names are taken from the current folder, as for -T -, not from /dev or /dev/fd.
TEST_F(Packing, AListReadThroughADescriptorNamesFilesFromTheCurrentFolder) {
    ASSERT_EQ(::mkdir(folder.file("lists").c_str(), 0755), 0);
    const std::string list = folder.file("lists/inputs.list");
    write_file(list, Bytes{'i', 'n', '2', '\n', 'i', 'n', '3', '\n'});
    RunOptions options;
    options.cwd = folder.path();
    options.stdin_path = list;
    for (const char* name : {"/dev/stdin", "/dev/fd/0"}) {
        const ProgramRun run = run_program({"create", "-o", data_file, "-T", name}, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(data_file_matches(read_file(data_file), {contents[1], contents[2]}, 2));
        EXPECT_EQ(run_program({"verify", data_file, "-T", name}, options).status, 0);
    }
}

// A disk holds the data file at its start: list, verify and extract read the table's region and say that
// the rest of the disk is not part of the data file.
TEST_F(Packing, ADiskHoldsTheDataFileAtItsStart) {
    const LoopDevice disk(folder.path(), std::size_t{1} << 20);
    if (disk.path().empty())
        GTEST_SKIP() << "no loop device can be made here (it takes root and the loop driver)";
    data_file = disk.path();
    create();
    const std::string note = prefix + in_quotes(disk.path()) +
                             " is a device of 1048576 bytes: the data file is its first 3072 bytes, and the rest of "
                             "the device is not part of it\n";

    const ProgramRun list = run_program({"list", disk.path()});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(list.out.ends_with("   5             4             2          2048\ndata sectors: 5\n")) << list.out;
    EXPECT_EQ(list.err, note);
    const ProgramRun json = run_program({"list", "--json", disk.path()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["device"], true);

    const ProgramRun verify = run_program(verify_arguments());
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.out, "");
    EXPECT_EQ(verify.err, note);

    const ProgramRun extract = run_program({"extract", disk.path(), "--slot", "5", "-o", "-"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.out, text_of(with_fill(contents[4])));
}

// A disk shorter than its table holds no data file: that alone is said, not how much of the disk the data
// file would take.
TEST_F(Packing, ADiskShorterThanItsTableIsToldSoAlone) {
    const LoopDevice disk(folder.path(), std::size_t{1} << 20);
    if (disk.path().empty())
        GTEST_SKIP() << "no loop device can be made here (it takes root and the loop driver)";
    data_file = disk.path();
    create();
    const int fd = ::open(disk.path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const unsigned char count[4] = {0x00, 0x10, 0, 0}; // slot 5: 4096 sectors
    ASSERT_EQ(::pwrite(fd, count, sizeof count, 8 * 4 + 4), 4);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    const std::string said = prefix + in_quotes(disk.path()) +
                             " holds no data file: it is a device of 1048576 bytes, too short for the 2099200 bytes "
                             "its table describes (512 x (1 + 4099 data sectors))\n";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list", disk.path()},
                                                      verify_arguments(),
                                                      {"extract", disk.path(), "--slot", "2", "-o", "-"}}) {
        const ProgramRun run = run_program(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_EQ(run.err, said) << arguments[0];
    }
}

// A disk that another program holds locked (as the system's disk tools lock a disk they write) is refused before
// anything is written to it.
TEST_F(Packing, ADiskThatAnotherProgramWritesIsRefused) {
    const LoopDevice disk(folder.path(), std::size_t{1} << 20);
    if (disk.path().empty())
        GTEST_SKIP() << "no loop device can be made here (it takes root and the loop driver)";
    data_file = disk.path();
    create();
    const Bytes before = read_file(disk.path());
    const int held = ::open(disk.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    const ProgramRun run = run_program({"create", "-o", disk.path(), inputs[4]});
    ::close(held);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, prefix + ("Could not write " + in_quotes(disk.path()) +
                                 ": Another program is writing this file." + kept_sentence(disk.path()) + "\n"));
    EXPECT_EQ(read_file(disk.path()), before);
}

// An output and the bytes to be written to it: refused before the first byte when they cannot fit, in a message
// that names the output, its room and what it needs, with the output's bytes as they were; written when they fit.
struct RoomCase {
    const char* name;
    enum class Output { device, in_place_file, new_file } output;
    bool extract;       // a slot is extracted onto the output, instead of a data file created there
    std::int64_t spare; // the output's room less the bytes written to it: a multiple of 512
};

void PrintTo(const RoomCase& room_case, std::ostream* out) {
    *out << room_case.name;
}

class Room : public Packing, public ::testing::WithParamInterface<RoomCase> {
protected:
    using Output = RoomCase::Output;
    static constexpr std::size_t disk_bytes = std::size_t{1} << 20;

    // The output, with an earlier data file where it is one written over; its room, or nothing where this
    // system makes no such output.
    std::optional<std::uint64_t> make_output(Output kind) {
        if (kind == Output::device) {
            device = std::make_unique<LoopDevice>(folder.path(), disk_bytes);
            data_file = device->path();
            if (data_file.empty())
                return std::nullopt;
            create();
            return disk_bytes;
        }
        disk = std::make_unique<SmallDisk>(folder.path(), "small", disk_bytes);
        if (disk->path().empty())
            return std::nullopt;
        if (kind == Output::new_file) {
            data_file = disk->path() + "/out";
            return disk->free_bytes();
        }
        ::mkdir((disk->path() + "/closed").c_str(), 0755);
        data_file = disk->path() + "/closed/out";
        create();
        sealed = std::make_unique<Sealed>(disk->path() + "/closed");
        struct stat status {};
        if (!sealed->sealed() || ::stat(data_file.c_str(), &status) != 0)
            return std::nullopt;
        return disk->free_bytes() + static_cast<std::uint64_t>(status.st_blocks) * 512;
    }

    // The reason and the outcome of a refusal to write needed bytes to the output.
    std::string refusal(const RoomCase& room_case, std::uint64_t room, std::uint64_t needed) const {
        const std::string has = std::to_string(room) + " bytes";
        const std::string where = room_case.output == Output::device ? "The device holds " + has
                                  : room_case.output == Output::new_file
                                      ? "Its disk has room for " + has
                                      : "Its disk has room for " + has + " with what the file holds now";
        const std::string what = room_case.extract ? "the copy of the slot" : "the data file";
        const std::string outcome = room_case.extract
                                        ? " Nothing was extracted and " + in_quotes(data_file) + " is unchanged."
                                    : room_case.output == Output::new_file ? not_created_sentence(data_file)
                                                                           : kept_sentence(data_file);
        return prefix + ("Could not write " + in_quotes(data_file) + ": " + where + ", and " + what + " needs " +
                         std::to_string(needed) + "." + outcome + "\n");
    }

    // Declared after the folder they live in, so they go first.
    std::unique_ptr<LoopDevice> device;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<Sealed> sealed;
};

TEST_P(Room, WhatCannotFitIsRefusedBeforeTheFirstByte) {
    const RoomCase& room_case = GetParam();
    const std::optional<std::uint64_t> room = make_output(room_case.output);
    if (!room)
        GTEST_SKIP() << "this system makes no loop device or small filesystem here (it takes root and the loop "
                        "driver), or closes no folder to new files";
    const bool existed = room_case.output != Output::new_file;
    const Bytes before = existed ? read_file(data_file) : Bytes{};
    const std::uint64_t needed = static_cast<std::uint64_t>(static_cast<std::int64_t>(*room) - room_case.spare);
    // A data file of needed bytes holds one file of needed - 512; an extracted slot is needed bytes itself.
    const Bytes big = pattern(room_case.extract ? needed : needed - 512, 11);
    const std::string big_path = folder.file("big");
    write_file(big_path, big);
    const std::string packed = folder.file("packed");
    if (room_case.extract) {
        ASSERT_EQ(run_program({"create", "-o", packed, big_path}).status, 0);
    }
    const ProgramRun run = room_case.extract ? run_program({"extract", packed, "--slot", "1", "-o", data_file})
                                             : run_program({"create", "-o", data_file, big_path});

    if (room_case.spare < 0) {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, refusal(room_case, *room, needed));
        if (existed) {
            EXPECT_EQ(read_file(data_file), before);
        } else {
            EXPECT_EQ(::access(data_file.c_str(), F_OK), -1);
        }
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes written = read_file(data_file);
    ASSERT_GE(written.size(), needed);
    written.resize(needed);
    if (room_case.extract) {
        EXPECT_EQ(written, big);
    } else {
        EXPECT_TRUE(data_file_matches(written, {big}, static_cast<std::uint32_t>(needed / 512 - 1)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Room,
    ::testing::Values(RoomCase{"a_device_smaller", RoomCase::Output::device, false, -512},
                      RoomCase{"a_device_of_the_same_size", RoomCase::Output::device, false, 0},
                      RoomCase{"a_device_larger", RoomCase::Output::device, false, 8 * 512},
                      RoomCase{"an_extract_onto_a_smaller_device", RoomCase::Output::device, true, -512},
                      RoomCase{"a_file_in_place_with_too_little_room", RoomCase::Output::in_place_file, false, -512},
                      RoomCase{"a_file_in_place_with_just_enough_room", RoomCase::Output::in_place_file, false, 0},
                      RoomCase{"a_new_file_with_too_little_room", RoomCase::Output::new_file, false, -512}),
    [](const ::testing::TestParamInfo<RoomCase>& param_info) { return std::string(param_info.param.name); });

// Each command that reads a data file, given one that is not a regular file or a disk: refused at once,
// without waiting for a pipe's writer.
TEST_F(Packing, AReaderRefusesAPipeOrACharacterDeviceAtOnce) {
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(60); // a wait ends the test process instead of hanging the suite
    for (const std::string& refused : {pipe, std::string("/dev/null")}) {
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"list", refused},
                                                   {"list", "--json", refused},
                                                   {"verify", refused, inputs[0]},
                                                   {"extract", refused, "--slot", "1", "-o", folder.file("out")}}) {
            const ProgramRun run = run_program(arguments);
            EXPECT_EQ(run.status, 2) << arguments[0] << " " << refused;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err,
                      prefix + ("Could not read " + in_quotes(refused) + ": Not a regular file or a block device.\n"))
                << arguments[0];
        }
    }
    ::alarm(0);
    EXPECT_EQ(::access(folder.file("out").c_str(), F_OK), -1);
}

// A file that is no data file, made from the data file of the fixture (slots (1, 0), (1, 1), (2, 1), (3, 1),
// (4, 2), 3072 bytes) or written whole, and why it is none.
struct NoDataFile {
    const char* name;
    std::string text;       // the whole file, when not empty
    long cut;               // bytes cut off the data file's end
    std::size_t offset = 0; // a byte of the table set to value, when value is not negative
    int value = -1;
    std::string why;               // after "\"DATA\" is not a data file: "
    nlohmann::json slot = nullptr; // the slot named in the JSON
};

void PrintTo(const NoDataFile& c, std::ostream* out) {
    *out << c.name;
}

std::string repeated(const std::string& line, std::size_t length) {
    std::string text;
    while (text.size() < length)
        text += line;
    text.resize(length);
    return text;
}

class NotADataFile : public Packing, public ::testing::WithParamInterface<NoDataFile> {};

// list, list --json, verify and extract each say why in one line, before any slot is read, with the status
// of list; extract writes nothing.
TEST_P(NotADataFile, IsToldSoInOneSentenceByEveryCommand) {
    const NoDataFile& c = GetParam();
    create();
    Bytes bytes = read_file(data_file);
    if (!c.text.empty() || c.name == std::string("empty"))
        bytes.assign(c.text.begin(), c.text.end());
    bytes.resize(bytes.size() - static_cast<std::size_t>(c.cut));
    if (c.value >= 0)
        bytes.at(c.offset) = static_cast<unsigned char>(c.value);
    write_file(data_file, bytes);
    const std::string said = prefix + in_quotes(data_file) + " is not a data file: " + c.why + "\n";

    const std::string out = folder.file("out");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"list", data_file},
                                                      {"list", "--json", data_file},
                                                      verify_arguments(),
                                                      {"extract", data_file, "--slot", "2", "-o", out}}) {
        const ProgramRun run = run_program(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.err, said) << arguments[0];
        if (arguments[1] != "--json") {
            EXPECT_EQ(run.out, "") << arguments[0];
            continue;
        }
        // A script reading standard output gets JSON that says what breaks.
        const nlohmann::json json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["data_file"], false);
        EXPECT_EQ(json["file_size"], bytes.size());
        EXPECT_EQ(json["slot"], c.slot);
        const std::string problem = json["problem"];
        EXPECT_TRUE(c.why.ends_with(problem)) << problem;
    }
    EXPECT_EQ(::access(out.c_str(), F_OK), -1);
}

const NoDataFile no_data_files[] = {
    {"text", repeated("This is no data file.\n", 1492), 0, 0, -1,
     "it is 1492 bytes long, not a whole number of 512-byte sectors"},
    {"short_text", "a line\n", 0, 0, -1, "it is 7 bytes long, not a whole number of 512-byte sectors"},
    {"empty", "", 0, 0, -1, "it is 0 bytes long, shorter than its table sector of 512 bytes"},
    // "This" read as slot 1's start sector.
    {"text_of_whole_sectors", repeated("This is no data file.\n", 1024), 0, 0, -1,
     "slot 1 starts at sector 1936287828, not at sector 1", 1},
    {"start_before_sector_1", "", 0, 8, 0, "slot 2 starts at sector 0, not at sector 1, where slot 1 ends", 2},
    {"overlap", "", 0, 8 * 3, 2, "slot 4 starts at sector 2, not at sector 3, where slot 3 ends", 4},
    {"out_of_order", "", 0, 8 * 2, 4, "slot 3 starts at sector 4, not at sector 2, where slot 2 ends", 3},
    // slot 1, of the empty file, made vacant
    {"vacant_before_used", "", 0, 0, 0, "slot 2 is in use after vacant slot 1", 2},
    {"slot_beyond_the_end", "", 0, 8 * 4 + 4, 9,
     "it is 3072 bytes long, shorter than the 6656 bytes its table describes (512 x (1 + 12 data sectors))"},
    {"truncated_by_a_sector", "", 512, 0, -1,
     "it is 2560 bytes long, shorter than the 3072 bytes its table describes (512 x (1 + 5 data sectors))"},
    {"truncated_in_a_sector", "", 100, 0, -1, "it is 2972 bytes long, not a whole number of 512-byte sectors"},
    {"longer", "", -512, 0, -1,
     "it is 3584 bytes long, longer than the 3072 bytes its table describes (512 x (1 + 5 data sectors))"},
};

INSTANTIATE_TEST_SUITE_P(Files, NotADataFile, ::testing::ValuesIn(no_data_files),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Names with control bytes, line separators or direction overrides reach the terminal escaped, in messages
// and in the lines of verify: "report\u202Efdp.exe" would read as "reportexe.pdf", and a separator would start
// a line of its own.
TEST_F(Packing, NamesInMessagesShowTheirControlBytesEscaped) {
    create();
    const std::string odd = folder.file("in\r\033[2Kreport\xe2\x80\xae"
                                        "fdp\xe2\x80\xa8x");
    ASSERT_EQ(::rename(inputs[4].c_str(), odd.c_str()), 0);
    const std::string shown = folder.file("in\\r\\033[2Kreport\\u{202E}fdp\\u{2028}x");
    const ProgramRun missing = run_program({"create", "-o", folder.file("new"), inputs[4]});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(in_quotes(inputs[4])), std::string::npos) << missing.err;

    write_file(odd, pattern(10, 1));
    std::vector<std::string> arguments = verify_arguments();
    arguments.back() = odd;
    const ProgramRun verify = run_program(arguments);
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(verify.out, "slot 5 (" + in_quotes(shown) + ") holds 2 sectors, the file of 10 bytes needs 1\n");

    const ProgramRun list = run_program({"list", odd});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, prefix + in_quotes(shown) +
                            " is not a data file: it is 10 bytes long, not a whole number of 512-byte sectors\n");
    for (const std::string raw : {"\r", "\033", "\xe2\x80\xae", "\xe2\x80\xa8"})
        EXPECT_EQ(list.err.find(raw), std::string::npos) << raw;
}

// Every failure of create found before the writer runs ends, as the writer's own do, with what became of
// the output.
TEST_F(Packing, EveryFailureOfCreateSaysWhatBecameOfTheOutput) {
    create();
    const std::string fresh = folder.file("new");
    ::mkdir(folder.file("folder").c_str(), 0755);
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    std::vector<std::string> too_many{"create", "-o", data_file};
    too_many.insert(too_many.end(), 65, inputs[1]);
    for (const Case& c : std::vector<Case>{{too_many, data_file},
                                           {{"create", "-o", data_file, "-T", folder.file("folder")}, data_file},
                                           {{"create", "-o", fresh, "-T", folder.file("folder")}, fresh},
                                           {{"create", "-o", data_file, folder.file("missing")}, data_file}}) {
        const ProgramRun run = run_program(c.arguments);
        EXPECT_EQ(run.status, 2);
        const std::string fate = c.output == data_file
                                     ? "The data file was not written and " + in_quotes(data_file) + " is unchanged.\n"
                                     : "The data file was not written and " + in_quotes(fresh) + " was not created.\n";
        EXPECT_NE(run.err.find(fate), std::string::npos) << run.err;
    }
    EXPECT_EQ(::access(fresh.c_str(), F_OK), -1);
}

// An output path that ends in a slash names a folder, or nothing that can be made; each is told for what it is.
TEST_F(Packing, AnOutputEndingInASlashIsToldForWhatIsThere) {
    create();
    ::mkdir(folder.file("folder").c_str(), 0755);
    const std::string nothing = in_quotes(folder.file("nothing-here/"));
    const std::string a_folder = in_quotes(folder.file("folder/"));
    const std::string a_file = in_quotes(inputs[0] + "/");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {{"create", "-o", folder.file("nothing-here/"), inputs[1]},
              "Could not create " + nothing + ": No such file or directory. The data file was not written and " +
                  nothing + " was not created."},
             {{"extract", data_file, "--slot", "2", "-o", folder.file("nothing-here/")},
              "Could not create " + nothing + ": No such file or directory. Nothing was extracted and " + nothing +
                  " was not created."},
             {{"create", "-o", folder.file("folder/"), inputs[1]},
              "Could not create " + a_folder + ": Is a directory. The data file was not written and " + a_folder +
                  " is unchanged."},
             {{"create", "-o", inputs[0] + "/", inputs[1]},
              "Could not create " + a_file + ": Not a directory. The data file was not written and " + a_file +
                  " was not created."}}) {
        const ProgramRun run = run_program(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, prefix + c.err + "\n");
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"data", "folder", "in1", "in2", "in3", "in4", "in5"}));
}

TEST_F(Packing, ExtractOfAVacantSlotIsTroubleAndWritesNothing) {
    create();
    const ProgramRun run = run_program({"extract", data_file, "--slot", "6", "-o", folder.file("out")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Slot 6"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vacant"), std::string::npos) << run.err;
    EXPECT_EQ(::access(folder.file("out").c_str(), F_OK), -1);
}

TEST_F(Packing, AFailedCreateKeepsThePreviousOutputAndLeavesNothingBehind) {
    create();
    const Bytes before = read_file(data_file);
    const std::vector<std::string> listing = folder.names();
    const ProgramRun run = run_program({"create", "-o", data_file, inputs[0], folder.file("missing")});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
    EXPECT_NE(run.err.find(in_quotes(folder.file("missing"))), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(data_file), before);
    EXPECT_EQ(folder.names(), listing);
}

TEST_F(Packing, VerifyOfAMissingInputIsTrouble) {
    create();
    std::vector<std::string> arguments = verify_arguments();
    arguments.back() = folder.file("missing");
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(in_quotes(folder.file("missing")) + ": No such file or directory"), std::string::npos)
        << run.err;
}

TEST_F(Packing, VerifyOfTooFewFilesNamesTheSlotLeftOver) {
    create();
    std::vector<std::string> arguments = verify_arguments();
    arguments.pop_back();
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "slot 5 is in use, but no file was given for it\n");
}

// One damage to the bytes of a slot, which verify must name; the table is sound, so list and extract read
// it as before.
struct Damage {
    const char* name;
    long offset; // the byte changed
    int slot;    // the slot named
};

class Damaged : public Packing, public ::testing::WithParamInterface<Damage> {};

TEST_P(Damaged, VerifyNamesTheSlot) {
    create();
    Bytes bytes = read_file(data_file);
    bytes.at(static_cast<std::size_t>(GetParam().offset)) ^= 0x20;
    write_file(data_file, bytes);

    const ProgramRun verify = run_program(verify_arguments());
    EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
    const std::string slot = "slot " + std::to_string(GetParam().slot) + " (\"" +
                             inputs[static_cast<std::size_t>(GetParam().slot - 1)] + "\") ";
    EXPECT_TRUE(verify.out.starts_with(slot)) << verify.out;
    EXPECT_EQ(std::count(verify.out.begin(), verify.out.end(), '\n'), 1) << verify.out;

    const ProgramRun list = run_program({"list", data_file});
    EXPECT_EQ(list.status, 0) << list.err;
    const ProgramRun extract = run_program({"extract", data_file, "--slot", "2", "-o", folder.file("out")});
    EXPECT_EQ(extract.status, 0) << extract.err;
}

const Damage damages[] = {
    {"data_byte", 512 * 4 + 100, 5},
    // the 511-byte file's one fill byte
    {"fill_byte", 512 * 2 + 511, 3},
};

INSTANTIATE_TEST_SUITE_P(Damages, Damaged, ::testing::ValuesIn(damages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A usage error: exit status 2, a message and the one line that points to the command's help on standard
// error, nothing on standard output.
struct Usage {
    const char* name;
    std::vector<std::string> arguments; // "DATA" stands for the data file, "IN" for an input file
    const char* says;                   // part of the message
    const char* help = "";              // the command whose help the last line points to: " extract"
};

class BadUsage : public Packing, public ::testing::WithParamInterface<Usage> {};

TEST_P(BadUsage, ExitsWithTwoAndTheUsage) {
    create();
    std::vector<std::string> arguments;
    for (const std::string& a : GetParam().arguments)
        arguments.push_back(a == "DATA" ? data_file : a == "IN" ? inputs[4] : a);
    if (arguments.size() == 1 && arguments[0] == "65") {
        arguments = {"create", "-o", folder.file("new")};
        arguments.insert(arguments.end(), 65, inputs[1]);
    }
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'quorbel-data-file" + std::string(GetParam().help) +
                                  " --help' for more information.\n"))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(::access(folder.file("new").c_str(), F_OK), -1);
}

const Usage usages[] = {
    {"no_command", {}, "No command given: name one of create, list, verify or extract"},
    {"unknown_command", {"pack", "-o", "x", "IN"}, "Unknown command \"pack\""},
    {"create_without_output", {"create", "IN"}, "No output given: name it with -o OUTPUT", " create"},
    {"output_without_value", {"create", "IN", "-o"}, "--output needs a value", " create"},
    {"output_with_an_empty_value", {"create", "IN", "--output="}, "--output needs a value", " create"},
    {"output_last_of_a_cluster", {"create", "IN", "-qo"}, "--output needs a value", " create"},
    {"output_given_twice", {"create", "-o", "new", "-o", "new2", "IN"}, "--output may be given only once", " create"},
    {"list_given_twice",
     {"create", "-o", "new", "-T", "IN", "-T", "IN"},
     "--files-from may be given only once",
     " create"},
    {"flag_with_a_value", {"list", "--json=maybe", "DATA"}, "--json takes no value, not \"maybe\"", " list"},
    {"create_to_standard_output", {"create", "-o", "-", "IN"}, "not standard output", " create"},
    {"create_without_files", {"create", "-o", "new"}, "No files", " create"},
    {"null_without_list", {"create", "-o", "new", "--null", "IN"}, "--null needs -T LIST", " create"},
    {"file_and_list", {"create", "-o", "new", "-T", "IN", "IN"}, "FILE arguments and -T", " create"},
    {"verify_file_and_list", {"verify", "DATA", "-T", "IN", "IN"}, "FILE arguments and -T", " verify"},
    {"sixty_five_files",
     {"65"},
     "At most 64 files can be packed, not 65. The data file was not written and \"",
     " create"},
    {"list_without_data_file", {"list"}, "No data file given: name it as DATAFILE", " list"},
    {"list_of_two", {"list", "DATA", "IN"}, "Unexpected argument \"", " list"},
    {"list_of_three", {"list", "DATA", "b", "c"}, "Unexpected argument \"b\"", " list"},
    {"slot_0",
     {"extract", "DATA", "--slot", "0", "-o", "new"},
     "--slot takes a slot number from 1 to 64, not \"0\"",
     " extract"},
    {"slot_65", {"extract", "DATA", "--slot", "65", "-o", "new"}, "not \"65\"", " extract"},
    {"slot_in_hex", {"extract", "DATA", "--slot", "0x1", "-o", "new"}, "not \"0x1\"", " extract"},
    {"slot_with_sign", {"extract", "DATA", "--slot", "+1", "-o", "new"}, "not \"+1\"", " extract"},
    {"extract_without_slot", {"extract", "DATA", "-o", "new"}, "No slot given: name it with --slot N", " extract"},
    {"extract_without_output", {"extract", "DATA", "--slot", "1"}, "No output given", " extract"},
    {"negative_size",
     {"extract", "DATA", "--slot", "5", "-o", "new", "--size", "-5"},
     "--size takes a number of bytes in decimal digits, not \"-5\"",
     " extract"},
    {"size_past_two_to_the_64",
     {"extract", "DATA", "--slot", "5", "-o", "new", "--size", "18446744073709551616"},
     "--size \"18446744073709551616\" is too large: the largest is 18446744073709551615",
     " extract"},
    {"size_in_hex", {"extract", "DATA", "--slot", "5", "-o", "new", "--size", "0x201"}, "not \"0x201\"", " extract"},
    {"size_below_last_sector",
     {"extract", "DATA", "--slot", "5", "-o", "new", "--size", "512"},
     "BYTES must be from 513 to 1024",
     " extract"},
    {"size_past_last_sector",
     {"extract", "DATA", "--slot", "5", "-o", "new", "--size", "1025"},
     "BYTES must be from 513 to 1024",
     " extract"},
    {"size_of_an_empty_slot",
     {"extract", "DATA", "--slot", "1", "-o", "new", "--size", "1"},
     "BYTES must be 0",
     " extract"},
    {"unknown_option", {"list", "--xml", "DATA"}, "Unknown option \"--xml\"", " list"},
    {"unknown_option_of_the_program", {"--xml"}, "Unknown option \"--xml\""},
    {"unknown_option_with_escapes", {"verify", "DATA", "--x\033[31m"}, "Unknown option \"--x\\033[31m\"", " verify"},
    // CLI11 keeps of a cluster only what follows the options it knows ("-x", "-=2"): the message names all of it.
    {"unknown_option_in_a_cluster", {"create", "-o", "new", "-qx", "IN"}, "Unknown option \"-qx\"", " create"},
    {"flag_of_a_cluster_given_a_value", {"create", "-o", "new", "-q=2", "IN"}, "Unknown option \"-q=2\"", " create"},
    {"cluster_with_escapes",
     {"create", "-o", "new", "-q\033]0;x\a", "IN"},
     "Unknown option \"-q\\033]0;x\\a\"",
     " create"},
    {"extract_without_data_file", {"extract"}, "No data file given: name it as DATAFILE", " extract"},
};

INSTANTIATE_TEST_SUITE_P(Usages, BadUsage, ::testing::ValuesIn(usages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A standard descriptor closed when the program starts (<&-, >&-, 2>&-): no file it opens takes its number, a
// command that needs it says it was closed, and every other command works as ever. "DATA" stands for the data
// file, "IN" for an input file, "OUT" for a new output.
struct ClosedAtStart {
    const char* name;
    std::vector<std::string> arguments;
    int closed;           // the descriptor
    int status;           // the exit status
    std::string err = ""; // all of standard error, without the program's prefix (unchecked when it is closed)
    std::string out = ""; // all of standard output: "SLOT" for slot 5 with its fill
};

void PrintTo(const ClosedAtStart& c, std::ostream* out) {
    *out << c.name;
}

class ClosedDescriptors : public Packing, public ::testing::WithParamInterface<ClosedAtStart> {};

TEST_P(ClosedDescriptors, AreNeverTakenByAFileAndAreToldWhenNeeded) {
    create();
    const ClosedAtStart& c = GetParam();
    const std::string out = folder.file("out");
    const std::string list = folder.file("inputs.list");
    std::string names_listed;
    for (const std::string& input : inputs)
        names_listed += input + "\n";
    write_file(list, Bytes(names_listed.begin(), names_listed.end()));
    const std::map<std::string, std::string> paths{
        {"DATA", data_file}, {"OUT", out}, {"IN", inputs[4]}, {"LIST", list}};
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(paths.contains(a) ? paths.at(a) : a);
    std::string err = c.err;
    if (const std::size_t at = err.find("\"OUT\""); at != std::string::npos)
        err.replace(at, 5, in_quotes(out));
    RunOptions options;
    options.closed_descriptor = c.closed;
    const ProgramRun run = run_program(arguments, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.closed != 2) {
        EXPECT_EQ(run.err, err.empty() ? "" : prefix + err + "\n");
    }
    const Bytes slot = with_fill(contents[4]);
    EXPECT_EQ(run.out, c.out == "SLOT" ? text_of(slot) : c.out);
    // What was written to a file is whole; where the command failed, nothing was written.
    const bool creates = c.arguments[0] == "create";
    if (c.status == 0 && std::ranges::find(c.arguments, "OUT") != c.arguments.end())
        EXPECT_TRUE(creates ? data_file_matches(read_file(out), {contents[4]}, 2) : read_file(out) == slot);
    else
        EXPECT_EQ(::access(out.c_str(), F_OK), -1);
    EXPECT_TRUE(data_file_matches(read_file(data_file), contents, 5));
}

const std::string closed_stdout = "Could not write standard output: It was closed when the program started.";

const ClosedAtStart closed_descriptors[] = {
    {"list_to_closed_output", {"list", "DATA"}, 1, 2, closed_stdout},
    {"list_json_to_closed_output", {"list", "--json", "DATA"}, 1, 2, closed_stdout},
    {"verify_lines_to_closed_output", {"verify", "DATA", "IN"}, 1, 2, closed_stdout},
    {"help_to_closed_output", {"--help"}, 1, 2, closed_stdout},
    // Not "the same file as" the data file, which would have taken descriptor 1.
    {"extract_to_closed_output",
     {"extract", "DATA", "--slot", "5", "-o", "-"},
     1,
     2,
     closed_stdout + " Nothing was extracted and standard output is unchanged."},
    // A path that leads to a closed descriptor opens its stand-in, /dev/null: refused as the descriptor is.
    {"extract_to_closed_output_by_its_path",
     {"extract", "DATA", "--slot", "5", "-o", "/dev/stdout"},
     1,
     2,
     "Could not write \"/dev/stdout\": It was closed when the program started. Nothing was extracted and "
     "\"/dev/stdout\" is unchanged."},
    {"create_to_closed_output_by_its_descriptor",
     {"create", "-o", "/dev/fd/1", "IN"},
     1,
     2,
     "Could not write \"/dev/fd/1\": It was closed when the program started. The data file was not written and "
     "\"/dev/fd/1\" is unchanged."},
    {"create_from_closed_input_by_its_path",
     {"create", "-o", "OUT", "-T", "/dev/stdin"},
     0,
     2,
     "Could not read \"/dev/stdin\": It was closed when the program started. The data file was not written and "
     "\"OUT\" was not created."},
    {"list_of_closed_input_by_its_path",
     {"list", "/proc/self/fd/0"},
     0,
     2,
     "Could not open \"/proc/self/fd/0\": It was closed when the program started."},
    {"create_to_null_beside_closed_output", {"create", "-o", "/dev/null", "IN"}, 1, 0},
    {"extract_to_a_file_beside_closed_output", {"extract", "DATA", "--slot", "5", "-o", "OUT"}, 1, 0},
    {"create_beside_closed_output", {"create", "-o", "OUT", "IN"}, 1, 0},
    {"verify_that_matches_beside_closed_output", {"verify", "DATA", "-T", "LIST"}, 1, 0},
    {"create_from_closed_input",
     {"create", "-o", "OUT", "-T", "-"},
     0,
     2,
     "Could not read \"-\": It was closed when the program started. The data file was not written and \"OUT\" was "
     "not created."},
    {"verify_from_closed_input",
     {"verify", "DATA", "-T", "-"},
     0,
     2,
     "Could not read \"-\": It was closed when the program started."},
    {"verify_beside_closed_input", {"verify", "DATA", "-T", "LIST"}, 0, 0},
    {"extract_beside_closed_input", {"extract", "DATA", "--slot", "5", "-o", "-"}, 0, 0, "", "SLOT"},
    {"extract_beside_closed_error", {"extract", "DATA", "--slot", "5", "-o", "-"}, 2, 0, "", "SLOT"},
    {"create_beside_closed_error", {"create", "-o", "OUT", "IN"}, 2, 0},
    {"failed_list_beside_closed_error", {"list", "OUT"}, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptors, ::testing::ValuesIn(closed_descriptors),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A failed write of standard output is trouble, told with its reason, even when everything else went well: the
// table, and the help and the version that CLI11 words.
TEST_F(Packing, AFullStandardOutputIsTrouble) {
    create();
    RunOptions options;
    options.stdout_append_path = "/dev/full";
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"list", data_file}, {"--help"}, {"--version"}, {"create", "--help"}}) {
        const ProgramRun run = run_program(arguments, options);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.err, std::string(prefix) + "Could not write standard output: No space left on device.\n")
            << arguments[0];
    }
}

TEST(HelpAndVersion, GoToStandardOutputWithStatusZero) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"create", "--help"}, {"extract", "--help"}}) {
        const ProgramRun run = run_program(arguments);
        EXPECT_EQ(run.status, 0) << arguments[0];
        EXPECT_NE(run.out.find("quorbel-data-file"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// Two creates to one output written in place (its folder takes no new file): the second is refused at once
// while the first holds the file, and the first's data file comes out whole. The first is held half-way by
// its progress bar, written to a terminal whose output is suspended.
TEST_F(Packing, ASecondWriterOfAnOutputWrittenInPlaceIsRefused) {
    if (!pseudo_terminals_available())
        GTEST_SKIP() << "this system opens no pseudo-terminal (is /dev/pts mounted?)";
    ::mkdir(folder.file("sealed").c_str(), 0755);
    const std::string out = folder.file("sealed/out");
    const Bytes earlier = pattern(3000, 9);
    write_file(out, earlier);
    const Sealed sealed(folder.file("sealed"));
    if (!sealed.sealed())
        GTEST_SKIP() << "this system cannot make a folder take no new file (no immutable flag here)";

    // Output to the terminal suspended, as Ctrl-S does: the first writer's progress bar waits.
    int terminal = -1, screen = -1;
    ASSERT_EQ(::openpty(&terminal, &screen, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcflow(screen, TCOOFF), 0);

    // Told when the first writer empties the output, which it does holding the lock.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_MODIFY), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ::dup2(screen, 2);
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, 0);
        ::dup2(nothing, 1);
        ::execl(QUORBEL_CLI_PROGRAM, QUORBEL_CLI_PROGRAM, "create", "-o", out.c_str(), inputs[2].c_str(),
                inputs[4].c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    ASSERT_GT(::read(watch, event, sizeof event), 0);
    ::close(watch);

    const ProgramRun second = run_program({"create", "-o", out, inputs[3], inputs[1], inputs[1]});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, prefix + ("Could not write " + in_quotes(out) +
                                    ": Another program is writing this file. The data file was not written and " +
                                    in_quotes(out) + " is unchanged.\n"));

    // Output resumed and read, so the first writer goes on to the end.
    ASSERT_EQ(::tcflow(screen, TCOON), 0);
    ::close(screen);
    char piece[4096];
    while (::read(terminal, piece, sizeof piece) > 0) {
    }
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(data_file_matches(read_file(out), {contents[2], contents[4]}, 1 + 2));
}

// The list file: comments, blank lines, relative paths from its own folder, standard input, NUL separators.
class ListFile : public Packing {
protected:
    void SetUp() override {
        Packing::SetUp();
        ::mkdir(folder.file("lists").c_str(), 0755);
    }

    void expect_creates(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
        std::vector<std::string> all{"create", "-o", data_file};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ProgramRun run = run_program(all, options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(data_file_matches(read_file(data_file), contents, 5));
        std::vector<std::string> verify{"verify", data_file};
        verify.insert(verify.end(), arguments.begin(), arguments.end());
        const ProgramRun check = run_program(verify, options);
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
};

TEST_F(ListFile, SkipsCommentsAndBlankLinesAndTakesRelativePathsFromItsFolder) {
    std::string list = "# the inputs, in order\n\n";
    list += "../" + names[0] + "\n" + inputs[1] + "\n\n#" + names[2] + " is next\n../" + names[2] + "\n";
    list += "../" + names[3] + "\n../" + names[4]; // no line end after the last
    write_file(folder.file("lists/inputs.txt"), Bytes(list.begin(), list.end()));
    expect_creates({"-T", folder.file("lists/inputs.txt")});
}

// A comment is skipped whatever its length, also where a name of that length would be refused; only the
// whole list's cap of 1 MiB bounds it (see RefusedLists).
TEST_F(ListFile, CommentsOfAnyLengthAreSkipped) {
    for (const std::size_t length : {std::size_t{4094}, std::size_t{4095}, std::size_t{4096}, std::size_t{1000000}}) {
        std::string list = "#" + std::string(length - 1, 'c') + "\n";
        for (const std::string& name : names)
            list += "../" + name + "\n";
        write_file(folder.file("lists/commented"), Bytes(list.begin(), list.end()));
        SCOPED_TRACE(length);
        expect_creates({"-T", folder.file("lists/commented")});
    }
}

TEST_F(ListFile, StandardInputTakesRelativePathsFromTheCurrentFolder) {
    std::string list;
    for (const std::string& name : names)
        list += name + "\n";
    write_file(folder.file("lists/stdin.txt"), Bytes(list.begin(), list.end()));
    RunOptions options;
    options.stdin_path = folder.file("lists/stdin.txt");
    options.cwd = folder.path();
    expect_creates({"-T", "-"}, options);
}

TEST_F(ListFile, NullSeparatedNamesMayHoldLineEndsHashesAndBytesThatAreNotUtf8) {
    const std::vector<std::string> odd{"line\nend", "#not a comment", "latin1 \xe9t\xe9", "  spaced  ", "\xff\xfe"};
    std::string list;
    for (std::size_t k = 0; k < odd.size(); ++k) {
        ASSERT_EQ(::rename(inputs[k].c_str(), folder.file(odd[k]).c_str()), 0);
        inputs[k] = folder.file(odd[k]);
        list += (k % 2 == 0 ? "../" + odd[k] : inputs[k]) + std::string(1, '\0');
    }
    write_file(folder.file("lists/names0"), Bytes(list.begin(), list.end()));
    expect_creates({"-T", folder.file("lists/names0"), "--null"});

    const ProgramRun listed = run_program({"verify", data_file, inputs[0], inputs[1], inputs[2], inputs[3], inputs[4]});
    EXPECT_EQ(listed.status, 0) << listed.out;
}

TEST_F(ListFile, WithNullANameThatStartsWithAHashIsANameBesideTheList) {
    ASSERT_EQ(::rename(inputs[0].c_str(), folder.file("lists/#in1").c_str()), 0);
    inputs[0] = folder.file("lists/#in1");
    std::string list = "#in1";
    list += '\0';
    for (std::size_t k = 1; k < inputs.size(); ++k)
        list += inputs[k] + '\0';
    write_file(folder.file("lists/hash0"), Bytes(list.begin(), list.end()));
    expect_creates({"-T", folder.file("lists/hash0"), "--null"});
}

// A list that is refused before anything is written: exit status 2 and a message that says why, and never
// more read and held than one list's worth of names. "LIST" stands for the list file written with content.
struct RefusedList {
    const char* name;
    std::string content;
    std::vector<std::string> arguments; // after -T
    const char* says;
    const char* stdin_path = "/dev/null";
};

void PrintTo(const RefusedList& list, std::ostream* out) {
    *out << list.name;
}

class RefusedLists : public ListFile, public ::testing::WithParamInterface<RefusedList> {};

TEST_P(RefusedLists, AreTroubleAndWriteNothing) {
    const std::string list_path = folder.file("lists/refused");
    write_file(list_path, Bytes(GetParam().content.begin(), GetParam().content.end()));
    std::vector<std::string> arguments{"create", "-o", data_file, "-T"};
    for (const std::string& a : GetParam().arguments)
        arguments.push_back(a == "LIST" ? list_path : a);
    RunOptions options;
    options.stdin_path = GetParam().stdin_path;
    options.cwd = folder.path();
    const ProgramRun run = run_program(arguments, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    // One line: the list is never shown as if it were one long name.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(::access(data_file.c_str(), F_OK), -1);
}

std::string lines(const std::string& name, int count, char separator = '\n') {
    std::string text;
    for (int k = 0; k < count; ++k)
        text += name + separator;
    return text;
}

const RefusedList refused_lists[] = {
    {"nul_bytes_without_null",
     std::string("in1\0in2\0in3\0", 12),
     {"LIST"},
     "looks NUL-separated; such a list is read with --null"},
    {"nul_bytes_on_standard_input", {}, {"-"}, "--null", "/dev/zero"},
    {"endless_nul_names_with_null", {}, {"-", "--null"}, "longer than 1 MiB", "/dev/zero"},
    {"sixty_five_names", lines("in1", 65), {"LIST"}, "At most 64 files can be packed, and it names more"},
    {"sixty_five_names_with_null", lines("in1", 65, '\0'), {"LIST", "--null"}, "At most 64 files"},
    {"a_name_longer_than_a_path",
     std::string(5000, 'a') + "\n",
     {"LIST"},
     "longer than the system's limit of 4095 bytes"},
    {"a_line_list_read_with_null", lines("in1", 3), {"LIST", "--null"}, "looks like a list of one name per line"},
    {"a_long_line_list_read_with_null",
     lines("../in1", 1000),
     {"LIST", "--null"},
     "looks like a list of one name per line"},
    {"crlf_line_ends", "../in1\r\n../in2\r\n", {"LIST"}, "Line 1 ends in a carriage return, and only"},
    {"crlf_on_line_3", "# inputs\n../in1\n../in2\r\n", {"LIST"}, "Line 3 ends in a carriage return, and only"},
    {"a_comment_past_the_cap",
     "#" + std::string(std::size_t{1} << 20, 'c') + "\n../in1\n",
     {"LIST"},
     "It is longer than 1 MiB, more than any list of 64 files"},
};

INSTANTIATE_TEST_SUITE_P(Lists, RefusedLists, ::testing::ValuesIn(refused_lists),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ListFile, AMissingListFileIsTroubleNamingIt) {
    const ProgramRun run = run_program({"create", "-o", data_file, "-T", folder.file("lists/none")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(in_quotes(folder.file("lists/none")) + ": No such file or directory"), std::string::npos)
        << run.err;
    EXPECT_EQ(::access(data_file.c_str(), F_OK), -1);
}

} // namespace
} // namespace quorbel::test
