// SPDX-License-Identifier: MIT
// Times `quorbel-data-file verify` of a data file of the large set against `cmp` of that data file with a copy
// of itself over interleaved rounds, and prints the median ratio verify/cmp. Both read the same number of
// bytes: verify the data file and the inputs, cmp the data file and its copy. The inputs and the copy are
// page-cached; the data file's pages are dropped before each of the two reads, since verify reads what the
// medium holds. It prints figures; it never judges them.

#include "arguments.h"
#include "child_process.h"
#include "datafile/data_file_writer.h"
#include "input_set.h"
#include "median.h"
#include "system_error.h"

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

constexpr int file_count = 64;
constexpr std::uint64_t mib = 1 << 20;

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

int run_benchmark(const std::string& program, const std::string& parent, int rounds) {
    std::filesystem::create_directories(parent);
    std::uint64_t total = 0;
    for (int k = 1; k <= file_count; ++k)
        total += large_set_size(k);
    require_free_space(parent, 3 * total + 256 * mib);

    WorkFolder work(parent);
    std::fprintf(stderr, "making the inputs and the data file in %s ...\n", work.path().c_str());
    const InputSet set = make_input_set("large set", work.path() + "/large", file_count, large_set_size);
    const std::string data_file = work.path() + "/data";
    const std::string copy = work.path() + "/copy";
    SilentSink sink;
    if (const auto written = quorbel::write_data_file(data_file, set.paths, sink); !written)
        throw std::runtime_error(written.error().message);
    timed({"cp", data_file, copy});

    std::vector<std::string> verify{program, "verify", data_file};
    verify.insert(verify.end(), set.paths.begin(), set.paths.end());
    const std::vector<std::string> cmp{"cmp", data_file, copy};

    std::vector<double> verify_s, cmp_s, ratios;
    for (int round = 0; round < rounds; ++round) {
        warm_page_cache(set);
        warm(copy);
        double v = 0, c = 0;
        // Each round starts with the other contender, so neither always runs first.
        const auto time_verify = [&] {
            drop_cached(data_file);
            v = timed(verify);
        };
        const auto time_cmp = [&] {
            drop_cached(data_file);
            c = timed(cmp);
        };
        if (round % 2 == 0) {
            time_verify();
            time_cmp();
        } else {
            time_cmp();
            time_verify();
        }
        verify_s.push_back(v);
        cmp_s.push_back(c);
        ratios.push_back(v / c);
        std::fprintf(stderr, "round %d: verify %.3f s  cmp %.3f s  ratio %.2f\n", round + 1, v, c, v / c);
    }

    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("bench_verify: %d interleaved rounds, %d files, %llu bytes (%.1f MiB) in the data file\n", rounds,
                file_count, static_cast<unsigned long long>(512 * (1 + set.data_sectors)),
                static_cast<double>(512 * (1 + set.data_sectors)) / static_cast<double>(mib));
    std::printf("median seconds: verify %.3f  cmp %.3f\n", median(verify_s), median(cmp_s));
    std::printf("largest resident memory of any child (verify, cmp or cp): %ld KiB\n", usage.ru_maxrss);
    std::printf("median ratio verify/cmp: %.2f\n", median(ratios));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    FolderAndRounds given{BENCH_DEFAULT_PARENT};
    std::string program = BENCH_CLI_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Argument taken = Argument::taken;
        if (arg == "--program" && i + 1 < argc)
            program = argv[++i];
        else
            taken = take_argument(arg, given);
        if (taken != Argument::taken) {
            std::fprintf(stderr,
                         "usage: %s [--program PATH] [folder] [rounds]\n"
                         "  PATH    the quorbel-data-file to time (default %s)\n"
                         "  folder  where the inputs and data files go (default %s)\n"
                         "  rounds  interleaved rounds, at least 1 (default 5)\n",
                         argv[0], BENCH_CLI_PROGRAM, BENCH_DEFAULT_PARENT);
            return taken == Argument::help ? 0 : 2;
        }
    }
    try {
        return run_benchmark(program, given.folder, given.rounds);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench_verify: %s\n", error.what());
        return 1;
    }
}
