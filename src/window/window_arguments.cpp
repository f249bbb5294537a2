// SPDX-License-Identifier: MIT
#include "window/window_arguments.h"

#include "datafile/file_error.h"
#include "datafile/format.h"
#include "datafile/printable_name.h"
#include "datafile/standard_descriptors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <unistd.h>

namespace quorbel {

namespace {

constexpr int status_usage = 2;

void print_usage_error(const std::string& text) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", QUORBEL_WINDOW_PROGRAM, text.c_str(),
                 QUORBEL_WINDOW_PROGRAM);
}

// What --help or --version printed must have reached standard output, or the status says it did not (a closed
// standard output is told as such).
int printed_status() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return EXIT_SUCCESS;
    const std::string& path = standard_output_path();
    const FileError error = closed_at_start(STDOUT_FILENO)
                                ? problem_error(FileAction::write, path, FileProblem::closed_at_start)
                                : system_error(FileAction::write, path, errno != 0 ? errno : EIO);
    std::fprintf(stderr, "%s: %s\n", QUORBEL_WINDOW_PROGRAM, error.message.c_str());
    return EXIT_FAILURE;
}

enum class Request { open, help, version };

// What the arguments ask for, or the usage error they make. Read from argv itself, not from Qt's decoded
// arguments, so that a refused argument is named with its own bytes, escaped as every name is. Options take
// one dash or two, as Qt's do; -platform (Qt's own) takes a value.
std::expected<Request, std::string> read_arguments(int argc, char** argv) {
    Request request = Request::open;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--" && i + 1 < argc)
            return std::unexpected("Unexpected argument " + quoted_name(argv[i + 1]) +
                                   ": the program takes no files on its command line");
        if (argument == "--")
            break;
        if (!argument.starts_with('-') || argument == "-")
            return std::unexpected("Unexpected argument " + quoted_name(argument) +
                                   ": the program takes no files on its command line");
        const std::string_view option = argument.substr(argument.starts_with("--") ? 2 : 1);
        const std::string_view name = option.substr(0, option.find('='));
        const bool has_value = name.size() < option.size();
        if (name == "platform") {
            if (!has_value && ++i == argc)
                return std::unexpected(std::string(argument) + " needs a value");
            continue;
        }
        if (name != "h" && name != "help" && name != "version")
            return std::unexpected("Unknown option " + quoted_name(argument));
        if (has_value)
            return std::unexpected(std::string(argument.substr(0, argument.find('='))) + " takes no value");
        if (request != Request::help)
            request = name == "version" ? Request::version : Request::help;
    }
    return request;
}

QtMessageHandler previous_handler = nullptr;

// Qt's platform start reports a display that does not answer as warnings, then a fatal message, which
// aborts. Its warnings are the same news (Qt tries each platform it may use, one of them perhaps not
// installed), so they are dropped, and the fatal message that no platform could be started becomes the
// program's own line. Any other message goes on as Qt would give it.
void on_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QByteArray category(context.category != nullptr ? context.category : "");
    if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
        std::fprintf(stderr, "%s: %s\n", QUORBEL_WINDOW_PROGRAM, missing_display_text().c_str());
        ::_exit(EXIT_FAILURE);
    }
    if (category.startsWith("qt.qpa."))
        return;
    if (previous_handler != nullptr)
        previous_handler(type, context, text);
    else
        qt_message_output(type, context, text);
}

} // namespace

std::string missing_display_text() {
    std::string tried;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        tried += tried.empty() ? "could not open " : " nor ";
        tried += std::string(variable) + " " + quoted_name(value);
    }
    if (tried.empty())
        return "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return "no display found (" + tried + ")";
}

namespace {

// The help, as Qt's parser writes it for the options read_arguments takes.
QString help_text(int argc, char** argv) {
    int count = argc;
    const QCoreApplication core(count, argv);
    QCoreApplication::setApplicationName(QStringLiteral(QUORBEL_WINDOW_PROGRAM));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(QUORBEL_APP_NAME ": packs up to ") + QString::number(slot_count) +
                                     QStringLiteral(" files into one data file of ") + QString::number(sector_size) +
                                     QStringLiteral("-byte sectors. It takes no arguments."));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Print this help and exit.")));
    parser.addOption(
        QCommandLineOption(QStringList{QStringLiteral("version")}, QStringLiteral("Print the version and exit.")));
    return parser.helpText();
}

} // namespace

std::optional<int> handle_window_arguments(int argc, char** argv) {
    const auto request = read_arguments(argc, argv);
    if (!request) {
        print_usage_error(request.error());
        return status_usage;
    }
    if (*request == Request::help) {
        std::fputs(help_text(argc, argv).toLocal8Bit().constData(), stdout);
        return printed_status();
    }
    if (*request == Request::version) {
        std::printf("%s %s\n", QUORBEL_WINDOW_PROGRAM, QUORBEL_VERSION);
        return printed_status();
    }
    return std::nullopt;
}

DisplayFailureGuard::DisplayFailureGuard() {
    previous_handler = qInstallMessageHandler(on_start_message);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    qInstallMessageHandler(previous_handler);
    previous_handler = nullptr;
}

} // namespace quorbel
