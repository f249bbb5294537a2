// SPDX-License-Identifier: MIT
#pragma once

namespace quorbel {

// The window's commands that ask for a file and then run beside the window.
enum class Job { export_file, save_list, open_list, check };

// What the window is doing with its jobs, and the one table of what a close, a termination signal, a command
// (a button, a shortcut, a menu entry) and a drop do meanwhile. Idle: nothing runs. Asking: a job's dialog is
// open. Running: the job works on the worker. Closing: the window was asked to close during a job; it is
// hidden at once, whatever the worker's thread is doing, the job is stopped, and the window closes once the job
// has ended, which may be only when the system lets the worker's thread go.
class JobState {
public:
    enum class Phase { idle, asking, running, closing };
    enum class Request { close, signal, command, drop };
    enum class Answer {
        go,            // idle: the window closes, the command starts, the files are added
        refuse,        // a job is in hand: the command or the drop does nothing; a close while closing neither
        hide_and_stop, // a close or a first signal during a job: hidden at once, closed once the job has ended
        end_process,   // a further signal while closing: the program ends now, as far as the system lets it
    };

    [[nodiscard]] static constexpr Answer answer(Phase phase, Request request) {
        if (phase == Phase::idle)
            return Answer::go;
        if (phase == Phase::closing)
            return request == Request::signal ? Answer::end_process : Answer::refuse;
        if (request == Request::close || request == Request::signal)
            return Answer::hide_and_stop;
        return Answer::refuse;
    }
    [[nodiscard]] Answer answer(Request request) const { return answer(m_phase, request); }

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool idle() const { return m_phase == Phase::idle; }
    [[nodiscard]] bool closing() const { return m_phase == Phase::closing; }
    // The job asked for, running or being closed; meaningful outside idle.
    [[nodiscard]] Job job() const { return m_job; }

    // Idle to asking: the job's dialog opens.
    void ask(Job job) {
        m_phase = Phase::asking;
        m_job = job;
    }
    // Asking to running; a window that is closing stays closing.
    void run() {
        if (m_phase == Phase::asking)
            m_phase = Phase::running;
    }
    // Asking or running to closing.
    void close() {
        if (m_phase != Phase::idle)
            m_phase = Phase::closing;
    }
    // The job has ended, however: back to idle.
    void end() { m_phase = Phase::idle; }

private:
    Phase m_phase = Phase::idle;
    Job m_job = Job::export_file;
};

} // namespace quorbel
