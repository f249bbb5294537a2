// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

// A pipe in a scratch folder with its reading end open, so that the export may open it.
class PipeOutput : public ::testing::TestWithParam<CopyMethod> {
protected:
    ScratchFolder folder;
    const std::string fifo = folder.file("pipe");
    int reader = -1;
    RecordingSink sink;

    void SetUp() override {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0) << std::strerror(errno);
    }
    void TearDown() override {
        if (reader >= 0)
            ::close(reader);
    }

    std::vector<std::string> inputs(const std::vector<Bytes>& contents) {
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < contents.size(); ++k) {
            paths.push_back(folder.file("in" + std::to_string(k)));
            write_file(paths.back(), contents[k]);
        }
        return paths;
    }
};

// SIGPIPE as a program gets it when it does nothing about it: the default action, not blocked.
class DefaultBrokenPipeSignal {
public:
    DefaultBrokenPipeSignal() {
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &default_action, &m_previous);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        ::pthread_sigmask(SIG_UNBLOCK, &set, &m_previous_mask);
    }
    ~DefaultBrokenPipeSignal() {
        ::pthread_sigmask(SIG_SETMASK, &m_previous_mask, nullptr);
        ::sigaction(SIGPIPE, &m_previous, nullptr);
    }
    DefaultBrokenPipeSignal(const DefaultBrokenPipeSignal&) = delete;
    DefaultBrokenPipeSignal& operator=(const DefaultBrokenPipeSignal&) = delete;

private:
    struct sigaction m_previous {};
    sigset_t m_previous_mask{};
};

bool signal_blocked_or_pending(int signal) {
    sigset_t mask;
    sigset_t pending;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    ::sigpending(&pending);
    return sigismember(&mask, signal) == 1 || sigismember(&pending, signal) == 1;
}

// The reader takes 1000 bytes and goes away: the export fails with the system's reason, and the program
// lives on to say so.
TEST_P(PipeOutput, ReaderThatGoesAwayFailsTheExport) {
    const std::vector<std::string> paths = inputs({pattern(1500, 1), pattern(300 * 1024, 2)});
    sink.hook = [&](const Report& report) {
        if (report == Report{Report::file_start, 2, 2}) {
            unsigned char taken[1000];
            if (::read(reader, taken, sizeof taken) != static_cast<ssize_t>(sizeof taken))
                return false;
            ::close(reader);
            reader = -1;
        }
        return true;
    };
    const DefaultBrokenPipeSignal default_signal;
    const WriteResult result = write_data_file(fifo, paths, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().error_number, EPIPE);
    EXPECT_EQ(result.error().message, "Could not write \"" + fifo + "\": Broken pipe." + stream_sentence(fifo));
    EXPECT_FALSE(signal_blocked_or_pending(SIGPIPE)) << "the signal mask was not restored, or a SIGPIPE waits";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in0", "in1", "pipe"}));
}

// A data file many times the pipe's buffer, to a reader that starts only once the export has begun and
// takes small pieces: the writer waits for it again and again, and every byte arrives in order.
TEST_P(PipeOutput, SlowReaderGetsTheWholeDataFile) {
    const std::vector<Bytes> contents{pattern(300 * 1024 + 123, 1), pattern(0, 2), pattern(200 * 1024, 3)};
    const std::vector<std::string> paths = inputs(contents);
    const int flags = ::fcntl(reader, F_GETFL);
    ASSERT_EQ(::fcntl(reader, F_SETFL, flags & ~O_NONBLOCK), 0);
    Bytes received;
    std::thread reading;
    sink.hook = [&](const Report& report) {
        if (report == Report{Report::file_start, 1, 3}) {
            reading = std::thread([&] {
                unsigned char piece[1000];
                for (ssize_t got; (got = ::read(reader, piece, sizeof piece)) > 0;) {
                    received.insert(received.end(), piece, piece + got);
                    std::this_thread::yield();
                }
            });
        }
        return true;
    };
    const WriteResult result = write_data_file(fifo, paths, sink, GetParam());
    ASSERT_TRUE(reading.joinable());
    reading.join(); // the export closed its end, so the reader found the end
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, 601U + 0U + 400U);
    EXPECT_TRUE(data_file_matches(received, contents, *result));
}

INSTANTIATE_TEST_SUITE_P(Methods, PipeOutput, ::testing::Values(CopyMethod::fastest, CopyMethod::buffered),
                         [](const auto& param_info) {
                             return param_info.param == CopyMethod::fastest ? "fastest" : "buffered";
                         });

} // namespace
} // namespace quorbel::test
