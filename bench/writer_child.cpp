// SPDX-License-Identifier: MIT
#include "writer_child.h"

#include "child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Does what the window does with a report, and no more: keeps the label's numbers and the bar's value. It
// also notes when each report came, for the pauses the window would show.
class StoringSink final : public quorbel::ProgressSink {
public:
    bool measuring() override {
        reported();
        m_bar = 0.0f;
        return true;
    }
    bool file_start(int k, int n) override {
        reported();
        m_file = k;
        m_files = n;
        m_bar = 0.0f;
        return true;
    }
    bool sector(std::uint32_t j, std::uint32_t count) override {
        reported();
        m_bar = static_cast<float>(static_cast<double>(j) * 32767.0 / static_cast<double>(count));
        return true;
    }
    std::uint64_t reports() const { return m_reports; }
    Clock::time_point last_report() const { return m_last; }
    double longest_pause_seconds() const { return std::chrono::duration<double>(m_longest_pause).count(); }

private:
    void reported() {
        const Clock::time_point now = Clock::now();
        if (m_reports > 0)
            m_longest_pause = std::max(m_longest_pause, now - m_last);
        m_last = now;
        ++m_reports;
    }

    std::uint64_t m_reports = 0;
    Clock::time_point m_last{};
    Clock::duration m_longest_pause{};
    int m_file = 0;
    int m_files = 0;
    float m_bar = 0.0f;
};

std::uint64_t peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6));
    }
    return 0;
}

const char* method_name(quorbel::CopyMethod method) {
    return method == quorbel::CopyMethod::buffered ? "buffered" : "fastest";
}

} // namespace

WriterRun run_writer(const std::string& self_path, quorbel::CopyMethod method, const std::string& output_path,
                     const std::vector<std::string>& input_paths) {
    std::vector<std::string> argv{self_path, writer_child_flag, method_name(method), output_path};
    argv.insert(argv.end(), input_paths.begin(), input_paths.end());
    const ChildOutcome outcome = run_child(argv, -1);
    std::istringstream line(outcome.output);
    std::string word;
    line >> word;
    if (outcome.exit_code != 0 || word != "ok") {
        std::string reason = outcome.output.empty() ? describe_failure(outcome) : outcome.output;
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        throw std::runtime_error("the writer failed on " + output_path + ": " + reason);
    }
    WriterRun run;
    run.process_seconds = outcome.seconds;
    line >> run.sectors >> run.seconds >> run.peak_rss_kib >> run.reports >> run.flush_tail_seconds >>
        run.longest_pause_seconds;
    if (!line)
        throw std::runtime_error("the writer's process answered something unreadable: " + outcome.output);
    return run;
}

int writer_child_main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stdout, "error usage: %s method output inputs...\n", writer_child_flag);
        return 2;
    }
    const std::string method_text = argv[2];
    const quorbel::CopyMethod method =
        method_text == "buffered" ? quorbel::CopyMethod::buffered : quorbel::CopyMethod::fastest;
    const std::string output = argv[3];
    std::vector<std::string> inputs(argv + 4, argv + argc);
    StoringSink sink;

    const Clock::time_point start = Clock::now();
    const quorbel::WriteResult result = quorbel::write_data_file(output, inputs, sink, method);
    const Clock::time_point end = Clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    const double flush_tail = std::chrono::duration<double>(end - sink.last_report()).count();

    if (!result) {
        std::fprintf(stdout, "error %s (%s)\n", result.error().message.c_str(), result.error().path.c_str());
        return 1;
    }
    std::fprintf(stdout, "ok %u %.9f %llu %llu %.9f %.9f\n", *result, seconds,
                 static_cast<unsigned long long>(peak_resident_kib()), static_cast<unsigned long long>(sink.reports()),
                 flush_tail, sink.longest_pause_seconds());
    return 0;
}

} // namespace bench
