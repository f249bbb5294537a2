// SPDX-License-Identifier: MIT
#include "window/window_arguments.h"

#include "datafile/format.h"
#include "datafile/printable_name.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace quorbel {

namespace {

constexpr int status_usage = 2;

void print_usage_error(const QString& text) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", QUORBEL_WINDOW_PROGRAM,
                 text.toLocal8Bit().constData(), QUORBEL_WINDOW_PROGRAM);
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

std::optional<int> handle_window_arguments(int argc, char** argv) {
    int count = argc;
    const QCoreApplication core(count, argv);
    QCoreApplication::setApplicationName(QStringLiteral(QUORBEL_WINDOW_PROGRAM));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORBEL_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(QUORBEL_APP_NAME ": packs up to ") + QString::number(slot_count) +
                                     QStringLiteral(" files into one data file of ") + QString::number(sector_size) +
                                     QStringLiteral("-byte sectors. It takes no arguments."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and exit."));
    const QCommandLineOption version(QStringList{QStringLiteral("version")},
                                     QStringLiteral("Print the version and exit."));
    QCommandLineOption platform(QStringLiteral("platform"), QStringLiteral("Qt's platform plugin."),
                                QStringLiteral("name"));
    platform.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(platform);
    if (!parser.parse(QCoreApplication::arguments())) {
        print_usage_error(parser.errorText());
        return status_usage;
    }
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return EXIT_SUCCESS;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", QUORBEL_WINDOW_PROGRAM, QUORBEL_VERSION);
        return EXIT_SUCCESS;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print_usage_error(QStringLiteral("Unexpected argument '") + parser.positionalArguments().constFirst() +
                          QStringLiteral("': the program takes no files on its command line."));
        return status_usage;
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
