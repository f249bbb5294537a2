// SPDX-License-Identifier: MIT
// Times an export through write_data_file against cat and tar copying the same page-cached files into one
// output, over interleaved rounds, and prints the medians. It prints figures; it never judges them.

#include "arguments.h"
#include "child_process.h"
#include "datafile/format.h"
#include "input_set.h"
#include "interrupt.h"
#include "median.h"
#include "scratch_folder.h"
#include "system_error.h"
#include "writer_child.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef BENCH_DEFAULT_PARENT
// Used only where the build defines no folder of its own; it is both the starting folder in main
// and the default that usage prints.
#define BENCH_DEFAULT_PARENT "."
#endif

namespace {

using namespace bench;

constexpr int file_count = quorbel::slot_count; // every slot

// A few KiB each, never a whole number of sectors.
std::uint64_t small_size(int k) {
    return partial_sector_size(2048, k, 97);
}

// contender_count stays last, since run_round uses it as the modulus of its rotation. tar is the
// default case of the switch there, so a contender added here would be timed as tar until it gets
// a case of its own.
enum Contender { writer, buffered_writer, cat, tar, contender_count };

// Figures of one set, one entry per round.
struct SetFigures {
    // Seconds. writer is the export alone and writer_process the whole child around it; cat_fsync
    // and tar_fsync are the copy plus its flush, not the flush alone.
    std::vector<double> writer, writer_process, buffered, cat, cat_fsync, tar, tar_fsync;
    // Each ratio is taken within one round, and the median comes afterwards, so it can differ from
    // the quotient of the printed medians. Writer times 1, 2, 9 against cat times 1, 4, 3 give
    // ratios 1, 0.5, 3 with median 1, while the medians themselves give 2 / 3.
    std::vector<double> writer_cat, writer_cat_fsync, writer_tar, writer_tar_fsync, buffered_cat_fsync;
    std::vector<double> flush_tail, longest_pause; // of the writer's progress reports
    // The peaks are maxima over the rounds, not medians.
    std::uint64_t writer_peak_kib = 0;
    std::uint64_t buffered_peak_kib = 0;
};

// The removal of an output leaves no write-back behind that could slow the next contender.
void settle(const std::string& folder) {
    // syncfs takes any descriptor on a file system and flushes all of it, so this waits for other
    // programs' unwritten data on that disk too.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw_system_error("cannot open folder", folder);
    try {
        call_in_child([fd] { return ::syncfs(fd) == 0 ? 0 : errno; });
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// Runs after every contender, outside its timed part. The output goes first, so that whatever the
// emptiness check still finds is a stray, such as a temporary file; the flush comes last, so that
// it covers the removal.
void remove_output(const std::string& path, const std::string& out_folder) {
    if (::unlink(path.c_str()) != 0)
        throw_system_error("cannot remove", path);
    if (!std::filesystem::is_empty(out_folder))
        throw std::runtime_error("something beside the output was left behind in " + out_folder);
    settle(out_folder);
}

struct CopyTiming {
    double seconds = 0;       // until the program ended
    double fsync_seconds = 0; // the fsync of its output afterwards
};

// Runs a copying program with its standard output going to a fresh output file, then makes that file durable.
CopyTiming time_copy(const std::vector<std::string>& argv, const std::string& output_path,
                     std::uint64_t minimum_bytes) {
    // Stays open after the program has ended, so that the flush and the length check work on the
    // very file it wrote to.
    const int fd = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw_system_error("cannot create", output_path);
    ChildOutcome outcome;
    int sync_error = 0;
    std::chrono::steady_clock::time_point sync_start, sync_end;
    try {
        outcome = run_child(argv, fd);
        // The flush of gigabytes cannot be interrupted, so it runs in a copy of this process.
        sync_start = std::chrono::steady_clock::now();
        sync_error = call_in_child([fd] { return ::fsync(fd) == 0 ? 0 : errno; });
        // The start of the child process falls between the two clock readings, so it counts as
        // flush time.
        sync_end = std::chrono::steady_clock::now();
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Seeking to the end yields the length, or -1 on failure, which the check below refuses. The
    // results are judged only after the close, so none of those throws leaks the descriptor.
    const off_t length = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    // The exit code is looked at first: a program that failed often leaves a short file as well,
    // and its own failure says more.
    if (outcome.exit_code != 0)
        throw std::runtime_error(argv.front() + " " + describe_failure(outcome));
    if (sync_error != 0)
        throw_system_error("cannot flush", output_path, sync_error);
    // A lower bound suits both programs: cat writes just the bytes of the inputs, while tar adds
    // headers and padding.
    if (length < 0 || static_cast<std::uint64_t>(length) < minimum_bytes)
        throw std::runtime_error(argv.front() + " wrote a short output to " + output_path);
    return {outcome.seconds, std::chrono::duration<double>(sync_end - sync_start).count()};
}

// The number of progress reports a correct export sends: one, plus one for each file, plus one for
// each full progress_step of sectors that ends before a file's last sector. With a step of 100, a
// file of 100 sectors adds (100 - 1) / 100 = 0 of these and one of 101 sectors adds 1.
std::uint64_t expected_reports(const InputSet& set) {
    std::uint64_t reports = 1 + set.sizes.size();
    for (const std::uint64_t size : set.sizes) {
        // Rounds up to whole sectors: 512 bytes make 1, 513 make 2, and an empty file makes 0.
        const std::uint64_t count = (size + 511) / 512;
        // count is unsigned, so for an empty file count - 1 would wrap to a huge number.
        if (count > 0)
            reports += (count - 1) / quorbel::progress_step;
    }
    return reports;
}

// Throws unless the run did the expected work, so a wrong export never enters the figures. The two
// counts are compared on every run; the output is compared with the inputs only when check is set,
// after the timing is over.
WriterRun time_writer(const std::string& self, quorbel::CopyMethod method, const InputSet& set,
                      const std::string& output_path, bool check) {
    const WriterRun run = run_writer(self, method, output_path, set.paths);
    const char* name = method == quorbel::CopyMethod::fastest ? "the writer" : "the buffered writer";
    if (run.sectors != set.data_sectors)
        throw std::runtime_error(std::string(name) + " reported " + std::to_string(run.sectors) +
                                 " sectors, expected " + std::to_string(set.data_sectors));
    if (run.reports != expected_reports(set))
        throw std::runtime_error(std::string(name) + " sent " + std::to_string(run.reports) +
                                 " progress reports, expected " + std::to_string(expected_reports(set)));
    if (check) {
        const std::string difference = data_file_differences(output_path, set);
        if (!difference.empty())
            throw std::runtime_error(std::string(name) + " wrote a wrong data file for the " + set.label + ": " +
                                     difference);
    }
    return run;
}

// Times all four contenders once over one set. The times are held in locals until the last has
// finished, so that the ratios can pair them and entry i of each vector belongs to round i.
void run_round(const std::string& self, const InputSet& set, const std::string& out_folder, int round,
               SetFigures& figures) {
    const std::string output = out_folder + "/output";
    double writer_s = 0, writer_process_s = 0, buffered_s = 0;
    CopyTiming cat_t, tar_t;
    // Each round starts with another contender, so none always runs first or last.
    for (int i = 0; i < contender_count; ++i) {
        // Round 0 runs 0, 1, 2, 3, round 1 runs 1, 2, 3, 0, and round 4 is like round 0 again.
        // Only a multiple of four rounds gives each contender every position equally often.
        const int contender = (i + round) % contender_count;
        stop_if_interrupted();
        // Repeated before each contender, because the output of the one before may have pushed
        // inputs out of the page cache, and reading them from the disk would then be timed.
        warm_page_cache(set);
        switch (contender) {
        case writer: {
            const WriterRun run = time_writer(self, quorbel::CopyMethod::fastest, set, output, round == 0);
            writer_s = run.seconds;
            writer_process_s = run.process_seconds;
            figures.writer_peak_kib = std::max(figures.writer_peak_kib, run.peak_rss_kib);
            figures.flush_tail.push_back(run.flush_tail_seconds);
            figures.longest_pause.push_back(run.longest_pause_seconds);
            break;
        }
        case buffered_writer: {
            const WriterRun run = time_writer(self, quorbel::CopyMethod::buffered, set, output, round == 0);
            buffered_s = run.seconds;
            figures.buffered_peak_kib = std::max(figures.buffered_peak_kib, run.peak_rss_kib);
            break;
        }
        case cat: {
            // The same paths in the same order as the writer gets them.
            std::vector<std::string> argv{"cat"};
            argv.insert(argv.end(), set.paths.begin(), set.paths.end());
            cat_t = time_copy(argv, output, set.total_bytes);
            break;
        }
        default: {
            // The archive goes to standard output, which time_copy directs into the output file.
            // With -C the members are bare names looked up in the set's folder.
            std::vector<std::string> argv{"tar", "-cf", "-", "-C", set.folder};
            argv.insert(argv.end(), set.names.begin(), set.names.end());
            tar_t = time_copy(argv, output, set.total_bytes);
            break;
        }
        }
        // Every contender thus creates its output anew, and the disk never has to hold two outputs
        // at once.
        remove_output(output, out_folder);
    }
    const double cat_fsync = cat_t.seconds + cat_t.fsync_seconds;
    const double tar_fsync = tar_t.seconds + tar_t.fsync_seconds;
    figures.writer.push_back(writer_s);
    figures.writer_process.push_back(writer_process_s);
    figures.buffered.push_back(buffered_s);
    figures.cat.push_back(cat_t.seconds);
    figures.cat_fsync.push_back(cat_fsync);
    figures.tar.push_back(tar_t.seconds);
    figures.tar_fsync.push_back(tar_fsync);
    figures.writer_cat.push_back(writer_s / cat_t.seconds);
    figures.writer_cat_fsync.push_back(writer_s / cat_fsync);
    figures.writer_tar.push_back(writer_s / tar_t.seconds);
    figures.writer_tar_fsync.push_back(writer_s / tar_fsync);
    figures.buffered_cat_fsync.push_back(buffered_s / cat_fsync);
    // Goes to stderr, which leaves stdout to the final report. The figure after "+fsync" is the
    // sum of copy and flush, not the flush by itself.
    std::fprintf(stderr, "round %d, %s: writer %.6f  buffered %.6f  cat %.6f (+fsync %.6f)  tar %.6f (+fsync %.6f)\n",
                 round + 1, set.label.c_str(), writer_s, buffered_s, cat_t.seconds, cat_fsync, tar_t.seconds,
                 tar_fsync);
}

// For no values max_element returns the end, which must not be dereferenced, hence the 0.
double largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Small sets finish in a fraction of a millisecond to some milliseconds, where three decimals
// would say little: 0.0042 becomes "0.004200", 1.23456 becomes "1.235".
std::string seconds_text(double seconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), seconds >= 0.1 ? "%.3f" : "%.6f", seconds);
    return text.data();
}

void print_set(const InputSet& set, const SetFigures& f) {
    std::printf("%s: %zu files, %llu bytes (%.1f MiB)\n", set.label.c_str(), set.paths.size(),
                static_cast<unsigned long long>(set.total_bytes),
                static_cast<double>(set.total_bytes) / static_cast<double>(mib));
    std::printf("  median seconds: writer %s (its whole process %s)  buffered %s  cat %s  cat+fsync %s  tar %s"
                "  tar+fsync %s\n",
                seconds_text(median(f.writer)).c_str(), seconds_text(median(f.writer_process)).c_str(),
                seconds_text(median(f.buffered)).c_str(), seconds_text(median(f.cat)).c_str(),
                seconds_text(median(f.cat_fsync)).c_str(), seconds_text(median(f.tar)).c_str(),
                seconds_text(median(f.tar_fsync)).c_str());
    std::printf("  median ratios: writer/cat %.2f  writer/(cat+fsync) %.2f  writer/tar %.2f  writer/(tar+fsync) %.2f"
                "  buffered/(cat+fsync) %.2f\n",
                median(f.writer_cat), median(f.writer_cat_fsync), median(f.writer_tar), median(f.writer_tar_fsync),
                median(f.buffered_cat_fsync));
    std::printf("  writer peak resident memory: %llu KiB (buffered: %llu KiB)\n",
                static_cast<unsigned long long>(f.writer_peak_kib),
                static_cast<unsigned long long>(f.buffered_peak_kib));
    // The worst value stands beside the median because a single long stall among the rounds would
    // not show in the median.
    std::printf("  writer's progress, median seconds: flush tail %s (worst %s)  longest pause between two reports %s"
                " (worst %s)\n",
                seconds_text(median(f.flush_tail)).c_str(), seconds_text(largest(f.flush_tail)).c_str(),
                seconds_text(median(f.longest_pause)).c_str(), seconds_text(largest(f.longest_pause)).c_str());
}

// The path with which this program starts itself again as the writer's process; unlike argv[0] it
// does not depend on how the program was called. readlink adds no terminating zero, so the string
// is built from the returned length.
std::string self_path() {
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        throw_system_error("cannot find this program through", "/proc/self/exe");
    return std::string(path.data(), static_cast<std::size_t>(n));
}

void usage(const char* name) {
    std::fprintf(stderr,
                 "usage: %s [folder] [rounds]\n"
                 "  folder  where the inputs and outputs go, on the disk to measure (default %s)\n"
                 "  rounds  interleaved rounds, at least 1 (default 5)\n",
                 name, BENCH_DEFAULT_PARENT);
}

// One line on stderr that counts the files made, rewritten in place on a terminal.
class MakingProgress {
public:
    MakingProgress(const std::string& label, int count)
        : m_label(label)
        , m_count(count)
        , m_terminal(::isatty(STDERR_FILENO) == 1) {}
    // Called with the number of files made so far. The last call prints in either mode, and on a
    // terminal it alone ends the line.
    void operator()(int k) const {
        // Away from a terminal, a line per eighth of the set.
        if (!m_terminal && k % 8 != 0 && k != m_count)
            return;
        // The carriage return goes back to the start of the line; as k only grows, the new text
        // covers the old one completely.
        std::fprintf(stderr, "%smaking the %s: %d of %d files", m_terminal ? "\r" : "", m_label.c_str(), k, m_count);
        if (!m_terminal || k == m_count)
            std::fputc('\n', stderr);
    }

private:
    std::string m_label;
    int m_count;
    bool m_terminal;
};

// Makes both input sets, runs the rounds, then prints everything. A failure or an interrupt leaves
// by an exception, so the report is printed only after all rounds have succeeded.
int run_benchmark(const std::string& parent, int rounds) {
    const std::string self = self_path();
    std::filesystem::create_directories(parent);

    std::uint64_t large_total = 0;
    for (int k = 1; k <= file_count; ++k)
        large_total += large_set_size(k);
    // Twice the large set: its inputs and one output, as each output is removed before the next.
    // The small set and tar's headers must fit into the extra 256 MiB. Checked before the scratch
    // folder exists.
    require_free_space(parent, 2 * large_total + 256 * mib);
    if (on_tmpfs(parent))
        std::fprintf(stderr, "note: %s is a tmpfs, so no copy here reaches a disk\n", parent.c_str());

    // Removed however the run ends, also on Ctrl-C.
    const quorbel::test::ScratchFolder work(parent, "bench_export.");
    // Holds nothing but the current output; remove_output relies on that when it expects the
    // folder to be empty.
    const std::string out_folder = work.file("out");
    std::filesystem::create_directory(out_folder);
    std::fprintf(stderr, "making the inputs in %s (about 2 GiB, flushed to the disk; this takes a while)\n",
                 work.path().c_str());
    const InputSet large = make_input_set("large set", work.file("large"), file_count, large_set_size,
                                          MakingProgress("large set", file_count));
    const InputSet small = make_input_set("small set", work.file("small"), file_count, small_size,
                                          MakingProgress("small set", file_count));
    // Write-back of the fresh inputs would otherwise run into the first timings.
    settle(work.path());
    warm_page_cache(large);
    warm_page_cache(small);

    SetFigures large_figures, small_figures;
    for (int round = 0; round < rounds; ++round) {
        // Both sets take turns within a round, so a slow spell of the machine does not fall on one
        // set alone.
        run_round(self, large, out_folder, round, large_figures);
        run_round(self, small, out_folder, round, small_figures);
    }

    std::printf("bench_export: %d interleaved rounds in %s\n", rounds, work.path().c_str());
    std::printf("\"writer\" copies as an export does, in the kernel where the two files allow it; \"buffered\""
                " always copies through the writer's own buffer; which way the writer really took is not measured\n");
    std::printf("\"writer\" is the export alone, inside its own process, with its own flush of the output to the"
                " disk; cat and tar are timed from their start to their end; \"+fsync\" adds a flush of their output"
                " afterwards\n");
    print_set(large, large_figures);
    print_set(small, small_figures);
    std::printf("large set, writer's progress (medians): flush tail, from the last report to the end of the export,"
                " %s s; longest pause between two reports %s s\n",
                seconds_text(median(large_figures.flush_tail)).c_str(),
                seconds_text(median(large_figures.longest_pause)).c_str());
    // Signed, since the small set may have the higher peak: 5000 - 5200 KiB has to print as -200
    // rather than wrap.
    const long long difference =
        static_cast<long long>(large_figures.writer_peak_kib) - static_cast<long long>(small_figures.writer_peak_kib);
    std::printf("writer peak resident memory: large set %llu KiB, small set %llu KiB, difference %lld KiB\n",
                static_cast<unsigned long long>(large_figures.writer_peak_kib),
                static_cast<unsigned long long>(small_figures.writer_peak_kib), difference);
    std::printf("large set writer/cat ratio (writer / (cat + fsync)): %.2f\n", median(large_figures.writer_cat_fsync));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before all else, because run_writer starts this same program with the flag as its
    // first argument; such a process must not parse folder and rounds or start a benchmark.
    if (argc >= 2 && std::string(argv[1]) == writer_child_flag)
        return writer_child_main(argc, argv);

    // Only the folder is given, so rounds keeps the default from its declaration.
    FolderAndRounds given{BENCH_DEFAULT_PARENT};
    for (int i = 1; i < argc; ++i) {
        if (const Argument taken = take_argument(argv[i], given); taken != Argument::taken) {
            usage(argv[0]);
            // The first argument that is not taken ends the program: 0 when help was asked for, 2
            // for a bad argument.
            return taken == Argument::help ? 0 : 2;
        }
    }
    const std::string& parent = given.folder;
    const int rounds = given.rounds;

    // Before run_benchmark, so that a Ctrl-C during the making of the inputs already ends in an
    // orderly removal.
    catch_interrupts();
    try {
        return run_benchmark(parent, rounds);
    } catch (const Interrupted&) {
        // The scratch folder went while the exception left run_benchmark, so the message holds.
        // Flushing stdout first keeps the order right when both streams go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, "\nbench_export: interrupted; its folder was removed\n");
        // The shell's convention for a program ended by SIGINT: 128 + 2.
        return 130;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench_export: %s\n", error.what());
        return 1;
    }
}
