// SPDX-License-Identifier: MIT
// The writer keeps its output from piling up in the page cache: it starts the write-back of each window of
// output as soon as the window is complete and waits for the window before it. Every few windows it also
// has the disk flush its own cache.

#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/run_copier.h"
#include "scripted_io.h"
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

using Request = ScriptedIo::WritebackRequest;

constexpr auto window = static_cast<off_t>(writeback_bytes);
constexpr unsigned int start_flags = SYNC_FILE_RANGE_WRITE;
constexpr unsigned int wait_flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// For an output of so many bytes, on a disk that takes no time: each complete window is started; the first
// first_windows_in_flight may be in flight before one is waited for, and then, as the disk keeps up, one more
// for each window waited for, up to most_windows_in_flight.
std::vector<Request> expected_requests(std::size_t output_bytes) {
    std::vector<Request> requests;
    const off_t complete = static_cast<off_t>(output_bytes) / window;
    off_t waited = 0;
    int allowed = first_windows_in_flight;
    for (off_t i = 0; i < complete; ++i) {
        requests.push_back({i * window, window, start_flags, 0});
        while (i + 1 - waited > allowed) {
            requests.push_back({waited * window, window, wait_flags, 0});
            ++waited;
            allowed = std::min(allowed + 1, most_windows_in_flight);
        }
    }
    return requests;
}

int waits_in(const std::vector<Request>& requests) {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [](const Request& r) { return r.flags == wait_flags; }));
}

// Flushes of the disk's cache for an output of so many bytes: one after every flush_windows windows waited for.
int expected_flushes(std::size_t output_bytes) {
    return waits_in(expected_requests(output_bytes)) / flush_windows;
}

// Inputs that make an output of more windows than one flush of the disk's cache needs, with an empty file
// between.
class Writeback : public ::testing::TestWithParam<CopyMethod> {
protected:
    ScratchFolder folder;
    std::vector<std::string> inputs;
    std::vector<Bytes> contents;
    RecordingSink sink;

    void SetUp() override {
        constexpr std::size_t mib = 1024 * 1024;
        static_assert((flush_windows + most_windows_in_flight) * writeback_bytes <= 90 * mib); // one flush at least
        const std::vector<std::size_t> sizes{76 * mib + 17, 0, 14 * mib + 1000};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            inputs.push_back(folder.file("in" + std::to_string(i)));
            contents.push_back(pattern(sizes[i], static_cast<std::uint32_t>(i + 3)));
            write_file(inputs.back(), contents.back());
        }
    }

    std::size_t output_bytes() const {
        std::size_t sectors = 1;
        for (const Bytes& content : contents)
            sectors += (content.size() + sector_size - 1) / sector_size;
        return sectors * sector_size;
    }

    // The export succeeded and its output is the data file of the inputs.
    void expect_data_file(const WriteResult& result, const Bytes& output) const {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(output.size(), output_bytes());
        EXPECT_TRUE(data_file_matches(output, contents, *result));
    }
};

TEST_P(Writeback, OutputOnDiskWaitsForTheDiskWindowByWindow) {
    ScriptedIo io;
    const std::string out = folder.file("out.dat");
    const WriteResult result = write_data_file(out, inputs, sink, GetParam(), io);
    expect_data_file(result, read_file(out));
    EXPECT_EQ(io.writeback_requests, expected_requests(output_bytes()));
    EXPECT_LE(io.most_waiting, most_waiting_bytes);
    EXPECT_EQ(io.flush_calls, expected_flushes(output_bytes()));
    EXPECT_GE(io.flush_calls, 1);
    // Each flush starts right after the flush_windows-th window waited for since the one before.
    std::vector<int> after;
    for (int i = 1; i <= io.flush_calls; ++i)
        after.push_back(i * flush_windows);
    EXPECT_EQ(io.flush_after_waits, after);
}

// A block device is written in place and takes the requests as a file does. /dev/null stands in for it,
// answered as a block device answers: the writer asks it for exactly the same windows.
TEST_P(Writeback, DeviceThatTakesTheRequestsGetsTheSameBound) {
    ScriptedIo io;
    io.accept_writeback = true;
    const WriteResult result = write_data_file("/dev/null", inputs, sink, GetParam(), io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(io.writeback_requests, expected_requests(output_bytes()));
    EXPECT_LE(io.most_waiting, most_waiting_bytes);
    EXPECT_EQ(io.flush_calls, expected_flushes(output_bytes()));
}

// A pipe takes no write-back request: the system refuses the first one and the writer asks no more.
TEST_P(Writeback, PipeRefusesTheFirstRequestAndGetsNoOther) {
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    Bytes received;
    std::thread drain([&] {
        std::vector<unsigned char> piece(1 << 16);
        for (;;) {
            // A read before the writer opens the pipe would end at once; poll waits for it (or for its end).
            pollfd ready{reader, POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
                break;
            const ssize_t got = ::read(reader, piece.data(), piece.size());
            if (got > 0)
                received.insert(received.end(), piece.begin(), piece.begin() + got);
            else if (got == 0 || errno != EINTR)
                break;
        }
    });

    ScriptedIo io;
    const WriteResult result = write_data_file(fifo, inputs, sink, GetParam(), io);
    // A writer of its own that comes and goes, so the drain ends even if the export never opened the pipe.
    if (const int end = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); end >= 0)
        ::close(end);
    drain.join();
    ::close(reader);
    expect_data_file(result, received);
    EXPECT_EQ(io.writeback_requests, (std::vector<Request>{{0, window, start_flags, ESPIPE}}));
    EXPECT_EQ(io.flush_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(BothCopyPaths, Writeback, ::testing::Values(CopyMethod::fastest, CopyMethod::buffered));

// An output that refuses the requests as a whole is left to the final flush, without a word.
class RefusedWriteback : public ::testing::TestWithParam<int> {};

TEST_P(RefusedWriteback, StopsAskingAndTheExportSucceeds) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    const Bytes content = pattern(3 * writeback_bytes + 5, 8);
    write_file(in, content);
    RecordingSink sink;
    ScriptedIo io;
    io.writeback_errno = GetParam();
    const std::string out = folder.file("out.dat");
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {content}, *result));
    EXPECT_EQ(io.writeback_requests, (std::vector<Request>{{0, window, start_flags, GetParam()}}));
    EXPECT_EQ(io.flush_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedWriteback, ::testing::Values(ESPIPE, EINVAL, ENOSYS, EOPNOTSUPP),
                         errno_param_name);

// The export failed with the system's reason, naming the output, which still holds what it held before; the
// folder holds nothing new.
void expect_failed_and_kept(const WriteResult& result, const ScratchFolder& folder, const Bytes& previous, int error) {
    const std::string out = folder.file("out.dat");
    ASSERT_FALSE(result.has_value()) << "the export reported success";
    EXPECT_EQ(result.error().path, out);
    EXPECT_EQ(result.error().message,
              "Could not write \"" + out + "\": " + std::strerror(error) + "." + kept_sentence(out));
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", "out.dat"}));
}

// The system reports a failed write-back only once, to the call that waits for it: the export fails there,
// naming the output, and the earlier data file stays as it was.
class FailedWriteback : public ::testing::TestWithParam<int> {};

TEST_P(FailedWriteback, FailsTheExportAndKeepsTheEarlierOutput) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern((first_windows_in_flight + 1) * writeback_bytes + 5, 9));
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    RecordingSink sink;
    ScriptedIo io;
    io.wait_errno = GetParam();
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    expect_failed_and_kept(result, folder, previous, GetParam());
    ASSERT_EQ(io.writeback_requests.size(), static_cast<std::size_t>(first_windows_in_flight + 2));
    EXPECT_EQ(io.writeback_requests.back(), (Request{0, window, wait_flags, GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteback, ::testing::Values(EIO, ENOSPC), errno_param_name);

// A flush of the disk's cache that fails, on its own thread, fails the export just the same.
class FailedFlush : public ::testing::TestWithParam<int> {};

TEST_P(FailedFlush, FailsTheExportAndKeepsTheEarlierOutput) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern((flush_windows + most_windows_in_flight + 1) * writeback_bytes + 5, 10));
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    RecordingSink sink;
    ScriptedIo io;
    io.flush_errno = GetParam();
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    expect_failed_and_kept(result, folder, previous, GetParam());
    EXPECT_EQ(io.flush_calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedFlush, ::testing::Values(EIO, ENOSPC), errno_param_name);

// A sparse input of so many bytes: it costs no disk and reads as zeros.
std::string sparse_input(const ScratchFolder& folder, std::size_t bytes) {
    const std::string in = folder.file("in");
    const int fd = ::open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0) << std::strerror(errno);
    ::close(fd);
    return in;
}

// Only the first of two flushes fails: the second waits for it and hears its failure, so the export fails.
TEST(FailedFlush, TheNextFlushHearsTheFailureOfTheOneBefore) {
    ScratchFolder folder;
    const std::string in = sparse_input(folder, (2 * flush_windows + most_windows_in_flight + 2) * writeback_bytes);
    RecordingSink sink;
    ScriptedIo io;
    io.accept_writeback = true;
    io.flush_errno_once = EIO;
    const WriteResult result = write_data_file("/dev/null", {in}, sink, CopyMethod::fastest, io);
    ASSERT_FALSE(result.has_value()) << "the export reported success";
    EXPECT_EQ(result.error().error_number, EIO);
    EXPECT_EQ(io.flush_calls, 1);
}

// The disk's pace sets how many windows are in flight: about in_flight_time of its writing, one at least,
// at most most_windows_in_flight, and with the next window started no more than a stop may wait for
// (stop_wait_time): a card on which two windows take longer has each waited for before the copy goes on. The input
// is long enough for the most to be reached.
class WritebackPace : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(WritebackPace, KeepsAboutInFlightTimeOfTheDisksWriting) {
    const auto [ms_per_window, in_flight] = GetParam();
    ScratchFolder folder;
    const std::string in = sparse_input(folder, (2 * most_windows_in_flight + 10) * writeback_bytes);
    RecordingSink sink;
    ScriptedIo io;
    io.accept_writeback = true;
    io.wait_takes = std::chrono::milliseconds(ms_per_window);
    const WriteResult result = write_data_file("/dev/null", {in}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Windows in flight once each wait has returned, from the tenth window on.
    std::vector<int> after_waits;
    int started = 0;
    int waited = 0;
    for (const Request& r : io.writeback_requests) {
        (r.flags == wait_flags ? waited : started) += 1;
        if (r.flags == wait_flags && started > 10)
            after_waits.push_back(started - waited);
    }
    ASSERT_FALSE(after_waits.empty());
    EXPECT_EQ(*std::max_element(after_waits.begin(), after_waits.end()), in_flight);
}

INSTANTIATE_TEST_SUITE_P(Paces, WritebackPace,
                         ::testing::Values(std::pair{0, most_windows_in_flight}, std::pair{1, most_windows_in_flight},
                                           std::pair{20, 5}, std::pair{30, 4}, std::pair{50, 2}, std::pair{100, 1},
                                           std::pair{250, 0}, std::pair{1000, 0}));

// Where the system tells without waiting which windows the disk has finished, the writer keeps to the disk's
// pace instead of waiting for each window in turn. Even on a disk that finishes windows only in clumps (as the
// kernel's throttle lets writes through a slice at a time), the copy and its progress move on every window's
// time or so, the disk is never left without work, and never more than stop_wait_time of its writing is in
// flight, nor more than most_windows_in_flight.
struct PaceCase {
    const char* name;
    int ms_per_window;   // the disk's time for one window
    int clump_ms;        // the disk tells finished windows at multiples of this
    int most_gap_ms;     // the longest the progress may stand still between two reports
    bool told_by_waiter; // the system cannot tell without waiting: the writer's waiter tells instead
};

class KeptPace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(KeptPace, ProgressMovesWhileTheDiskKeepsWorking) {
    using Clock = std::chrono::steady_clock;
    const PaceCase c = GetParam();
    ScratchFolder folder;
    const std::string in = sparse_input(folder, (flush_windows + 2 * most_windows_in_flight) * writeback_bytes);
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(c.ms_per_window);
    io.disk_clump = std::chrono::milliseconds(c.clump_ms);
    io.disk_told_by_waiter = c.told_by_waiter;
    io.write_takes = std::chrono::microseconds(250);
    RecordingSink sink;
    std::vector<Clock::time_point> sector_reports;
    Clock::duration most_ahead{};
    sink.hook = [&](const Report& report) {
        if (report.kind != Report::sector)
            return true;
        const Clock::time_point now = io.now();
        sector_reports.push_back(now);
        // From the window finished last to the last window started: what the disk still has to write.
        const auto finished = std::count_if(io.window_finished.begin(), io.window_finished.end(),
                                            [&](Clock::time_point at) { return at <= now; });
        const auto in_flight = static_cast<long>(io.window_started.size()) - static_cast<long>(finished);
        most_ahead = std::max<Clock::duration>(most_ahead, in_flight * *io.disk_window_time);
        EXPECT_LE(in_flight, most_windows_in_flight);
        return true;
    };
    const WriteResult result = write_data_file("/dev/null", {in}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;

    ASSERT_FALSE(io.window_finished.empty());
    if (c.ms_per_window == 0) {
        EXPECT_EQ(io.sleeps, 0); // a disk that keeps up with the copy never makes it sleep
    } else {
        // The disk wrote at its own pace throughout: the windows took no longer than the disk's time for them,
        // for the last clump, and for the copy of the second window, which waits for the first to be told
        // finished.
        EXPECT_LE(io.window_finished.back() - io.window_started.front(),
                  static_cast<long>(io.window_finished.size()) * *io.disk_window_time + io.disk_clump +
                      first_look_time + io.write_takes);
    }
    EXPECT_LE(most_ahead, stop_wait_time + io.disk_window_time.value());
    ASSERT_GT(sector_reports.size(), 2U);
    Clock::duration most_gap{};
    for (std::size_t i = 1; i < sector_reports.size(); ++i) {
        most_gap = std::max(most_gap, sector_reports[i] - sector_reports[i - 1]);
    }
    EXPECT_LE(most_gap, std::chrono::milliseconds(c.most_gap_ms));
    EXPECT_EQ(io.waits_in_kernel, 0); // neither the copier nor, where it waits, the waiter held the copy
}

INSTANTIATE_TEST_SUITE_P(Disks, KeptPace,
                         ::testing::Values(PaceCase{"card_20_MiB_s_in_clumps", 25, 100, 75, false},
                                           PaceCase{"card_20_MiB_s", 25, 0, 75, false},
                                           PaceCase{"card_5_MiB_s_in_clumps", 100, 100, 250, false},
                                           PaceCase{"disk_that_keeps_up", 0, 0, 1, false},
                                           PaceCase{"card_20_MiB_s_in_clumps_told_by_waiter", 25, 100, 75, true},
                                           PaceCase{"card_5_MiB_s_in_clumps_told_by_waiter", 100, 100, 250, true}),
                         [](const ::testing::TestParamInfo<PaceCase>& pace) { return std::string(pace.param.name); });

// A stop ends only once the disk has written the windows in flight. On a card of 2 MiB/s, where a window takes a
// quarter of a second, the writer keeps one window in flight from the first on, before it knows the card's pace,
// and it never waits in the kernel for a window: it looks at the card again after a while, so a signal ends the
// wait at once.
struct SlowCardCase {
    int clump_ms;        // the card tells finished windows at multiples of this
    bool told_by_waiter; // the system cannot tell without waiting: the writer's waiter tells instead
};

class SlowCardStop : public ::testing::TestWithParam<SlowCardCase> {};

TEST_P(SlowCardStop, NeverMoreInFlightThanAStopMayWaitFor) {
    using Clock = std::chrono::steady_clock;
    ScratchFolder folder;
    const std::string in = sparse_input(folder, 40 * writeback_bytes);
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(250);
    io.disk_clump = std::chrono::milliseconds(GetParam().clump_ms);
    io.disk_told_by_waiter = GetParam().told_by_waiter;
    io.write_takes = std::chrono::microseconds(250);
    RecordingSink sink;
    long most_in_flight = 0;
    sink.hook = [&](const Report&) {
        const Clock::time_point now = io.now();
        const auto written = std::count_if(io.window_finished.begin(), io.window_finished.end(),
                                           [&](Clock::time_point at) { return at <= now; });
        most_in_flight = std::max(most_in_flight, static_cast<long>(io.window_started.size()) - written);
        return true;
    };
    const WriteResult result = write_data_file("/dev/null", {in}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_LE(most_in_flight, 1);
    EXPECT_EQ(io.waits_in_kernel, 0);
    EXPECT_GT(io.sleeps, 0);
}

INSTANTIATE_TEST_SUITE_P(Clumps, SlowCardStop,
                         ::testing::Values(SlowCardCase{0, false}, SlowCardCase{100, false}, SlowCardCase{0, true},
                                           SlowCardCase{100, true}),
                         [](const ::testing::TestParamInfo<SlowCardCase>& c) {
                             return "told_every_" + std::to_string(c.param.clump_ms) + "_ms" +
                                    (c.param.told_by_waiter ? "_by_the_waiter" : "");
                         });

// A start of a window's write-back may leave out a page that the file system was writing already; the writer asks
// again for the window it waits for, so the disk writes it now rather than at the system's own flush.
TEST(KeptPace, WindowLeftOutByItsStartIsAskedForAgain) {
    ScratchFolder folder;
    const std::string in = sparse_input(folder, 40 * writeback_bytes);
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(25);
    io.write_takes = std::chrono::microseconds(250);
    io.window_left_out = 5;
    io.most_sleeps = 100'000;
    RecordingSink sink;
    sink.stop_when_interrupted = true;
    const WriteResult result = write_data_file("/dev/null", {in}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << "the writer waited for the window for ever: " << result.error().message;
    EXPECT_EQ(io.waits_in_kernel, 0);
    EXPECT_LE(io.window_finished[5] - io.window_started[5], std::chrono::milliseconds(400));
}

// The writer's pace does not depend on where the clock started: each window goes at the same time after the
// first on a clock that starts at the machine's boot as on one that starts at zero.
TEST(KeptPace, DoesNotDependOnTheClocksOrigin) {
    using Clock = std::chrono::steady_clock;
    ScratchFolder folder;
    const std::string in = sparse_input(folder, 3 * most_windows_in_flight * writeback_bytes);
    const auto window_starts = [&](Clock::time_point origin) {
        ScriptedIo io;
        io.start_clock_at(origin);
        io.accept_writeback = true;
        io.disk_window_time = std::chrono::milliseconds(25);
        io.disk_clump = std::chrono::milliseconds(100);
        io.write_takes = std::chrono::microseconds(250);
        RecordingSink sink;
        const WriteResult result = write_data_file("/dev/null", {in}, sink, CopyMethod::fastest, io);
        EXPECT_TRUE(result.has_value()) << result.error().message;
        std::vector<Clock::duration> starts;
        for (const Clock::time_point at : io.window_started)
            starts.push_back(at - origin);
        return starts;
    };
    const std::vector<Clock::duration> at_zero = window_starts(Clock::time_point{});
    ASSERT_FALSE(at_zero.empty());
    EXPECT_EQ(window_starts(Clock::time_point{} + std::chrono::hours(72)), at_zero);
}

// Where the writer only looks at the disk, a window that the disk could not write is still heard of: the wait
// for it, which returns at once, fails the export.
TEST_P(FailedWriteback, WhileKeepingToTheDisksPaceFailsTheExportToo) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern(8 * writeback_bytes + 5, 9));
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    RecordingSink sink;
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(25);
    io.write_takes = std::chrono::microseconds(250);
    io.wait_errno = GetParam();
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    expect_failed_and_kept(result, folder, previous, GetParam());
    EXPECT_GE(io.sleeps, 1); // it was keeping to the pace, not waiting for each window
    EXPECT_EQ(io.writeback_requests.back(), (Request{0, window, wait_flags, GetParam()}));
}

// Where the writer's waiter tells the written windows, a window that the disk could not write fails the export
// just the same, as soon as the waiter has heard of it.
TEST_P(FailedWriteback, ToldByTheWaiterFailsTheExportToo) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern(8 * writeback_bytes + 5, 9));
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    RecordingSink sink;
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(25);
    io.disk_told_by_waiter = true;
    io.write_takes = std::chrono::microseconds(250);
    io.wait_errno = GetParam();
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    expect_failed_and_kept(result, folder, previous, GetParam());
    EXPECT_EQ(io.waits_in_kernel, 0);
}

// A failure of the last windows, which the system tells only to the waiter, fails the export before its output is
// put in place: the final flush would not hear of it again.
TEST(FailedWriteback, OfTheLastWindowToldByTheWaiterFailsTheExport) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern(8 * writeback_bytes + 5, 9));
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    RecordingSink sink;
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(25);
    io.disk_told_by_waiter = true;
    io.window_failed = 7; // the last complete window
    io.write_takes = std::chrono::microseconds(250);
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    expect_failed_and_kept(result, folder, previous, EIO);
}

// A signal that ends a sleep of the pace asks the sink, which stops the export there.
TEST(KeptPace, SignalDuringTheWaitForTheDiskStopsTheExport) {
    ScratchFolder folder;
    const std::string in = sparse_input(folder, 4 * most_windows_in_flight * writeback_bytes);
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(777, 5);
    write_file(out, previous);
    ScriptedIo io;
    io.accept_writeback = true;
    io.disk_window_time = std::chrono::milliseconds(1000);
    io.write_takes = std::chrono::microseconds(250);
    io.interrupt_sleeps = true;
    RecordingSink sink;
    sink.stop_when_interrupted = true;
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(io.sleeps, 1);
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", "out.dat"}));
}

// A stop while a flush of the disk's cache runs does not wait for the flush: the export ends at once, the
// earlier output stays as it was, and the flush goes on by itself.
TEST(StopDuringFlush, EndsWithoutWaitingForTheFlush) {
    ScratchFolder folder;
    const std::string in = sparse_input(folder, (flush_windows + most_windows_in_flight + 8) * writeback_bytes);
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    ScriptedIo io;
    io.accept_writeback = true;
    io.hold_flush = true;
    RecordingSink sink;
    sink.stop_when_interrupted = true;
    sink.hook = [&](const Report&) {
        if (io.flush_calls == 0)
            return true;
        io.flush_held.wait(false);
        return false;
    };
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    const int ended_at_return = io.flushes_ended;
    io.hold_flush = false;
    io.hold_flush.notify_all();
    io.flushes_ended.wait(0); // the flush uses io; it must be done before io goes

    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(ended_at_return, 0);
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", "out.dat"}));
}

} // namespace
} // namespace quorbel::test
