#pragma once

#include "datafile/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <limits>
#include <vector>

namespace quorbel::test {

// The system calls of an export, passed to the system but bent as a test asks: writes and in-kernel
// copies that take fewer bytes per call, an output that fills up after a budget of bytes, an in-kernel
// copy that refuses or stops early, reads that fail, write-back requests answered in the system's place.
// It records what the in-kernel copy did and every write-back request.
class ScriptedIo : public FileIo {
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    struct WritebackRequest {
        off_t offset = 0;
        off_t length = 0;
        unsigned int flags = 0;
        int answer = 0; // 0, or the errno of a refusal or failure
        bool operator==(const WritebackRequest&) const = default;
    };

    std::size_t max_write_per_call = unlimited;
    std::size_t max_copy_per_call = unlimited;
    std::size_t output_budget = unlimited; // bytes the output takes before it answers ENOSPC
    int copy_errno = 0;                    // every in-kernel copy fails with this
    int copy_zero_on_call = 0;             // this in-kernel copy (1-based) copies nothing, as at an end
    int read_errno = 0;                    // every read fails with this
    int writeback_errno = 0;               // every write-back request fails with this
    int wait_errno = 0;                    // every request that waits for a write-back fails with this
    int flush_errno = 0;                   // every flush of the disk's cache fails with this
    bool accept_writeback = false;         // write-back requests and flushes succeed without reaching the system

    int copy_calls = 0;
    std::size_t copied_in_kernel = 0;
    std::vector<int> copy_errnos; // what the system answered to the in-kernel copies that failed
    std::vector<WritebackRequest> writeback_requests;
    std::atomic<int> flush_calls = 0; // flushes of the disk's cache, which run on a thread of their own
    // The most output bytes that were written and not yet waited for, after any write or copy.
    std::size_t most_waiting = 0;

    ssize_t read(int fd, void* buffer, std::size_t length) override {
        if (read_errno != 0)
            return fail(read_errno);
        return FileIo::read(fd, buffer, length);
    }

    ssize_t write(int fd, const void* buffer, std::size_t length) override {
        const std::size_t allowed = take(length, max_write_per_call);
        if (allowed == 0)
            return fail(ENOSPC);
        const ssize_t put = FileIo::write(fd, buffer, allowed);
        if (put > 0)
            count_output(static_cast<std::size_t>(put));
        return put;
    }

    ssize_t copy_file_range(int in_fd, int out_fd, std::size_t length) override {
        ++copy_calls;
        if (copy_errno != 0)
            return fail(copy_errno);
        if (copy_calls == copy_zero_on_call)
            return 0;
        const std::size_t allowed = take(length, max_copy_per_call);
        if (allowed == 0)
            return fail(ENOSPC);
        const ssize_t copied = FileIo::copy_file_range(in_fd, out_fd, allowed);
        if (copied < 0) {
            copy_errnos.push_back(errno);
        } else {
            count_output(static_cast<std::size_t>(copied));
            copied_in_kernel += static_cast<std::size_t>(copied);
        }
        return copied;
    }

    int sync_file_range(int fd, off_t offset, off_t length, unsigned int flags) override {
        const bool waits = (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0;
        int answer = writeback_errno != 0 ? writeback_errno : waits ? wait_errno : 0;
        if (answer == 0 && !accept_writeback && FileIo::sync_file_range(fd, offset, length, flags) != 0)
            answer = errno;
        writeback_requests.push_back({offset, length, flags, answer});
        if (answer != 0) {
            errno = answer;
            return -1;
        }
        // Only a wait that joins the output already waited for puts more of it on the disk.
        if (waits && offset <= static_cast<off_t>(m_waited_through))
            m_waited_through = std::max(m_waited_through, static_cast<std::size_t>(offset + length));
        return 0;
    }

    int fdatasync(int fd) override {
        ++flush_calls;
        if (flush_errno != 0) {
            errno = flush_errno;
            return -1;
        }
        return accept_writeback ? 0 : FileIo::fdatasync(fd);
    }

private:
    std::size_t take(std::size_t length, std::size_t per_call) const {
        const std::size_t left = output_budget == unlimited ? unlimited : output_budget - m_output;
        std::size_t allowed = length < per_call ? length : per_call;
        return allowed < left ? allowed : left;
    }

    void count_output(std::size_t length) {
        m_output += length;
        most_waiting = std::max(most_waiting, m_output - std::min(m_output, m_waited_through));
    }

    static ssize_t fail(int error) {
        errno = error;
        return -1;
    }

    std::size_t m_output = 0;
    std::size_t m_waited_through = 0; // the output up to here is on the disk
};

} // namespace quorbel::test
