// SPDX-License-Identifier: MIT
#include "slow_card_reads.h"

#include "datafile/data_file_writer.h"
#include "datafile/stop_request.h"
#include "input_set.h"
#include "interrupt.h"
#include "median.h"
#include "read_throttled_card.h"
#include "system_error.h"
#include "window/data_file_check.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <random>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What one stopped run showed.
struct Run {
    double stop = 0;          // from the stop to the reader's end
    double card = 0;          // from the stop to the card's last read for it, or to the end when that came later
    double still = 0;         // the longest time between two steps of its progress, or the last and the stop
    bool line_left = false;   // the bar's line was left unfinished
    bool ended_early = false; // it ended before the stop came
};

// The longest time between two moments of steps, and between the last of them and the stop.
double longest_still(const std::vector<Clock::time_point>& steps, Clock::time_point stop) {
    double longest = 0;
    for (std::size_t i = 1; i < steps.size(); ++i)
        longest = std::max(longest, seconds(steps[i] - steps[i - 1]));
    if (!steps.empty())
        longest = std::max(longest, seconds(stop - steps.back()));
    return longest;
}

// Waits until the card has read nothing for longer than the throttle may hold one request, so that what a
// stopped reader left in flight is read by then, and returns the seconds from since (the stop) to its last read,
// or to ended (the reader's end) when it read nothing after that. Then lets through, unthrottled, whatever the card
// still held, so that the next run starts on an idle card.
double card_settled(ReadThrottledCard& card, Clock::time_point since, Clock::time_point ended,
                    std::uint64_t bytes_per_second) {
    const auto quiet = std::max<Clock::duration>(
        std::chrono::milliseconds(1500),
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            2.0 * static_cast<double>(card.largest_request()) / static_cast<double>(bytes_per_second))));
    std::uint64_t read = card.bytes_read();
    Clock::time_point last = std::max(since, ended);
    for (Clock::time_point now = Clock::now(); now - last < quiet; now = Clock::now()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (const std::uint64_t was = std::exchange(read, card.bytes_read()); was != read)
            last = Clock::now();
        stop_if_interrupted();
    }
    if (const std::string why = card.throttle(0); !why.empty())
        throw std::runtime_error(why);
    for (std::uint64_t was = ~read; was != read; was = std::exchange(read, card.bytes_read()))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (const std::string why = card.throttle(bytes_per_second); !why.empty())
        throw std::runtime_error(why);
    return seconds(last - since);
}

// Drops the file's pages, so that the next read comes from the card.
void drop_cached(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw_system_error("cannot open", path);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

[[noreturn]] void run_program(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    ::execvp(pointers.front(), pointers.data());
    ::_exit(127);
}

// Runs argv on a terminal of its own (raw, so that only the program's carriage returns are there), sends it
// signal after stop_after, and times each redraw of its bar (a carriage return) and its end.
Run run_on_terminal(const std::vector<std::string>& argv, double stop_after, int signal, ReadThrottledCard& card,
                    std::uint64_t rate) {
    struct termios raw {};
    ::cfmakeraw(&raw);
    struct winsize size {};
    size.ws_col = 100;
    size.ws_row = 30;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, &raw, &size);
    if (pid < 0)
        throw_system_error("cannot start on a terminal", argv.front());
    if (pid == 0)
        run_program(argv);
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const Clock::time_point start = Clock::now();
    const Clock::time_point stop_at =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stop_after));
    std::vector<Clock::time_point> draws;
    std::string output;
    std::optional<Clock::time_point> stopped;
    Clock::time_point ended;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(stop_at - Clock::now()).count();
        pollfd fds[2] = {{master, POLLIN, 0}, {exited, POLLIN, 0}};
        ::poll(fds, 2, stopped ? 100 : static_cast<int>(std::max<long>(left, 0)));
        const Clock::time_point now = Clock::now();
        if ((fds[0].revents & POLLIN) != 0) {
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                output.append(buffer, static_cast<std::size_t>(got));
                if (!stopped && std::find(buffer, buffer + got, '\r') != buffer + got)
                    draws.push_back(now);
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            ended = now;
            break;
        }
        if (!stopped && now >= stop_at) {
            ::kill(pid, signal);
            stopped = now;
        }
        if (interrupted()) {
            ::kill(pid, SIGKILL);
            throw Interrupted();
        }
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    for (char buffer[4096];;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(exited);
    ::close(master);
    Run run;
    run.ended_early = !stopped;
    if (stopped) {
        run.stop = seconds(ended - *stopped);
        run.still = longest_still(draws, *stopped);
    }
    run.card = card_settled(card, stopped.value_or(ended), ended, rate);
    run.line_left = !draws.empty() && !output.ends_with('\n');
    return run;
}

// The window's progress sink as the check sees it: every report is timed, and each answers whether to go on.
class TimedSink final : public quorbel::ProgressSink {
public:
    explicit TimedSink(const quorbel::StopRequest& stop)
        : m_stop(stop) {}
    bool measuring() override { return step(); }
    bool file_start(int, int) override { return step(); }
    bool sector(std::uint32_t, std::uint32_t) override { return step(); }
    bool stopping() override { return m_stop.requested(); }

    std::vector<Clock::time_point> steps;

private:
    bool step() {
        if (!m_stop.requested())
            steps.push_back(Clock::now());
        return !m_stop.requested();
    }
    const quorbel::StopRequest& m_stop;
};

// The window's check on its worker, stopped after stop_after as a close of the window stops it.
Run run_window_check(const std::string& data_file, const std::vector<std::string>& inputs, double stop_after,
                     ReadThrottledCard& card, std::uint64_t rate) {
    quorbel::StopRequest stop;
    TimedSink sink(stop);
    const Clock::time_point start = Clock::now();
    Clock::time_point stopped{};
    std::thread stopper([&] {
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stop_after)));
        stopped = Clock::now();
        stop.request();
    });
    auto work = [&] { return quorbel::check_data_file(data_file, inputs, sink); };
    const quorbel::CheckResult result = quorbel::run_stoppable(stop, work);
    const Clock::time_point ended = Clock::now();
    stopper.join();
    Run run;
    run.ended_early = result.has_value();
    run.stop = seconds(ended - stopped);
    run.still = longest_still(sink.steps, stopped);
    run.card = card_settled(card, stopped, ended, rate);
    return run;
}

struct Tally {
    std::vector<double> stops, cards, stills;
    int lines_left = 0, early = 0;
    void add(const Run& run) {
        if (run.ended_early) {
            ++early;
            return;
        }
        stops.push_back(run.stop);
        cards.push_back(run.card);
        stills.push_back(run.still);
        lines_left += run.line_left ? 1 : 0;
    }
};

void print_tally(const char* name, const Tally& t, bool has_progress, bool has_line) {
    const auto longest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::ranges::max_element(v); };
    std::printf("  %-13s stop: median %.3f s, longest %.3f s; card's last read: median %.3f s, longest %.3f s", name,
                median(t.stops), longest(t.stops), median(t.cards), longest(t.cards));
    if (has_progress)
        std::printf("; longest stillness: median %.3f s, longest %.3f s", median(t.stills), longest(t.stills));
    if (has_line)
        std::printf("; bar lines left unfinished: %d of %zu", t.lines_left, t.stops.size());
    if (t.early > 0)
        std::printf("; %d ended before the stop", t.early);
    std::printf("\n");
}

std::uint64_t card_file_size(int k) {
    return partial_sector_size(8 * mib, k, 1000);
}

} // namespace

int run_slow_card_reads(const SlowCardReads& options) {
    ReadThrottledCard card("bench_verify_card");
    if (const std::string why = card.set_up(96 * mib); !why.empty()) {
        std::printf("bench_verify: slow card skipped: %s\n", why.c_str());
        return 0;
    }
    catch_interrupts();
    const std::string inputs_folder = "/dev/shm/bench_verify_inputs." + std::to_string(::getpid());
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{inputs_folder};
    const InputSet set = make_input_set("card set", inputs_folder, 4, card_file_size);
    const std::string data_file = card.folder() + "/data";
    const std::string extracted = inputs_folder + "/extracted";
    struct SilentSink : quorbel::ProgressSink {
        bool measuring() override { return true; }
        bool file_start(int, int) override { return true; }
        bool sector(std::uint32_t, std::uint32_t) override { return true; }
    } silent;
    if (const auto written = quorbel::write_data_file(data_file, set.paths, silent); !written)
        throw std::runtime_error(written.error().message);

    const unsigned seed = options.seed != 0 ? options.seed : std::random_device{}();
    std::mt19937 moments(seed);
    std::uniform_real_distribution<double> moment(0.5, 3.0);
    std::printf(
        "bench_verify: slow card (device %s), a data file of %.1f MiB, %d stops per reader at random moments from "
        "0.5 to 3 s (seed %u)\n",
        card.numbers().c_str(), static_cast<double>(data_file_bytes(set)) / mib, options.stops, seed);
    std::vector<std::string> verify{options.program, "verify", data_file};
    verify.insert(verify.end(), set.paths.begin(), set.paths.end());
    const std::vector<std::string> extract{options.program, "extract", "--slot", "1", "-o", extracted, data_file};
    for (const unsigned rate : options.kib_per_second) {
        const std::uint64_t bytes = std::uint64_t{rate} << 10;
        if (const std::string why = card.throttle(bytes); !why.empty())
            throw std::runtime_error(why);
        Tally verified, extracts, checks;
        for (int i = 0; i < options.stops; ++i) {
            const int signal = i % 2 == 0 ? SIGINT : SIGTERM;
            const double at = moment(moments);
            drop_cached(data_file);
            verified.add(run_on_terminal(verify, at, signal, card, bytes));
            drop_cached(data_file);
            extracts.add(run_on_terminal(extract, at, signal, card, bytes));
            std::filesystem::remove(extracted);
            drop_cached(data_file);
            checks.add(run_window_check(data_file, set.paths, at, card, bytes));
            std::fprintf(stderr, "%u KiB/s, stop %d at %.2f s: verify %.3f s, extract %.3f s, window check %.3f s\n",
                         rate, i + 1, at, verified.stops.empty() ? 0.0 : verified.stops.back(),
                         extracts.stops.empty() ? 0.0 : extracts.stops.back(),
                         checks.stops.empty() ? 0.0 : checks.stops.back());
        }
        std::printf("%u KiB/s:\n", rate);
        print_tally("verify", verified, true, true);
        print_tally("extract", extracts, false, false);
        print_tally("window check", checks, true, false);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace bench
