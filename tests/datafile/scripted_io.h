#pragma once

#include "datafile/file_io.h"

#include <cerrno>
#include <cstddef>
#include <limits>
#include <vector>

namespace quorbel::test {

// The system calls of an export, passed to the system but bent as a test asks: writes and in-kernel
// copies that take fewer bytes per call, an output that fills up after a budget of bytes, an in-kernel
// copy that refuses or stops early, reads that fail. It records what the in-kernel copy did.
class ScriptedIo : public FileIo {
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    std::size_t max_write_per_call = unlimited;
    std::size_t max_copy_per_call = unlimited;
    std::size_t output_budget = unlimited; // bytes the output takes before it answers ENOSPC
    int copy_errno = 0;                    // every in-kernel copy fails with this
    int copy_zero_on_call = 0;             // this in-kernel copy (1-based) copies nothing, as at an end
    int read_errno = 0;                    // every read fails with this

    int copy_calls = 0;
    std::size_t copied_in_kernel = 0;
    std::vector<int> copy_errnos; // what the system answered to the in-kernel copies that failed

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
            m_output += static_cast<std::size_t>(put);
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
            m_output += static_cast<std::size_t>(copied);
            copied_in_kernel += static_cast<std::size_t>(copied);
        }
        return copied;
    }

private:
    std::size_t take(std::size_t length, std::size_t per_call) const {
        const std::size_t left = output_budget == unlimited ? unlimited : output_budget - m_output;
        std::size_t allowed = length < per_call ? length : per_call;
        return allowed < left ? allowed : left;
    }

    static ssize_t fail(int error) {
        errno = error;
        return -1;
    }

    std::size_t m_output = 0;
};

} // namespace quorbel::test
