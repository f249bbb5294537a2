// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quorbel {

// The window program's own command line, read before any window system is started: --help and --version
// print to standard output and end the program with status 0; any other argument is a usage error, told on
// standard error with the argument's bytes escaped as every name is, with status 2. Nothing when the window
// is to open. Qt's -platform is let through.
[[nodiscard]] std::optional<int> handle_window_arguments(int argc, char** argv);

// The one line, without the program's name, that says which display could not be opened, or that none is set.
[[nodiscard]] std::string missing_display_text();

// While it lives, a window system that cannot be started for want of a display (a DISPLAY or
// WAYLAND_DISPLAY that names none that answers, say) ends the program with the one line that names the
// display and status 1, instead of Qt's abort with its core file and its advice to reinstall.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

} // namespace quorbel
