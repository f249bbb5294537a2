// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "scripted_io.h"
#include "test_support.h"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

using Call = ScriptedIo::Call;

constexpr int rounds = 300;
constexpr std::uint32_t seed = 20261222;

class Dice {
public:
    explicit Dice(std::uint32_t start)
        : m_engine(start) {}
    // A whole number from low to high, both included.
    std::size_t roll(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(m_engine);
    }

private:
    std::mt19937 m_engine;
};

// Input lengths around the sector and run boundaries, and a few that get sector reports.
std::size_t input_length(Dice& dice) {
    switch (dice.roll(0, 7)) {
    case 0:
        return 0;
    case 1:
        return dice.roll(1, 2);
    case 2:
        return 511 + dice.roll(0, 2);
    case 3:
        return std::size_t{1024} * 512 + dice.roll(0, 3000);
    default:
        return dice.roll(1, 40000);
    }
}

// One kind of trouble for one export, at a point chosen by the dice.
void plan_trouble(Dice& dice, ScriptedIo& io, RecordingSink& sink, const std::vector<std::string>& paths,
                  const std::vector<Bytes>& contents, std::size_t data_file_length) {
    constexpr std::array<Call, 8> failing{Call::read_call,  Call::write_call, Call::copy_call,   Call::openat_call,
                                          Call::fsync_call, Call::close_call, Call::linkat_call, Call::renameat_call};
    constexpr std::array<Call, 3> interrupted{Call::read_call, Call::write_call, Call::copy_call};
    switch (dice.roll(0, 4)) {
    case 0: // writes and copies that take a few bytes at a time
        io.max_write_per_call = dice.roll(1, 5000);
        io.max_copy_per_call = dice.roll(1, 5000);
        break;
    case 1: // a disk that fills up
        io.output_budget = dice.roll(0, data_file_length);
        io.max_write_per_call = dice.roll(1, 70000);
        break;
    case 2: // a call that fails for good
        io.faults.push_back({failing[dice.roll(0, failing.size() - 1)], static_cast<int>(dice.roll(1, 4)),
                             dice.roll(0, 1) == 0 ? EIO : ENOSPC});
        break;
    case 3: // a call that a signal interrupts
        io.faults.push_back(
            {interrupted[dice.roll(0, interrupted.size() - 1)], static_cast<int>(dice.roll(1, 6)), EINTR});
        break;
    default: { // an input that changes at a report once the export has measured it
        const std::size_t at_report = dice.roll(2, paths.size() + 3);
        const std::size_t later = dice.roll(0, paths.size() - 1);
        const bool shorten = dice.roll(0, 1) == 0;
        sink.hook = [&paths, &contents, &sink, at_report, later, shorten](const Report& report) {
            if (sink.reports.size() != at_report)
                return true;
            // The file being copied now, or one after it: a file already copied may change at will.
            std::size_t current = report.kind == Report::file_start ? report.a - 1 : 0;
            for (const Report& earlier : sink.reports)
                if (earlier.kind == Report::file_start)
                    current = earlier.a - 1;
            const std::size_t k = std::max(current, later);
            if (shorten && !contents[k].empty())
                truncate(paths[k].c_str(), static_cast<off_t>(contents[k].size() / 2));
            else
                write_file(paths[k], Bytes(contents[k].size() + 1, 0x55));
            return true;
        };
        break;
    }
    }
}

// A few hundred exports, each with one kind of trouble at a random point: each ends either in success with
// a correct data file, or in a failure that leaves the earlier data file byte for byte and nothing else.
TEST(FaultInjection, EveryExportSucceedsCorrectlyOrKeepsTheEarlierDataFile) {
    Dice dice(seed);
    ScratchFolder folder;
    const std::string out = folder.file("out.dat");
    int successes = 0;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::size_t n = dice.roll(1, 4);
        std::vector<std::string> paths;
        std::vector<Bytes> contents;
        std::vector<std::string> names;
        std::size_t data_file_length = 512;
        for (std::size_t k = 0; k < n; ++k) {
            names.push_back("in" + std::to_string(k));
            paths.push_back(folder.file(names.back()));
            contents.push_back(pattern(input_length(dice), static_cast<std::uint32_t>(round * 8 + k)));
            write_file(paths.back(), contents.back());
            data_file_length += (contents.back().size() + 511) / 512 * 512;
        }
        names.push_back("out.dat");
        const Bytes previous = pattern(dice.roll(0, 3000), static_cast<std::uint32_t>(round + 5000));
        write_file(out, previous);

        ScriptedIo io;
        RecordingSink sink;
        plan_trouble(dice, io, sink, paths, contents, data_file_length);
        const CopyMethod method = dice.roll(0, 1) == 0 ? CopyMethod::fastest : CopyMethod::buffered;
        const std::size_t descriptors_before = open_descriptors();

        const WriteResult result = write_data_file(out, paths, sink, method, io);
        if (result.has_value()) {
            ++successes;
            ASSERT_TRUE(data_file_matches(read_file(out), contents, *result)) << "round " << round;
        } else {
            ++failures;
            ASSERT_EQ(read_file(out), previous) << "round " << round << ": " << result.error().message;
        }
        ASSERT_EQ(folder.names(), names) << "round " << round;
        ASSERT_EQ(open_descriptors(), descriptors_before) << "round " << round;
        for (const std::string& path : paths)
            ::unlink(path.c_str());
    }
    // The dice reached both ends.
    EXPECT_GT(successes, rounds / 10);
    EXPECT_GT(failures, rounds / 10);
}

} // namespace
} // namespace quorbel::test
