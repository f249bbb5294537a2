// SPDX-License-Identifier: MIT
// Times `quorbel-data-file verify` of a data file of the large set against `cmp` of that data file with a copy
// of itself over interleaved rounds, and prints the median ratio verify/cmp. Both read the same number of
// bytes: verify the data file and the inputs, cmp the data file and its copy. The inputs and the copy are
// page-cached; the data file's pages are dropped before each of the two reads, since verify reads what the
// medium holds. In the same rounds it times `create --verify` of the large set against `cat` of the inputs
// into a file, its fsync and `cmp` of that file, read from the medium, with a page-cached copy of the inputs
// end to end: both write the bytes, make them durable and read them back from the disk. It prints figures; it
// never judges them.

#include "arguments.h"
#include "child_process.h"
#include "datafile/data_file_writer.h"
#include "datafile/format.h"
#include "input_set.h"
#include "median.h"
#include "slow_card_reads.h"
#include "system_error.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#ifndef BENCH_DEFAULT_PARENT
#define BENCH_DEFAULT_PARENT "."
#endif
#ifndef BENCH_CLI_PROGRAM
#define BENCH_CLI_PROGRAM QUORBEL_CLI_NAME
#endif

namespace {

using namespace bench;

constexpr int file_count = quorbel::slot_count; // every slot

class SilentSink : public quorbel::ProgressSink {
public:
    bool measuring() override { return true; }
    bool file_start(int, int) override { return true; }
    bool sector(std::uint32_t, std::uint32_t) override { return true; }
};

// Reads a file to its end, so the next contender finds it in the page cache.
void warm(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw_system_error("cannot open", path);
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

// Drops the file's pages from the page cache, as verify does before it reads: flushed first, so that all are
// clean and go.
void drop_cached(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw_system_error("cannot open", path);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double timed(const std::vector<std::string>& argv) {
    const ChildOutcome outcome = run_child(argv, -1);
    if (outcome.exit_code != 0)
        throw std::runtime_error(argv.front() + " " + argv[1] + " " + describe_failure(outcome) + ": " +
                                 outcome.output);
    return outcome.seconds;
}

// cat of the inputs into output, its fsync, then cmp of output, read from the medium, with reference (the same
// bytes, page-cached): the seconds of the three together.
double time_cat_cmp(const std::vector<std::string>& inputs, const std::string& output, const std::string& reference) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw_system_error("cannot create", output);
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), inputs.begin(), inputs.end());
    ChildOutcome copied;
    double flushed = 0;
    try {
        copied = run_child(cat, fd);
        // The flush of gigabytes cannot be interrupted, so it runs in a copy of this process.
        const auto flush_start = std::chrono::steady_clock::now();
        const int error = call_in_child([fd] { return ::fsync(fd) == 0 ? 0 : errno; });
        flushed = std::chrono::duration<double>(std::chrono::steady_clock::now() - flush_start).count();
        if (error != 0)
            throw_system_error("cannot flush", output, error);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (copied.exit_code != 0)
        throw std::runtime_error("cat " + describe_failure(copied));
    drop_cached(output);
    return copied.seconds + flushed + timed({"cmp", output, reference});
}

// The inputs end to end in path, as cat gives them.
void concatenate(const std::vector<std::string>& inputs, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw_system_error("cannot create", path);
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), inputs.begin(), inputs.end());
    const ChildOutcome joined = run_child(cat, fd);
    ::close(fd);
    if (joined.exit_code != 0)
        throw std::runtime_error("cat " + describe_failure(joined));
}

class WorkFolder {
public:
    explicit WorkFolder(const std::string& parent) {
        std::string pattern = parent + "/bench_verify.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw_system_error("cannot create a folder in", parent);
        m_path = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

struct Contenders {
    std::vector<std::string> verify;        // verify of the data file
    std::vector<std::string> cmp;           // cmp of the data file with its copy
    std::vector<std::string> create_verify; // create --verify of the inputs
    std::vector<std::string> against;       // verify of the data file by another build, or empty
    std::string data_file, copy, created, catted, joined;
    std::vector<std::string> inputs;
};

struct Figures {
    std::vector<double> against, against_ratios;
    std::vector<double> verify, cmp, ratios;
    std::vector<double> create_verify, cat_cmp, create_ratios;
};

// One round: each pair starts with the other contender in every other round, so that neither always runs first.
void run_round(int round, const InputSet& set, const Contenders& c, Figures& figures) {
    double v = 0, m = 0, cv = 0, cc = 0;
    const auto time_verify = [&] {
        drop_cached(c.data_file);
        v = timed(c.verify);
    };
    const auto time_cmp = [&] {
        drop_cached(c.data_file);
        m = timed(c.cmp);
    };
    const auto time_create_verify = [&] { cv = timed(c.create_verify); };
    const auto time_cat_cmp_once = [&] { cc = time_cat_cmp(c.inputs, c.catted, c.joined); };
    warm_page_cache(set);
    warm(c.copy);
    warm(c.joined);
    if (round % 2 == 0) {
        time_verify();
        time_cmp();
        time_create_verify();
        time_cat_cmp_once();
    } else {
        time_cmp();
        time_verify();
        time_cat_cmp_once();
        time_create_verify();
    }
    if (!c.against.empty()) {
        // After the round's other reads, so that it follows verify as often as cmp does.
        drop_cached(c.data_file);
        const double a = timed(c.against);
        figures.against.push_back(a);
        figures.against_ratios.push_back(v / a);
        std::fprintf(stderr, "round %d: the other build's verify %.3f s, ratio %.2f\n", round + 1, a, v / a);
    }
    figures.verify.push_back(v);
    figures.cmp.push_back(m);
    figures.ratios.push_back(v / m);
    figures.create_verify.push_back(cv);
    figures.cat_cmp.push_back(cc);
    figures.create_ratios.push_back(cv / cc);
    std::fprintf(stderr,
                 "round %d: verify %.3f s  cmp %.3f s  ratio %.2f;  create --verify %.3f s  cat+fsync+cmp %.3f s  "
                 "ratio %.2f\n",
                 round + 1, v, m, v / m, cv, cc, cv / cc);
}

void print_figures(const Figures& f, int rounds, const InputSet& set) {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("bench_verify: %d interleaved rounds, %d files, %llu bytes (%.1f MiB) in the data file\n", rounds,
                file_count, static_cast<unsigned long long>(data_file_bytes(set)),
                static_cast<double>(data_file_bytes(set)) / static_cast<double>(mib));
    std::printf("median seconds: verify %.3f  cmp %.3f  create --verify %.3f  cat+fsync+cmp %.3f\n", median(f.verify),
                median(f.cmp), median(f.create_verify), median(f.cat_cmp));
    std::printf("largest resident memory of any child (verify, create, cmp, cat or cp): %ld KiB\n", usage.ru_maxrss);
    std::printf("median ratio create --verify/(cat + fsync + cmp reading the medium): %.2f\n", median(f.create_ratios));
    if (!f.against.empty())
        std::printf("median seconds of the other build's verify %.3f; median ratio verify/the other build's: %.2f\n",
                    median(f.against), median(f.against_ratios));
    std::printf("median ratio verify/cmp: %.2f\n", median(f.ratios));
}

int run_benchmark(const std::string& program, const std::string& against, const std::string& parent, int rounds) {
    std::filesystem::create_directories(parent);
    std::uint64_t total = 0;
    for (int k = 1; k <= file_count; ++k)
        total += large_set_size(k);
    // The inputs, the data file and its copy, a second data file (and its replacement while it is written),
    // cat's output and the inputs end to end.
    require_free_space(parent, 7 * total + 256 * mib);

    WorkFolder work(parent);
    std::fprintf(stderr, "making the inputs and the data file in %s ...\n", work.path().c_str());
    const InputSet set = make_input_set("large set", work.path() + "/large", file_count, large_set_size);
    Contenders c;
    c.inputs = set.paths;
    c.data_file = work.path() + "/data";
    c.copy = work.path() + "/copy";
    c.created = work.path() + "/created";
    c.catted = work.path() + "/catted";
    c.joined = work.path() + "/joined";
    SilentSink sink;
    if (const auto written = quorbel::write_data_file(c.data_file, set.paths, sink); !written)
        throw std::runtime_error(written.error().message);
    timed({"cp", c.data_file, c.copy});
    concatenate(set.paths, c.joined);

    c.verify = {program, "verify", c.data_file};
    c.verify.insert(c.verify.end(), set.paths.begin(), set.paths.end());
    if (!against.empty()) {
        c.against = c.verify;
        c.against.front() = against;
    }
    c.cmp = {"cmp", c.data_file, c.copy};
    c.create_verify = {program, "create", "--verify", "-o", c.created};
    c.create_verify.insert(c.create_verify.end(), set.paths.begin(), set.paths.end());

    Figures figures;
    for (int round = 0; round < rounds; ++round)
        run_round(round, set, c, figures);
    print_figures(figures, rounds, set);
    return 0;
}

// A list of rates in KiB/s, such as 2048,256; empty when it is no such list.
std::vector<unsigned> rates_of(const std::string& text) {
    std::vector<unsigned> rates;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t used = 0;
        const unsigned long rate = std::stoul(text.substr(at), &used);
        if (used == 0 || rate == 0)
            return {};
        rates.push_back(static_cast<unsigned>(rate));
        at += used;
        if (at < text.size() && text[at++] != ',')
            return {};
    }
    return rates;
}

} // namespace

int main(int argc, char** argv) {
    FolderAndRounds given{BENCH_DEFAULT_PARENT};
    std::string program = BENCH_CLI_PROGRAM;
    std::string against;
    SlowCardReads slow;
    bool slow_card = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Argument taken = Argument::taken;
        try {
            if (arg == "--program" && i + 1 < argc)
                program = argv[++i];
            else if (arg == "--against" && i + 1 < argc)
                against = argv[++i];
            else if (arg == "--slow-card" && i + 1 < argc)
                slow_card = !(slow.kib_per_second = rates_of(argv[++i])).empty();
            else if (arg == "--stops" && i + 1 < argc)
                slow.stops = std::max(1, std::stoi(argv[++i]));
            else if (arg == "--seed" && i + 1 < argc)
                slow.seed = static_cast<unsigned>(std::stoul(argv[++i]));
            else
                taken = take_argument(arg, given);
        } catch (const std::logic_error&) {
            taken = Argument::bad;
        }
        if (taken != Argument::taken || (arg == "--slow-card" && !slow_card)) {
            std::fprintf(stderr,
                         "usage: %s [--program PATH] [--against OTHER] [folder] [rounds]\n"
                         "       %s [--program PATH] --slow-card KIB_PER_S[,KIB_PER_S...] [--stops N] [--seed S]\n"
                         "  PATH    the quorbel-data-file to time (default %s)\n"
                         "  OTHER   another build's quorbel-data-file, whose verify is timed in the same rounds\n"
                         "  folder  where the inputs and data files go (default %s)\n"
                         "  rounds  interleaved rounds, at least 1 (default 5)\n"
                         "  --slow-card  stop verify, extract and the window's check at random moments on a card\n"
                         "               that reads at each rate (as root); N stops each (default 10)\n",
                         argv[0], argv[0], BENCH_CLI_PROGRAM, BENCH_DEFAULT_PARENT);
            return taken == Argument::help ? 0 : 2;
        }
    }
    try {
        if (slow_card) {
            slow.program = program;
            return run_slow_card_reads(slow);
        }
        return run_benchmark(program, against, given.folder, given.rounds);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench_verify: %s\n", error.what());
        return 1;
    }
}
