// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>
#include <utility>

namespace quorbel {

// Owns one open file descriptor and closes it when it goes out of scope, so no path through the writer
// leaves a file open. Where the result of close matters (the output), the caller releases the descriptor and
// closes it itself.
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

private:
    int m_fd = -1;
};

} // namespace quorbel
