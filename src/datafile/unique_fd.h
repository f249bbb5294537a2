// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>
#include <utility>

namespace quorbel {

// Owns one open file descriptor and closes it when it goes out of scope, so no path through the writer
// leaves a file open. release_and_close reports the result of close for the output, where it matters.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

    void reset() {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }

    // Closes now and returns close's result (0, or -1 with errno set).
    int close_checked() {
        if (m_fd < 0)
            return 0;
        return ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd = -1;
};

} // namespace quorbel
