// SPDX-License-Identifier: MIT
#include "datafile/standard_descriptors.h"
#include "window/form1.h"
#include "window/no_saved_settings.h"
#include "window/program_end.h"
#include "window/qt_dialogs.h"
#include "window/signal_bridge.h"
#include "window/window_arguments.h"

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

constexpr const char* program_name = QUORBEL_EXECUTABLE;

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The platform the user asked Qt for: the -platform argument, else QT_QPA_PLATFORM; empty for Qt's default.
std::string_view requested_platform(int argc, char* argv[]) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform")
            return argv[i + 1];
    }
    const char* variable = std::getenv("QT_QPA_PLATFORM");
    return variable != nullptr ? variable : "";
}

// Whether every platform asked for (a ;-separated list, each name with optional :arguments) shows its
// windows on an X or Wayland display. Another one, such as offscreen, needs neither.
bool needs_display(std::string_view platforms) {
    if (platforms.empty())
        return true;
    while (!platforms.empty()) {
        const std::size_t end = platforms.find(';');
        std::string_view entry = platforms.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty() && entry != "xcb" && !entry.starts_with("wayland"))
            return false;
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything is opened: a data file must never take the number of a closed standard output or error,
    // where Qt's messages would land in it.
    quorbel::open_closed_standard_descriptors();
    // A reader that leaves a pipe the export writes to fails the export with a message; it must not end the
    // program and lose the list.
    std::signal(SIGPIPE, SIG_IGN);

    if (const auto status = quorbel::handle_window_arguments(argc, argv))
        return *status;
    // Without a display Qt aborts with advice that does not fit; say what is missing instead.
    if (needs_display(requested_platform(argc, argv)) && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s: %s\n", program_name, quorbel::missing_display_text().c_str());
        return EXIT_FAILURE;
    }

    auto display_guard = std::make_unique<quorbel::DisplayFailureGuard>();
    QApplication app(argc, argv);
    display_guard.reset();
    QApplication::setApplicationName(QStringLiteral(QUORBEL_EXECUTABLE));
    // Desktops match the window to its menu entry and icon by this name.
    const QString app_id = QStringLiteral(QUORBEL_APP_ID);
    QGuiApplication::setDesktopFileName(app_id);
    QApplication::setWindowIcon(QIcon::fromTheme(app_id));
    quorbel::disable_saved_settings();
    quorbel::QtDialogs dialogs;
    quorbel::Form1 window(dialogs);
    // A logout, a shutdown or Ctrl-C closes the window like its close button, and the program ends normally
    // once it has closed; another one while a stopped job still holds on (a disk that does not answer) ends it.
    quorbel::SignalBridge termination;
    quorbel::end_with_window(window, termination);
    window.show();
    return QApplication::exec();
}
