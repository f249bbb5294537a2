// SPDX-License-Identifier: MIT
// Exports through the real window to a slow card: an ext4 file system on a loop device whose writes the
// kernel throttles (the blkio controller's throttle.write_bps_device on the root group), as an SD card or a
// cheap USB stick writes. It prints how late the window's thread got, how far apart the drawn steps came,
// how far the bar ran ahead of what the device had written, the time from the last report to the completion
// message, and the time from a close request to the writer's return. It needs root; where the throttle
// cannot be set up it says why and skips. It prints figures; it never judges them.

#include "datafile/data_file_writer.h"
#include "datafile/format.h"
#include "datafile/writeback_pacer.h"
#include "input_set.h"
#include "interrupt.h"
#include "loop_disk.h"
#include "no_cachestat.h"
#include "scratch_folder.h"
#include "window/background_run.h"
#include "window/dialogs.h"
#include "window/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr const char* throttle_file = "/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device";
constexpr const char* throttle_file_v2 = "/sys/fs/cgroup/io.max";

int g_file_count = 32;
std::uint64_t file_size(int k) {
    return partial_sector_size(6 * mib, k, 4099);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// An ext4 file system on a loop device over a file in /dev/shm, its writes throttled to bytes_per_second.
// Everything is undone when it goes.
class SlowCard {
public:
    explicit SlowCard(std::uint64_t bytes_per_second)
        : m_rate(bytes_per_second) {}
    ~SlowCard() { tear_down(); }
    SlowCard(const SlowCard&) = delete;
    SlowCard& operator=(const SlowCard&) = delete;

    // Empty when it is set up, else why not.
    std::string set_up(std::uint64_t bytes) {
        if (::geteuid() != 0)
            return "setting up a loop device and its throttle needs root";
        const bool v1 = ::access(throttle_file, W_OK) == 0;
        if (!v1 && ::access(throttle_file_v2, W_OK) != 0)
            return std::string("neither ") + throttle_file + " nor " + throttle_file_v2 + " can be written";
        if (std::string why = m_disk.set_up(bytes, "-E lazy_itable_init=0,lazy_journal_init=0"); !why.empty())
            return why;
        m_v1 = v1;
        const std::string& numbers = m_disk.numbers();
        const std::string rule =
            m_v1 ? numbers + " " + std::to_string(m_rate) : numbers + " wbps=" + std::to_string(m_rate);
        if (!write_text(m_v1 ? throttle_file : throttle_file_v2, rule))
            return "the kernel refused the throttle rule \"" + rule + "\"";
        m_throttled = true;
        return {};
    }

    // When the device last wrote, from from on: it is taken as quiet once it has written nothing for two of the
    // throttle's slices (200 ms), or for the time two of the writer's windows take at its rate, when longer (the
    // throttle lets a window through only once its time has passed), or after 10 s.
    Clock::time_point last_write(Clock::time_point from) const {
        using namespace std::chrono_literals;
        const auto two_windows = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            2.0 * static_cast<double>(quorbel::writeback_bytes) / static_cast<double>(m_rate)));
        const Clock::duration quiet = std::max<Clock::duration>(200ms, two_windows);
        Clock::time_point last = from;
        std::uint64_t seen = written();
        for (auto now = Clock::now(); now - last < quiet && now - from < 10s; now = Clock::now()) {
            std::this_thread::sleep_for(5ms);
            if (const std::uint64_t bytes = written(); bytes != seen) {
                seen = bytes;
                last = Clock::now();
            }
        }
        return last;
    }

    const std::string& folder() const { return m_disk.folder(); }
    std::uint64_t rate() const { return m_rate; }
    // Bytes the device has written since it was made.
    std::uint64_t written() const { return m_disk.bytes_written(); }

private:
    // The throttle goes before the disk does.
    void tear_down() {
        const std::string& numbers = m_disk.numbers();
        if (m_throttled)
            write_text(m_v1 ? throttle_file : throttle_file_v2, m_v1 ? numbers + " 0" : numbers + " wbps=max");
    }

    std::uint64_t m_rate;
    LoopDisk m_disk{"bench_slow_card"};
    bool m_v1 = true, m_throttled = false;
};

class AnsweringDialogs final : public quorbel::Dialogs {
public:
    QByteArrayList inputs;
    QByteArray output;
    QStringList said;
    std::function<void()> at_inform;

    QByteArrayList open_files(QWidget*, const QString&) override { return inputs; }
    QByteArray save_file(QWidget*, const QString&, const QString&) override { return output; }
    // The benchmark neither keeps nor checks a list.
    QByteArray open_file(QWidget*, const QString&, const QString&) override { return {}; }
    QByteArray save_list(QWidget*, const QString&, const QString&) override { return {}; }
    void warn(QWidget*, const QString& text) override { said.append(text); }
    void inform(QWidget*, const QString& text) override {
        if (at_inform)
            at_inform();
        said.append(text);
    }
    bool ask_yes_no(QWidget*, const QString&) override { return true; }
    void report_failure(QWidget*, const QString& text) override { said.append(text); }
};

// What one export through the window showed.
struct Figures {
    double export_s = 0;
    double most_late_s = 0;       // the window's thread: the longest a 5 ms timer came late
    double longest_gap_s = 0;     // between two drawn changes of the label or the bar
    double longest_gap_at_s = 0;  // when it began, from the start of the export
    double most_lead_s = 0;       // the drawn bar ahead of the device's written bytes, in seconds at the rate
    double tail_s = 0;            // from the last report to the completion message
    double close_to_return_s = 0; // from a close request to the end of the export
    double close_to_quiet_s = 0;  // from a close request to the device's last write
    std::vector<double> gaps_s;   // between each two drawn changes, in order
};

// Where the figures of one export are traced, a line per tick that saw a change: ms from the start, the drawn
// label and bar, the bytes they stand for and the bytes the device had written. Empty: none.
std::string g_trace_path;

// Watches the progress display while one export runs.
class Watch final : public QObject {
public:
    Watch(quorbel::Form1& window, const SlowCard& card, const InputSet& set)
        : m_window(window)
        , m_card(card)
        , m_set(set)
        , m_label(*window.findChild<QLabel*>(QStringLiteral("lblProgress")))
        , m_bar(*window.findChild<QProgressBar*>(QStringLiteral("prgProgress"))) {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(5);
        connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
        window.set_report_hook(
            [this](const quorbel::ProgressSnapshot&) { m_last_report.store(Clock::now().time_since_epoch().count()); });
    }
    ~Watch() override { m_window.set_report_hook({}); }

    void start() {
        if (!g_trace_path.empty())
            m_trace = std::fopen(g_trace_path.c_str(), "w");
        m_device_start = m_card.written();
        m_last_tick = m_started = Clock::now();
        m_tick.start();
    }
    void stop() {
        m_tick.stop();
        if (m_trace != nullptr)
            std::fclose(m_trace);
        m_trace = nullptr;
        g_trace_path.clear(); // the first export only
    }
    Figures figures;
    // Runs once, the first time the drawn bar has passed this share of the bytes, or once this long has passed
    // since the start.
    double close_at_share = 2;
    std::optional<Clock::duration> close_at_time;
    Clock::time_point close_requested{};

private:
    void tick() {
        const auto now = Clock::now();
        figures.most_late_s = std::max(figures.most_late_s, seconds(now - m_last_tick) - 0.005);
        m_last_tick = now;
        const QString label = m_label.text();
        const int value = m_bar.value();
        const bool changed = m_label.isVisible() && (label != m_drawn_label || value != m_drawn_value);
        if (changed && m_last_change)
            figures.gaps_s.push_back(seconds(now - *m_last_change));
        if (changed) {
            if (m_last_change && seconds(now - *m_last_change) > figures.longest_gap_s) {
                figures.longest_gap_s = seconds(now - *m_last_change);
                figures.longest_gap_at_s = seconds(*m_last_change - m_started);
            }
            m_last_change = now;
            m_drawn_label = label;
            m_drawn_value = value;
        }
        // Hidden, the label and the bar still hold what the previous export showed last.
        const double drawn = m_label.isVisible() ? drawn_bytes(label, value) : 0;
        const double device = static_cast<double>(m_card.written() - m_device_start);
        if (m_trace != nullptr && (changed || device != m_traced_device)) {
            std::fprintf(m_trace, "%.1f\t%s\t%d\t%.0f\t%.0f\n", seconds(now - m_started) * 1000,
                         label.toUtf8().constData(), value, drawn, device);
            m_traced_device = device;
        }
        figures.most_lead_s = std::max(figures.most_lead_s, (drawn - device) / static_cast<double>(m_card.rate()));
        const bool due = drawn >= close_at_share * static_cast<double>(m_set.total_bytes) ||
                         (close_at_time && now - m_started >= *close_at_time);
        if (due && close_requested == Clock::time_point{}) {
            close_requested = Clock::now();
            m_window.close();
        }
    }

    // The bytes the drawn label and bar stand for: the files before the one shown, and its drawn share.
    double drawn_bytes(const QString& label, int value) const {
        const qsizetype slash = label.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return 0;
        const int k = label.left(slash).toInt();
        double bytes = quorbel::sector_size;
        for (int i = 0; i + 1 < k; ++i)
            bytes += static_cast<double>(quorbel::sector_size *
                                         quorbel::sector_count(m_set.sizes[static_cast<std::size_t>(i)]));
        bytes += static_cast<double>(m_set.sizes[static_cast<std::size_t>(k - 1)]) * value / 32767.0;
        return bytes;
    }

public:
    Clock::time_point last_report() const { return Clock::time_point(Clock::duration(m_last_report.load())); }

private:
    quorbel::Form1& m_window;
    const SlowCard& m_card;
    const InputSet& m_set;
    QLabel& m_label;
    QProgressBar& m_bar;
    QTimer m_tick;
    Clock::time_point m_last_tick;
    Clock::time_point m_started;
    std::optional<Clock::time_point> m_last_change;
    QString m_drawn_label;
    int m_drawn_value = -1;
    std::uint64_t m_device_start = 0;
    std::atomic<Clock::rep> m_last_report{0};
    std::FILE* m_trace = nullptr;
    double m_traced_device = -1;
};

// When an export is closed: once the bar has passed a share of the bytes (none at 1 or more), or once a time
// has passed since its start.
struct CloseAt {
    double share = 2;
    std::optional<Clock::duration> time;
};

// One export through the window, closed as close_at says.
Figures run_export(quorbel::Form1& window, AnsweringDialogs& dialogs, const SlowCard& card, const InputSet& set,
                   CloseAt close_at) {
    Watch watch(window, card, set);
    watch.close_at_share = close_at.share;
    watch.close_at_time = close_at.time;
    Clock::time_point informed{};
    dialogs.at_inform = [&] { informed = Clock::now(); };
    dialogs.said.clear();
    bool ended = false;
    QEventLoop loop;
    Clock::time_point end{};
    const auto connection = QObject::connect(&window, &quorbel::Form1::exportEnded, &loop, [&] {
        end = Clock::now();
        ended = true;
        loop.quit();
    });
    const auto start = Clock::now();
    watch.start();
    window.findChild<QPushButton*>(QStringLiteral("cmdExport"))->click();
    if (!ended)
        loop.exec();
    watch.stop();
    QObject::disconnect(connection);
    Figures f = watch.figures;
    f.export_s = seconds(end - start);
    if (informed != Clock::time_point{})
        f.tail_s = seconds(informed - watch.last_report());
    if (watch.close_requested != Clock::time_point{}) {
        f.close_to_return_s = seconds(end - watch.close_requested);
        // The writer may return before the card has taken what it had in flight; the program ends only once the
        // kernel has written that.
        f.close_to_quiet_s = seconds(card.last_write(end) - watch.close_requested);
    }
    return f;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    const std::string listing = run_output("ls -A " + folder);
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

struct Options {
    double rate = 20;          // MiB/s
    int stops = 1;             // exports closed at a random moment
    double stop_within = 0;    // seconds: the moments are times from the start up to this, not shares of the bytes
    unsigned seed = 0;         // of the random moments
    bool no_cachestat = false; // the system answers cachestat with ENOSYS
    bool both = false;         // runs itself with and without cachestat, and prints both side by side
    bool figures_only = false; // prints "figure<TAB>value" lines for the run with both
};

// One figure of the report: what it is, and its value as text.
using Row = std::pair<std::string, std::string>;

std::string text(const char* format, double value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// An export closed at a random moment, in a window of its own, over the data file just written: how long the
// close took, and whether the previous output stayed.
struct Stop {
    CloseAt at;
    Figures figures;
    bool kept = false;
};

Stop stop_once(AnsweringDialogs& dialogs, const SlowCard& card, const InputSet& set, CloseAt at) {
    quorbel::Form1 window(dialogs);
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("cmdAdd"))->click();
    const std::uint64_t previous_size = static_cast<std::uint64_t>(QFile(QFile::decodeName(dialogs.output)).size());
    const auto before = names_in(card.folder());
    Stop stop{at, run_export(window, dialogs, card, set, at), false};
    stop.kept = static_cast<std::uint64_t>(QFile(QFile::decodeName(dialogs.output)).size()) == previous_size &&
                names_in(card.folder()) == before && !window.isVisible();
    return stop;
}

std::vector<Row> run(const Options& options) {
    const auto rate = static_cast<std::uint64_t>(options.rate * static_cast<double>(mib));
    SlowCard card(rate);
    std::uint64_t total = 0;
    for (int k = 1; k <= g_file_count; ++k)
        total += file_size(k);
    if (const std::string why = card.set_up(2 * total + 128 * mib); !why.empty())
        return {{"skipped", why}};
    quorbel::test::ScratchFolder work("/dev/shm", "bench_slow_card.");
    const InputSet set = make_input_set("input set", work.file("in"), g_file_count, file_size);
    const std::string output = card.folder() + "/out.dat";

    AnsweringDialogs dialogs;
    for (const std::string& path : set.paths)
        dialogs.inputs.append(QByteArray::fromStdString(path));
    dialogs.output = QByteArray::fromStdString(output);
    std::fprintf(stderr, "exporting %d files, %.1f MiB, to a card of %.1f MiB/s%s\n", g_file_count,
                 static_cast<double>(total) / mib, options.rate, options.no_cachestat ? ", without cachestat" : "");
    Figures whole;
    bool complete = false;
    {
        quorbel::Form1 window(dialogs);
        window.show();
        window.findChild<QPushButton*>(QStringLiteral("cmdAdd"))->click();
        whole = run_export(window, dialogs, card, set, CloseAt{});
        complete = dialogs.said.size() == 1 && dialogs.said[0].startsWith(QStringLiteral("Export complete"));
    }

    // Then close requests at random moments of exports over the data file just written.
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> moment(0.02, 0.95);
    std::uniform_real_distribution<double> early(0.02, std::max(0.02, options.stop_within));
    std::vector<double> to_return, to_quiet, late;
    bool kept = true;
    for (int i = 0; i < options.stops; ++i) {
        CloseAt at;
        if (options.stop_within > 0)
            at.time = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(early(random)));
        else
            at.share = moment(random);
        const Stop stop = stop_once(dialogs, card, set, at);
        const std::string when = at.time ? text("%.2f s", seconds(*at.time)) : text("%.0f %%", at.share * 100);
        std::fprintf(stderr, "close at %s: %.0f ms to the writer's return, %.0f ms to the card's last write%s\n",
                     when.c_str(), stop.figures.close_to_return_s * 1000, stop.figures.close_to_quiet_s * 1000,
                     stop.kept ? "" : ", previous output CHANGED");
        to_return.push_back(stop.figures.close_to_return_s * 1000);
        to_quiet.push_back(stop.figures.close_to_quiet_s * 1000);
        late.push_back(stop.figures.most_late_s * 1000);
        kept = kept && stop.kept;
    }
    const auto over = [&](double limit) {
        return std::to_string(
                   std::count_if(whole.gaps_s.begin(), whole.gaps_s.end(), [&](double g) { return g > limit; })) +
               " of " + std::to_string(whole.gaps_s.size());
    };
    const auto most = [](const std::vector<double>& v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    return {
        {"files, MiB", std::to_string(g_file_count) + ", " + text("%.1f", static_cast<double>(total) / mib)},
        {"card, MiB/s", text("%.1f", options.rate)},
        {"cachestat", options.no_cachestat ? "answered ENOSYS" : "as the kernel answers"},
        {"platform", QGuiApplication::platformName().toStdString()},
        {"export, s", text("%.2f", whole.export_s) + (complete ? "" : " FAILED")},
        {"the card's own time, s", text("%.2f", static_cast<double>(total) / static_cast<double>(rate))},
        {"window's thread, longest late, ms", text("%.0f", std::max(whole.most_late_s * 1000, most(late)))},
        {"longest time between drawn steps, ms", text("%.0f", whole.longest_gap_s * 1000)},
        {"  from, s into the export", text("%.2f", whole.longest_gap_at_s)},
        {"drawn steps more than 100 / 110 / 125 ms apart", over(0.100) + " / " + over(0.110) + " / " + over(0.125)},
        {"time between drawn steps, median / 99th percentile, ms",
         text("%.0f", median_of(whole.gaps_s) * 1000) + " / " + text("%.0f", percentile(whole.gaps_s, 0.99) * 1000)},
        {"bar's greatest lead over the card, s", text("%.2f", whole.most_lead_s)},
        {"flush tail (last report to completion), ms", text("%.0f", whole.tail_s * 1000)},
        {"closes at random moments (seed " + std::to_string(options.seed) + ")",
         std::to_string(options.stops) +
             (options.stop_within > 0 ? text(", within the first %g s", options.stop_within) : "")},
        {"close to the writer's return, median ms", text("%.0f", median_of(to_return))},
        {"close to the writer's return, longest ms", text("%.0f", most(to_return))},
        {"close to the card's last write, median ms", text("%.0f", median_of(to_quiet))},
        {"close to the card's last write, longest ms", text("%.0f", most(to_quiet))},
        {"previous output after the closes", kept ? "intact, nothing left behind" : "CHANGED or something left behind"},
    };
}

bool rows_pass(const std::vector<Row>& rows) {
    for (const Row& row : rows)
        if (row.second.find("FAILED") != std::string::npos || row.second.find("CHANGED") != std::string::npos)
            return false;
    return true;
}

// Runs this program again with the same figures asked for, and reads its rows.
std::vector<Row> run_child(const std::string& self, const Options& options, bool no_cachestat) {
    std::string command = "'" + self + "' --figures-only --stops " + std::to_string(options.stops) + " --seed " +
                          std::to_string(options.seed) + " --stop-within " + text("%g", options.stop_within) +
                          (no_cachestat ? " --no-cachestat " : " ") + text("%g", options.rate) + " " +
                          std::to_string(g_file_count);
    std::vector<Row> rows;
    std::istringstream lines(run_output(command, true));
    for (std::string line; std::getline(lines, line);) {
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

int run_both(const std::string& self, const Options& options) {
    const std::vector<Row> with = run_child(self, options, false);
    const std::vector<Row> without = run_child(self, options, true);
    std::printf("bench_slow_card, with and without cachestat\n");
    for (std::size_t i = 0; i < std::max(with.size(), without.size()); ++i) {
        const std::string label = i < with.size() ? with[i].first : without[i].first;
        std::printf("%-52s %-28s %s\n", label.c_str(), i < with.size() ? with[i].second.c_str() : "",
                    i < without.size() ? without[i].second.c_str() : "");
    }
    return !with.empty() && !without.empty() && rows_pass(with) && rows_pass(without) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    options.seed = static_cast<unsigned>(std::random_device{}());
    std::vector<std::string> plain;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-cachestat")
            options.no_cachestat = true;
        else if (arg == "--both")
            options.both = true;
        else if (arg == "--figures-only")
            options.figures_only = true;
        else if (arg == "--stops" && i + 1 < argc)
            options.stops = std::atoi(argv[++i]);
        else if (arg == "--stop-within" && i + 1 < argc)
            options.stop_within = std::atof(argv[++i]);
        else if (arg == "--trace" && i + 1 < argc)
            g_trace_path = argv[++i];
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (!arg.starts_with("--"))
            plain.push_back(arg);
        else
            bad = true;
    }
    if (!plain.empty())
        options.rate = std::atof(plain[0].c_str());
    if (plain.size() > 1)
        g_file_count = std::atoi(plain[1].c_str());
    if (bad || plain.size() > 2 || options.rate <= 0 || g_file_count < 1 || g_file_count > quorbel::slot_count ||
        options.stops < 0 || options.stop_within < 0) {
        std::fprintf(stderr,
                     "usage: %s [--no-cachestat | --both] [--trace FILE] [--stops N] [--stop-within T] [--seed S] "
                     "[MiB/s] [files]\n"
                     "  MiB/s           the card's write rate (default 20)\n"
                     "  files           1 to %d files of about 6 MiB (default 32)\n"
                     "  --stops N       close N exports at random moments (default 1)\n"
                     "  --stop-within T close at random times within the first T seconds of each export, instead of\n"
                     "                  at random shares of its bytes\n"
                     "  --seed S        of the random moments (default: a new one, printed)\n"
                     "  --trace FILE    write what the first export drew, and what the card had written, to FILE\n"
                     "  --no-cachestat  the system answers cachestat with ENOSYS, as a kernel before 6.5\n"
                     "  --both          run with and without cachestat, and print both side by side\n"
                     "Runs as root.\n",
                     argv[0], quorbel::slot_count);
        return 2;
    }
    if (options.both) {
        // The path of this program itself: in the shell that runs a child, /proc/self/exe would be the shell.
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return run_both(error ? std::string(argv[0]) : self.string(), options);
    }
    if (options.no_cachestat) {
        if (const std::string why = answer_cachestat_as_missing(); !why.empty()) {
            std::fprintf(stderr, "bench_slow_card: cannot answer cachestat with ENOSYS: %s\n", why.c_str());
            return 1;
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    catch_interrupts();
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        try {
            const std::vector<Row> rows = run(options);
            for (const Row& row : rows)
                std::printf(options.figures_only ? "%s\t%s\n" : "%s: %s\n", row.first.c_str(), row.second.c_str());
            status = rows_pass(rows) ? 0 : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_slow_card: %s\n", error.what());
            status = 1;
        }
        QCoreApplication::quit();
    });
    QApplication::exec();
    return status;
}
