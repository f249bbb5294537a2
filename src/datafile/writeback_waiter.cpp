// SPDX-License-Identifier: MIT
#include "datafile/writeback_waiter.h"

#include "datafile/file_io.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quorbel {

namespace {

class ThreadWaiter final : public WritebackWaiter {
public:
    ThreadWaiter(FileIo& io, int out_fd)
        : m_io(io)
        , m_out_fd(out_fd) {}

    ~ThreadWaiter() override {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    ThreadWaiter(const ThreadWaiter&) = delete;
    ThreadWaiter& operator=(const ThreadWaiter&) = delete;

    void start() {
        m_thread = std::thread([this] { wait_in_turn(); });
    }

    void started(off_t offset, off_t length) override {
        {
            const std::lock_guard lock(m_mutex);
            m_started.emplace_back(offset, length);
        }
        m_changed.notify_all();
    }

    off_t written() override {
        const std::lock_guard lock(m_mutex);
        if (m_error != 0) {
            errno = m_error;
            return -1;
        }
        return m_written;
    }

private:
    void wait_in_turn() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_ending || !m_started.empty(); });
            if (m_ending)
                return;
            const auto [offset, length] = m_started.front();
            lock.unlock();
            const int error = wait_for(offset, length);
            lock.lock();
            if (error != 0) {
                m_error = error;
                return;
            }
            m_started.pop_front();
            ++m_written;
        }
    }

    // 0 once the window is on the disk, else errno.
    int wait_for(off_t offset, off_t length) {
        constexpr unsigned int flags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
        while (m_io.sync_file_range(m_out_fd, offset, length, flags) != 0) {
            if (errno != EINTR)
                return errno;
        }
        return 0;
    }

    FileIo& m_io;
    int m_out_fd;
    std::mutex m_mutex; // guards everything below but the thread
    std::condition_variable m_changed;
    std::deque<std::pair<off_t, off_t>> m_started; // windows started and not yet written, the oldest first
    off_t m_written = 0;
    int m_error = 0;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<WritebackWaiter> start_writeback_waiter(FileIo& io, int out_fd) {
    auto waiter = std::make_unique<ThreadWaiter>(io, out_fd);
    try {
        waiter->start();
    } catch (const std::system_error&) {
        return nullptr; // no thread to spare: the writer waits for each window itself
    }
    return waiter;
}

} // namespace quorbel
