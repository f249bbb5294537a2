// SPDX-License-Identifier: MIT
#include "datafile/standard_descriptors.h"

#include "datafile/posix_io.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quorbel {

namespace {

std::array<bool, 3> closed{};

constexpr int max_link_hops = 40;

// Whether folder is this process's folder of descriptors, as /proc/PID/fd or a thread's /proc/PID/task/TID/fd
// (the threads share the descriptors), by whatever links it is reached.
bool is_own_descriptor_folder(const std::string& folder) {
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(folder.c_str(), resolved.data()) == nullptr)
        return false;
    const std::string real(resolved.data());
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string task = own + "/task/";
    const std::size_t thread_end = real.find('/', task.size());
    return real == own + "/fd" ||
           (real.starts_with(task) && thread_end != std::string::npos && real.substr(thread_end) == "/fd");
}

// The number a name in a folder of descriptors stands for: decimal digits without a leading zero, as the
// system names them.
std::optional<int> descriptor_number(const std::string& name) {
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos ||
        (name.size() > 1 && name.front() == '0'))
        return std::nullopt;
    return std::stoi(name);
}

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

std::string standard_descriptor_name(int fd) {
    return fd == 0 ? "standard input" : fd == 1 ? "standard output" : "standard error";
}

std::optional<int> descriptor_behind(std::string path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        const PathParts parts = split_path(path);
        if (const auto fd = descriptor_number(parts.name); fd && is_own_descriptor_folder(parts.folder))
            return fd;
        const auto link = read_link(path);
        if (!link)
            return std::nullopt; // no link: what is there is no descriptor's
        path = link->starts_with('/') ? *link : parts.folder + "/" + *link;
    }
    return std::nullopt;
}

std::optional<int> closed_descriptor_behind(const std::string& path) {
    if (!closed_at_start(0) && !closed_at_start(1) && !closed_at_start(2))
        return std::nullopt;
    const auto fd = descriptor_behind(path);
    return fd && closed_at_start(*fd) ? fd : std::nullopt;
}

} // namespace quorbel
