// SPDX-License-Identifier: MIT
// The writer keeps its output from piling up in the page cache: it starts the write-back of each window of
// output as soon as the window is complete and waits for the window before it. Every few windows it also
// has the disk flush its own cache.

#include "datafile/data_file.h"
#include "datafile/file_io.h"
#include "datafile/run_copier.h"
#include "scripted_io.h"
#include "test_support.h"

#include <cerrno>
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

// For an output of so many bytes: each complete window is started, then the one windows_in_flight before it
// is waited for.
std::vector<Request> expected_requests(std::size_t output_bytes) {
    std::vector<Request> requests;
    const off_t complete = static_cast<off_t>(output_bytes) / window;
    for (off_t i = 0; i < complete; ++i) {
        requests.push_back({i * window, window, start_flags, 0});
        if (i >= windows_in_flight)
            requests.push_back({(i - windows_in_flight) * window, window, wait_flags, 0});
    }
    return requests;
}

// Flushes of the disk's cache for an output of so many bytes: one after every flush_windows windows waited for.
int expected_flushes(std::size_t output_bytes) {
    const auto complete = static_cast<int>(static_cast<off_t>(output_bytes) / window);
    return complete <= windows_in_flight ? 0 : (complete - windows_in_flight) / flush_windows;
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
        static_assert((flush_windows + windows_in_flight) * writeback_bytes <= 90 * mib); // one flush at least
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

// The system reports a failed write-back only once, to the call that waits for it: the export fails there,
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

// naming the output, and the earlier data file stays as it was.
class FailedWriteback : public ::testing::TestWithParam<int> {};

TEST_P(FailedWriteback, FailsTheExportAndKeepsTheEarlierOutput) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern((windows_in_flight + 1) * writeback_bytes + 5, 9));
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    write_file(out, previous);
    RecordingSink sink;
    ScriptedIo io;
    io.wait_errno = GetParam();
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    expect_failed_and_kept(result, folder, previous, GetParam());
    ASSERT_EQ(io.writeback_requests.size(), static_cast<std::size_t>(windows_in_flight + 2));
    EXPECT_EQ(io.writeback_requests.back(), (Request{0, window, wait_flags, GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedWriteback, ::testing::Values(EIO, ENOSPC), errno_param_name);

// A flush of the disk's cache that fails, on its own thread, fails the export just the same.
class FailedFlush : public ::testing::TestWithParam<int> {};

TEST_P(FailedFlush, FailsTheExportAndKeepsTheEarlierOutput) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    write_file(in, pattern((flush_windows + windows_in_flight + 1) * writeback_bytes + 5, 10));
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

} // namespace
} // namespace quorbel::test
