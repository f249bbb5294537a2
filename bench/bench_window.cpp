// SPDX-License-Identifier: MIT
// Times an export through the real window against cat copying the same page-cached files into one output,
// and against the writer alone (called here, with no window and no progress drawn), over interleaved rounds,
// and prints the median ratio export / cat; export / writer is what the window adds to the writer. The window runs on
// the platform the user has (xcb on an X server); only its dialogs are answered here, so every report is drawn as a
// user would see it. It prints figures; it never judges them. With BENCH_WINDOW_ACCESSIBILITY=1 in its environment it
// times nothing until Qt's accessibility bridge is on, as for a screen-reader user (run_bench_window.sh --accessibility
// sets that up).

#include "arguments.h"
#include "child_process.h"
#include "datafile/data_file_writer.h"
#include "datafile/format.h"
#include "input_set.h"
#include "interrupt.h"
#include "median.h"
#include "scratch_folder.h"
#include "system_error.h"
#include "window/dialogs.h"
#include "window/form1.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef BENCH_DEFAULT_PARENT
#define BENCH_DEFAULT_PARENT "."
#endif

namespace {

using namespace bench;

constexpr int file_count = quorbel::slot_count; // every slot

// About 16 MiB each, never a whole number of sectors, so every file ends in a partial sector with fill.
std::uint64_t file_size(int k) {
    return partial_sector_size(16 * mib, k, 4099);
}

// Answers the window's dialogs as a user who picks the inputs and the output would, and keeps what the
// window said, so that a wrong or failed export is never timed.
class AnsweringDialogs final : public quorbel::Dialogs {
public:
    QByteArrayList inputs;
    QByteArray output;
    QStringList said; // every message box's text, in order

    QByteArrayList open_files(QWidget*, const QString&) override { return inputs; }
    QByteArray save_file(QWidget*, const QString&, const QString&) override { return output; }
    // The benchmark neither keeps nor checks a list.
    QByteArray open_file(QWidget*, const QString&, const QString&) override { return {}; }
    QByteArray save_list(QWidget*, const QString&, const QString&) override { return {}; }
    void warn(QWidget*, const QString& text) override { said.append(text); }
    void inform(QWidget*, const QString& text) override { said.append(text); }
    bool ask_yes_no(QWidget*, const QString& text) override {
        said.append(text);
        return true;
    }
    void report_failure(QWidget*, const QString& text) override { said.append(text); }
};

QPushButton& button(quorbel::Form1& window, const char* name) {
    auto* found = window.findChild<QPushButton*>(QString::fromLatin1(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("the window has no button ") + name);
    return *found;
}

// Whether the environment asks for the accessibility bridge to be on while the export is timed.
bool accessibility_required() {
    const char* given = std::getenv("BENCH_WINDOW_ACCESSIBILITY");
    return given != nullptr && std::string(given) == "1";
}

// Lets the window be mapped, framed by the window manager and drawn before anything is timed; and, when
// asked for, lets Qt's accessibility bridge come on, which it does once the accessibility bus has answered.
void wait_until_shown(quorbel::Form1& window, bool accessibility) {
    QElapsedTimer waited;
    waited.start();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        if (waited.elapsed() > 10000)
            throw std::runtime_error("the window was not shown within 10 seconds");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        stop_if_interrupted();
    }
    while (accessibility && !QAccessible::isActive()) {
        if (waited.elapsed() > 10000)
            throw std::runtime_error("the accessibility bridge was not on within 10 seconds (is a screen reader"
                                     " said to be on, on the accessibility bus?)");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        stop_if_interrupted();
    }
    while (waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

double time_export(quorbel::Form1& window, AnsweringDialogs& dialogs, const InputSet& set, bool check) {
    dialogs.said.clear();
    const auto start = std::chrono::steady_clock::now();
    // The writer runs on a thread of its own; the export has ended when the window says so.
    bool ended = false;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(&window, &quorbel::Form1::exportEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    button(window, "cmdExport").click();
    if (!ended)
        loop.exec();
    QObject::disconnect(connection);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop_if_interrupted();
    const QString expected =
        QStringLiteral("Export complete, ") + QString::number(set.data_sectors) + QStringLiteral(" sectors written.");
    if (dialogs.said != QStringList{expected})
        throw std::runtime_error("the window said \"" + dialogs.said.join(QStringLiteral("\", \"")).toStdString() +
                                 "\" instead of \"" + expected.toStdString() + "\"");
    if (check) {
        const std::string difference = data_file_differences(dialogs.output.toStdString(), set);
        if (!difference.empty())
            throw std::runtime_error("the window wrote a wrong data file: " + difference);
    }
    return seconds;
}

double time_cat(const InputSet& set, const std::string& output) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw_system_error("cannot create", output);
    std::vector<std::string> argv{"cat"};
    argv.insert(argv.end(), set.paths.begin(), set.paths.end());
    ChildOutcome outcome;
    try {
        outcome = run_child(argv, fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const off_t length = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    if (outcome.exit_code != 0)
        throw std::runtime_error("cat " + describe_failure(outcome));
    if (length < 0 || static_cast<std::uint64_t>(length) != set.total_bytes)
        throw std::runtime_error("cat wrote a short output to " + output);
    return outcome.seconds;
}

// The writer as the command line calls it without its progress bar: on the calling thread, no report drawn.
double time_writer(const InputSet& set, const std::string& output) {
    class NoProgress final : public quorbel::ProgressSink {
    public:
        bool measuring() override { return true; }
        bool file_start(int, int) override { return true; }
        bool sector(std::uint32_t, std::uint32_t) override { return true; }
    } sink;
    const auto start = std::chrono::steady_clock::now();
    const quorbel::WriteResult result = quorbel::write_data_file(output, set.paths, sink);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result)
        throw std::runtime_error("the writer failed: " + result.error().message);
    if (*result != set.data_sectors)
        throw std::runtime_error("the writer wrote " + std::to_string(*result) + " sectors instead of " +
                                 std::to_string(set.data_sectors));
    return seconds;
}

void remove_output(const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        throw_system_error("cannot remove", path);
}

// Where the files go by default: a tmpfs, as the figure compares the window's costs with a kernel copy and
// not the disk's speed; the build folder when there is none.
std::string default_parent() {
    if (on_tmpfs("/dev/shm"))
        return "/dev/shm";
    return BENCH_DEFAULT_PARENT;
}

// Static, so the folder goes also when the toolkit ends the program with exit() (a lost X server).
std::optional<quorbel::test::ScratchFolder> g_work;

void run_benchmark(const std::string& parent, int rounds) {
    std::uint64_t total = 0;
    for (int k = 1; k <= file_count; ++k)
        total += file_size(k);
    require_free_space(parent, 2 * total + 64 * mib);
    const bool tmpfs = on_tmpfs(parent);

    g_work.emplace(parent, "bench_window.");
    std::fprintf(stderr, "making %d files of about 16 MiB in %s\n", file_count, g_work->path().c_str());
    const InputSet set = make_input_set("input set", g_work->file("in"), file_count, file_size);
    const std::string output = g_work->file("output.dat");

    AnsweringDialogs dialogs;
    for (const std::string& path : set.paths)
        dialogs.inputs.append(QByteArray::fromStdString(path));
    dialogs.output = QByteArray::fromStdString(output);
    quorbel::Form1 window(dialogs);
    // Ctrl-C during an export closes the window, which stops the export at once.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&window] {
        if (interrupted())
            window.close();
    });
    watch.start(50);
    window.show();
    const bool accessibility = accessibility_required();
    wait_until_shown(window, accessibility);
    button(window, "cmdAdd").click();
    if (!dialogs.said.isEmpty())
        throw std::runtime_error("adding the files was refused: " + dialogs.said.join(QLatin1Char(' ')).toStdString());

    std::vector<double> exports, cats, writers, ratios, writer_ratios, window_costs;
    for (int round = 0; round < rounds; ++round) {
        double export_s = 0, cat_s = 0, writer_s = 0;
        // Each round starts with the next contender, so none always runs first or after the same one.
        for (int i = 0; i < 3; ++i) {
            stop_if_interrupted();
            warm_page_cache(set);
            switch ((i + round) % 3) {
            case 0:
                export_s = time_export(window, dialogs, set, round == 0);
                break;
            case 1:
                cat_s = time_cat(set, output);
                break;
            default:
                writer_s = time_writer(set, output);
                break;
            }
            remove_output(output);
        }
        if (accessibility && !QAccessible::isActive())
            throw std::runtime_error("the accessibility bridge went off during round " + std::to_string(round + 1));
        exports.push_back(export_s);
        cats.push_back(cat_s);
        writers.push_back(writer_s);
        ratios.push_back(export_s / cat_s);
        writer_ratios.push_back(writer_s / cat_s);
        window_costs.push_back(export_s / writer_s);
        std::fprintf(stderr,
                     "round %d: export %.3f s  cat %.3f s  writer %.3f s  export/cat %.2f  export/writer %.2f\n",
                     round + 1, export_s, cat_s, writer_s, export_s / cat_s, export_s / writer_s);
    }

    std::printf("bench_window: %d interleaved rounds, %d files, %llu bytes (%.1f MiB) in %s, platform %s\n", rounds,
                file_count, static_cast<unsigned long long>(set.total_bytes),
                static_cast<double>(set.total_bytes) / static_cast<double>(mib), g_work->path().c_str(),
                QGuiApplication::platformName().toUtf8().constData());
    std::printf("accessibility bridge: %s\n", QAccessible::isActive() ? "on" : "off");
    if (!tmpfs)
        std::printf("note: not a tmpfs, so the export's flush of its output to the disk is in its time and not in"
                    " cat's\n");
    std::printf("median seconds: export through the window %.3f  cat %.3f  writer alone %.3f\n", median(exports),
                median(cats), median(writers));
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("rounds' export/cat from %.2f to %.2f\n", *lowest, *highest);
    std::printf("median writer alone/cat: %.2f  export/writer alone (what the window adds): %.2f\n",
                median(writer_ratios), median(window_costs));
    std::printf("window export/cat ratio: %.2f\n", median(ratios));
}

void usage(const char* name) {
    std::fprintf(stderr,
                 "usage: %s [folder] [rounds]\n"
                 "  folder  where the inputs and outputs go (default /dev/shm when it is a tmpfs, else %s)\n"
                 "  rounds  interleaved rounds, at least 1 (default 5)\n"
                 "Runs on the display the environment names; bench/run_bench_window.sh starts one.\n"
                 "BENCH_WINDOW_ACCESSIBILITY=1 waits for Qt's accessibility bridge to be on before it times.\n",
                 name, BENCH_DEFAULT_PARENT);
}

} // namespace

int main(int argc, char** argv) {
    FolderAndRounds given{default_parent()};
    for (int i = 1; i < argc; ++i) {
        if (const Argument taken = take_argument(argv[i], given); taken != Argument::taken) {
            usage(argv[0]);
            return taken == Argument::help ? 0 : 2;
        }
    }
    const std::string& parent = given.folder;
    const int rounds = given.rounds;

    QApplication app(argc, argv);
    catch_interrupts();
    int status = 0;
    // Inside the event loop, as the program's own export runs.
    QTimer::singleShot(0, &app, [&] {
        try {
            run_benchmark(parent, rounds);
        } catch (const Interrupted&) {
            g_work.reset();
            std::fprintf(stderr, "\nbench_window: interrupted; its folder was removed\n");
            status = 130;
        } catch (const std::exception& error) {
            std::fflush(stdout);
            std::fprintf(stderr, "bench_window: %s\n", error.what());
            status = 1;
        }
        g_work.reset();
        QCoreApplication::quit();
    });
    QApplication::exec();
    return status;
}
