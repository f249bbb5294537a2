// SPDX-License-Identifier: MIT
#include "datafile/standard_descriptors.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorbel {

namespace {

std::array<bool, 3> closed{};

} // namespace

void open_closed_standard_descriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closed[static_cast<std::size_t>(fd)] = true;
        // The lowest free number is fd itself, since every lower one is open by now.
        const int opened = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool closed_at_start(int fd) {
    return fd >= 0 && fd < 3 && closed[static_cast<std::size_t>(fd)];
}

} // namespace quorbel
