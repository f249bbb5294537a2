// SPDX-License-Identifier: MIT
// Reading a data file from a card that reads slowly, on a scripted card and a clock that only its reads move:
// the pieces are sized by what the card delivers, a stop is heard between two pieces, and the check's progress
// moves while the card reads.

#include "datafile/data_file_writer.h"
#include "datafile/piece_pacer.h"
#include "datafile/reader.h"
#include "datafile/verify.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorbel::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
constexpr std::size_t kib = 1024;

// A card that delivers bytes_per_second: each read of the data file moves the clock by its length at that
// rate (0: the clock stands still, as for a disk too fast to time). It records the reads, and runs a hook before
// each, which may change the rate or ask a stop.
class SlowCardIo : public FileIo {
public:
    explicit SlowCardIo(double bytes_per_second)
        : rate(bytes_per_second) {}

    double rate;
    std::vector<std::size_t> reads;    // the length of each read
    std::vector<Clock::duration> took; // on the clock
    std::function<void(std::size_t read)> before_read;

    ssize_t pread(int fd, void* buffer, std::size_t length, off_t offset) override {
        if (before_read)
            before_read(reads.size() + 1);
        const ssize_t got = FileIo::pread(fd, buffer, length, offset);
        const auto spent = rate == 0 ? Clock::duration(0)
                                     : std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(static_cast<double>(length) / rate));
        m_clock += spent;
        reads.push_back(length);
        took.push_back(spent);
        return got;
    }
    Clock::time_point now() override { return m_clock; }

private:
    Clock::time_point m_clock{};
};

// The first count pieces that a pacer of largest asks for on a card of the rate, and whether it found the card
// fast at the end.
std::pair<std::vector<std::size_t>, bool> paced_pieces(double bytes_per_second, std::size_t largest, int count) {
    SlowCardIo io(bytes_per_second);
    PiecePacer pacer(io, largest);
    std::vector<std::size_t> pieces;
    for (int i = 0; i < count; ++i) {
        pieces.push_back(pacer.next());
        io.pread(-1, nullptr, pacer.next(), 0); // moves the clock only: a bad descriptor reads nothing
        pacer.delivered(pacer.next());
    }
    return {pieces, pacer.fast()};
}

TEST(PiecePacer, SizesEachPieceByWhatTheCardDelivers) {
    const struct {
        const char* name;
        double rate;
        std::vector<std::size_t> pieces; // the first pieces, then the last repeats
        bool fast;                       // the system's own read-ahead holds a stop no longer than a piece
    } cases[] = {
        // Doubling from the smallest up to the largest.
        {"too fast to time", 0, {16 * kib, 32 * kib, 64 * kib, 128 * kib, 256 * kib, 512 * kib, 1024 * kib}, true},
        {"200 MiB/s",
         200.0 * 1024 * 1024,
         {16 * kib, 32 * kib, 64 * kib, 128 * kib, 256 * kib, 512 * kib, 1024 * kib},
         true},
        // 40 MiB/s: the largest pieces, 2 MiB in 50 ms, but the system's read-ahead of a few MiB would hold a
        // stop longer.
        {"40 MiB/s",
         40.0 * 1024 * 1024,
         {16 * kib, 32 * kib, 64 * kib, 128 * kib, 256 * kib, 512 * kib, 1024 * kib},
         false},
        // 2 MiB/s: 102.4 KiB in 50 ms, down to whole pages.
        {"2 MiB/s", 2.0 * 1024 * 1024, {16 * kib, 32 * kib, 64 * kib, 100 * kib}, false},
        // 256 KiB/s: 12.8 KiB in 50 ms, less than the smallest piece.
        {"256 KiB/s", 256.0 * 1024, {16 * kib}, false},
    };
    for (const auto& c : cases) {
        const auto [pieces, fast] = paced_pieces(c.rate, 1024 * kib, 12);
        std::vector<std::size_t> expected = c.pieces;
        expected.resize(pieces.size(), c.pieces.back());
        EXPECT_EQ(pieces, expected) << c.name;
        EXPECT_EQ(fast, c.fast) << c.name;
    }
}

TEST(PiecePacer, ShrinksAtOnceWhenTheCardSlowsDown) {
    SlowCardIo io(0);
    PiecePacer pacer(io, 1024 * kib);
    for (int i = 0; i < 8; ++i)
        pacer.delivered(pacer.next());
    ASSERT_EQ(pacer.next(), 1024 * kib);
    EXPECT_TRUE(pacer.fast());
    io.rate = 2.0 * 1024 * 1024;
    io.pread(-1, nullptr, pacer.next(), 0);
    pacer.delivered(pacer.next());
    EXPECT_EQ(pacer.next(), 100 * kib);
    EXPECT_FALSE(pacer.fast());
}

TEST(PiecePacer, AFirstPieceThatComesAtOnceDoesNotMakeTheCardFast) {
    SlowCardIo io(0);
    PiecePacer pacer(io, 1024 * kib);
    pacer.delivered(pacer.next()); // through the throttle before it holds anything
    EXPECT_FALSE(pacer.fast());
    EXPECT_EQ(pacer.next(), 32 * kib);
}

// A data file of one input of size bytes in folder.
std::string packed(ScratchFolder& folder, std::size_t size, std::vector<std::string>& inputs) {
    inputs = {folder.file("in")};
    write_file(inputs[0], pattern(size, 9));
    const std::string data_file = folder.file("data");
    RecordingSink written;
    EXPECT_TRUE(write_data_file(data_file, inputs, written).has_value());
    return data_file;
}

TEST(SlowCardRead, ASlotIsReadWholeInPiecesNoneOfWhichHoldsAStopLong) {
    ScratchFolder folder;
    std::vector<std::string> inputs;
    const std::size_t size = 3 * 1024 * kib + 1000;
    const std::string data_file = packed(folder, size, inputs);
    for (const double rate : {2.0 * 1024 * 1024, 256.0 * 1024}) {
        SlowCardIo io(rate);
        auto reader = DataFileReader::open(data_file, false, io);
        ASSERT_TRUE(reader.has_value());
        io.reads.clear();
        io.took.clear();
        Bytes read;
        std::vector<unsigned char> buffer(1024 * kib);
        const auto take = [&](std::span<const unsigned char> piece,
                              std::uint64_t at) -> std::expected<bool, FileError> {
            EXPECT_EQ(at, read.size());
            read.insert(read.end(), piece.begin(), piece.end());
            return true;
        };
        const auto whole = reader->read_slot_pieces(*reader->slot(1), size, buffer, take);
        ASSERT_TRUE(whole.has_value());
        EXPECT_TRUE(*whole);
        EXPECT_EQ(read, pattern(size, 9)) << rate;
        // No read holds a stop for more than the smallest piece at 256 KiB/s, 62.5 ms.
        EXPECT_LE(*std::max_element(io.took.begin(), io.took.end()), milliseconds(63)) << rate;
    }
}

TEST(SlowCardRead, AHandlerThatSaysStopEndsTheReadBeforeTheNextPiece) {
    ScratchFolder folder;
    std::vector<std::string> inputs;
    const std::string data_file = packed(folder, 1024 * kib, inputs);
    SlowCardIo io(256.0 * 1024);
    auto reader = DataFileReader::open(data_file, false, io);
    ASSERT_TRUE(reader.has_value());
    const std::size_t before = io.reads.size();
    int pieces = 0;
    std::vector<unsigned char> buffer(1024 * kib);
    const auto take = [&](std::span<const unsigned char>, std::uint64_t) -> std::expected<bool, FileError> {
        return ++pieces < 3;
    };
    const auto read = reader->read_slot_pieces(*reader->slot(1), 1024 * kib, buffer, take);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(*read);
    EXPECT_EQ(io.reads.size() - before, 3U);
}

// A sink whose reports are timed on the card's clock and that answers a stop asked from outside.
class TimedSink : public ProgressSink {
public:
    explicit TimedSink(FileIo& io)
        : m_io(io) {}
    bool stop = false;
    std::vector<Clock::time_point> reports;
    bool measuring() override { return report(); }
    bool file_start(int, int) override { return report(); }
    bool sector(std::uint32_t, std::uint32_t) override { return report(); }
    bool stopping() override { return stop; }

private:
    bool report() {
        reports.push_back(m_io.now());
        return !stop;
    }
    FileIo& m_io;
};

TEST(SlowCardRead, ACheckReportsItsProgressWhileTheCardReads) {
    ScratchFolder folder;
    std::vector<std::string> inputs;
    const std::string data_file = packed(folder, 2 * 1024 * kib, inputs);
    for (const double rate : {2.0 * 1024 * 1024, 256.0 * 1024}) {
        SlowCardIo io(rate);
        auto reader = DataFileReader::open(data_file, true, io);
        ASSERT_TRUE(reader.has_value());
        TimedSink sink(io);
        const auto count = verify_data_file(
            *reader, inputs, [](const SlotDifference&) {}, &sink);
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, 0);
        sink.reports.push_back(io.now()); // the end
        Clock::duration longest{};
        for (std::size_t i = 1; i < sink.reports.size(); ++i)
            longest = std::max(longest, sink.reports[i] - sink.reports[i - 1]);
        // A report at the end of the first piece that ends 50 ms after the last report; at 256 KiB/s a piece
        // takes 62.5 ms.
        EXPECT_LE(longest, milliseconds(113)) << rate;
    }
}

TEST(SlowCardRead, AStopAskedDuringAReadEndsTheCheckWhenThatReadEnds) {
    ScratchFolder folder;
    std::vector<std::string> inputs;
    const std::string data_file = packed(folder, 2 * 1024 * kib, inputs);
    SlowCardIo io(256.0 * 1024);
    auto reader = DataFileReader::open(data_file, true, io);
    ASSERT_TRUE(reader.has_value());
    TimedSink sink(io);
    const std::size_t stop_in = io.reads.size() + 5;
    io.before_read = [&](std::size_t read) { sink.stop = sink.stop || read == stop_in; };
    const auto count = verify_data_file(
        *reader, inputs, [](const SlotDifference&) {}, &sink);
    ASSERT_FALSE(count.has_value());
    EXPECT_TRUE(count.error().cancelled);
    EXPECT_EQ(io.reads.size(), stop_in);
}

} // namespace
} // namespace quorbel::test
