// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

// Stops the benchmark with a message that names the file and the system's reason.
[[noreturn]] inline void throw_system_error(const std::string& what, const std::string& path, int error = errno) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

} // namespace bench
