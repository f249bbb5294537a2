// SPDX-License-Identifier: MIT
// Where the system cannot tell without waiting which windows of the output the disk has written, a thread of the
// writer's own waits for them in turn and tells them written; the copy goes on beside it.

#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/run_copier.h"
#include "datafile/writeback_waiter.h"
#include "test_support.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorbel::test {
namespace {

constexpr auto window = static_cast<off_t>(writeback_bytes);

// The system's calls, but each wait for a window's write-back is held until the test answers it.
class HeldWaits final : public FileIo {
public:
    int sync_file_range(int, off_t offset, off_t, unsigned int flags) override {
        EXPECT_NE(flags & SYNC_FILE_RANGE_WAIT_AFTER, 0U);
        std::unique_lock lock(m_mutex);
        m_waits.push_back(offset);
        const std::size_t number = m_waits.size();
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_answers.size() >= number; });
        if (const int answer = m_answers[number - 1]; answer != 0) {
            errno = answer;
            return -1;
        }
        return 0;
    }

    // Once the waiter has entered its number-th wait (1-based): the offset it waits for.
    off_t wait_entered(std::size_t number) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waits.size() >= number; });
        return m_waits[number - 1];
    }

    // The oldest wait not yet answered returns, with this errno (0: the window is on the disk).
    void answer(int error) {
        const std::lock_guard lock(m_mutex);
        m_answers.push_back(error);
        m_changed.notify_all();
    }

    std::vector<off_t> waits() {
        const std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<off_t> m_waits;
    std::vector<int> m_answers;
};

TEST(WritebackWaiter, WaitsForEachWindowInTurnAndTellsItWritten) {
    HeldWaits io;
    auto waiter = start_writeback_waiter(io, 3);
    ASSERT_NE(waiter, nullptr);
    waiter->started(0, window);
    waiter->started(window, window);
    EXPECT_EQ(io.wait_entered(1), 0);
    EXPECT_EQ(waiter->written(), 0);
    io.answer(0);
    EXPECT_EQ(io.wait_entered(2), window);
    EXPECT_EQ(waiter->written(), 1);
    io.answer(0);
    // A window started once the waiter had nothing left to wait for is waited for too.
    waiter->started(2 * window, window);
    EXPECT_EQ(io.wait_entered(3), 2 * window);
    EXPECT_EQ(waiter->written(), 2);
    io.answer(0);
    waiter.reset();
    EXPECT_EQ(io.waits(), (std::vector<off_t>{0, window, 2 * window}));
}

// The system tells a failed write-back only to the first wait for it: the waiter keeps the failure for the writer
// and waits for no other window.
TEST(WritebackWaiter, FailedWaitIsToldAndNoOtherWaitFollows) {
    HeldWaits io;
    auto waiter = start_writeback_waiter(io, 3);
    ASSERT_NE(waiter, nullptr);
    waiter->started(0, window);
    waiter->started(window, window);
    io.wait_entered(1);
    io.answer(EIO);
    off_t written = 0;
    while ((written = waiter->written()) == 0)
        std::this_thread::yield();
    EXPECT_EQ(written, -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(waiter->written(), -1); // and again, for as long as it is asked
    waiter.reset();
    EXPECT_EQ(io.waits(), std::vector<off_t>{0});
}

// The system's calls, but as a kernel before cachestat, which cannot tell the written windows without waiting.
class NoCachestat final : public FileIo {
public:
    int writeback_pending(int, off_t, off_t) override {
        errno = ENOSYS;
        return -1;
    }
    std::unique_ptr<WritebackWaiter> writeback_waiter(int fd) override {
        ++waiters;
        return FileIo::writeback_waiter(fd);
    }
    int waiters = 0;
};

// Through the waiter on a real disk, an export writes the data file as ever, and a stop on the way ends it with the
// previous output kept.
TEST(WritebackWaiter, ExportOnARealDiskWithoutCachestat) {
    ScratchFolder folder;
    const std::string in = folder.file("in");
    const Bytes content = pattern(12 * writeback_bytes + 77, 4);
    write_file(in, content);
    const std::string out = folder.file("out.dat");
    NoCachestat io;
    RecordingSink sink;
    const WriteResult result = write_data_file(out, {in}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {content}, *result));
    EXPECT_EQ(io.waiters, 1);

    const Bytes previous = read_file(out);
    RecordingSink stopping;
    int sector_reports = 0;
    stopping.hook = [&](const Report& report) { return report.kind != Report::sector || ++sector_reports < 6; };
    const WriteResult stopped = write_data_file(out, {in}, stopping, CopyMethod::fastest, io);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_TRUE(stopped.error().cancelled);
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in", "out.dat"}));
}

} // namespace
} // namespace quorbel::test
