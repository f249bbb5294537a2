// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace quorbel::test {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file for one of the child's outputs, already removed, so nothing is left behind.
int scratch_output(std::string& path) {
    path = std::string(QUORBEL_TEST_SCRATCH) + "/program-output-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    return fd;
}

std::string read_back(int fd, const std::string& path) {
    const std::string text = slurp(path);
    ::close(fd);
    ::unlink(path.c_str());
    return text;
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::string out_path, err_path;
    const int out_fd = scratch_output(out_path);
    const int err_fd = scratch_output(err_path);
    int pipe_fds[2] = {-1, -1};
    if (options.stdout_to_closed_pipe || options.stdout_to_pipe) {
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe");
        if (options.stdout_to_closed_pipe)
            ::close(std::exchange(pipe_fds[0], -1));
    }

    int terminal = -1, terminal_side = -1;
    if (options.stderr_terminal && ::openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");

    std::vector<std::string> argv_strings{QUORBEL_CLI_PROGRAM};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0) {
        const int in_fd = ::open(options.stdin_path.c_str(), O_RDONLY);
        if (in_fd < 0 || (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0))
            ::_exit(127);
        ::dup2(in_fd, 0);
        const int append_fd =
            options.stdout_append_path.empty() ? -1 : ::open(options.stdout_append_path.c_str(), O_WRONLY | O_APPEND);
        if (!options.stdout_append_path.empty() && append_fd < 0)
            ::_exit(127);
        ::dup2(append_fd >= 0 ? append_fd : pipe_fds[1] >= 0 ? pipe_fds[1] : out_fd, 1);
        ::dup2(options.stderr_terminal ? terminal_side : err_fd, 2);
        if (options.closed_descriptor >= 0)
            ::close(options.closed_descriptor);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pipe_fds[1] >= 0)
        ::close(pipe_fds[1]);
    std::string piped;
    if (pipe_fds[0] >= 0) {
        char piece[4096];
        for (;;) {
            const ssize_t got = ::read(pipe_fds[0], piece, sizeof piece);
            if (got > 0)
                piped.append(piece, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        ::close(pipe_fds[0]);
    }
    std::string terminal_text;
    if (options.stderr_terminal) {
        // Read while the child writes; the terminal reports EIO once the child, its last user, has ended.
        ::close(terminal_side);
        char piece[4096];
        for (;;) {
            const ssize_t got = ::read(terminal, piece, sizeof piece);
            if (got > 0)
                terminal_text.append(piece, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        ::close(terminal);
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    if (WIFEXITED(wait_status))
        run.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        run.signal = WTERMSIG(wait_status);
    run.out = read_back(out_fd, out_path) + piped;
    run.err = read_back(err_fd, err_path) + terminal_text;
    return run;
}

bool pseudo_terminals_available() {
    int terminal = -1, terminal_side = -1;
    if (::openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0)
        return false;
    ::close(terminal);
    ::close(terminal_side);
    return true;
}

} // namespace quorbel::test
