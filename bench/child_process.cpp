// SPDX-License-Identifier: MIT
#include "child_process.h"

#include "interrupt.h"
#include "system_error.h"

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts child processes, waits for them and reports how they ended. run_child spawns a program,
// drains its pipe when it has one, then waits; call_in_child forks this process to run a single
// function. Both wait through wait_for, which retries a call broken off by a signal, but gives the
// child up through abandon once interrupted() is true.
extern char** environ;

namespace bench {

namespace {

// Ties the file actions to a scope, so they are released also when run_child throws. A copy would
// destroy the same actions twice, so copying is deleted.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Kills a child that an interrupt made useless; it is not waited for, so the benchmark ends at once.
[[noreturn]] void abandon(pid_t pid) {
    ::kill(pid, SIGKILL);
    throw Interrupted();
}

// The child's status; throws Interrupted (after killing it) when an interrupt came while waiting.
int wait_for(pid_t pid, const std::string& name) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw_system_error("cannot wait for", name);
        if (interrupted())
            abandon(pid);
    }
    return status;
}

} // namespace

ChildOutcome run_child(const std::vector<std::string>& argv, int stdout_fd) {
    // posix_spawnp wants pointers to non-const char, so the arguments are copied. The pointers
    // lead into args, which must stay unchanged until the spawn.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    std::array<int, 2> pipe_fds{-1, -1};
    if (stdout_fd < 0 && ::pipe2(pipe_fds.data(), O_CLOEXEC) != 0)
        throw_system_error("cannot make a pipe for", argv.front());

    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), stdout_fd < 0 ? pipe_fds[1] : stdout_fd, 1);

    ChildOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawn_error =
        ::posix_spawnp(&pid, args.front().c_str(), actions.get(), nullptr, pointers.data(), environ);
    // The child holds its own copy of the write end. This one must be closed before the read loop,
    // or read would never report the end of the output.
    if (stdout_fd < 0)
        ::close(pipe_fds[1]);
    // posix_spawnp returns its error number and does not promise to set errno, so the number is
    // passed on.
    if (spawn_error != 0) {
        if (stdout_fd < 0)
            ::close(pipe_fds[0]);
        throw_system_error("cannot start", argv.front(), spawn_error);
    }
    // Drained before the wait: a child that filled the pipe would block in its write and never
    // end.
    if (stdout_fd < 0) {
        std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
            if (n > 0) {
                outcome.output.append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            } else if (interrupted()) {
                ::close(pipe_fds[0]);
                abandon(pid);
            }
        }
        ::close(pipe_fds[0]);
    }
    const int status = wait_for(pid, argv.front());
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

int call_in_child(const std::function<int()>& call) {
    stop_if_interrupted();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw_system_error("cannot fork", "this benchmark");
    // _exit skips exit handlers, static destructors and the flushing of stdio buffers copied from
    // the parent, which would otherwise run twice. Only the low 8 bits of the result reach the
    // parent.
    if (pid == 0)
        ::_exit(call());
    const int status = wait_for(pid, "a flush");
    if (!WIFEXITED(status))
        throw std::runtime_error("a flush ended by signal " + std::to_string(WTERMSIG(status)));
    return WEXITSTATUS(status);
}

std::string describe_failure(const ChildOutcome& outcome) {
    // A child ended by a signal keeps exit_code at -1, so the signal is tested first.
    if (outcome.signal != 0)
        return "ended by signal " + std::to_string(outcome.signal);
    return "exited with " + std::to_string(outcome.exit_code);
}

} // namespace bench
