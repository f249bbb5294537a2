// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_io.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quorbel::test {

// The system calls of an export, passed to the system but bent as a test asks: writes and in-kernel
// copies that take fewer bytes per call, an output that fills up after a budget of bytes, an in-kernel
// copy that refuses or stops early, reads that fail, write-back requests answered in the system's place, and
// any one call of a kind that fails with a given errno. It records what the in-kernel copy did, every
// write-back request, and how many calls of each kind were made.
class ScriptedIo : public FileIo {
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    enum Call {
        read_call,
        write_call,
        copy_call,
        openat_call,
        ftruncate_call,
        fsync_call,
        close_call,
        linkat_call,
        renameat_call,
        unlinkat_call,
        pipe_out_call, // a move from the in-kernel copy's pipe into the output
        call_kinds
    };
    // The on_call-th call (1-based) of its kind fails with error and does nothing (a close still closes).
    struct Fault {
        Call call;
        int on_call;
        int error;
    };

    struct WritebackRequest {
        off_t offset = 0;
        off_t length = 0;
        unsigned int flags = 0;
        int answer = 0; // 0, or the errno of a refusal or failure
        bool operator==(const WritebackRequest&) const = default;
    };

    std::size_t max_write_per_call = unlimited;
    std::size_t max_copy_per_call = unlimited;
    std::size_t output_budget = unlimited;   // bytes the output takes before it answers ENOSPC
    int copy_errno = 0;                      // every in-kernel copy fails with this
    int copy_zero_on_call = 0;               // this in-kernel copy (1-based) copies nothing, as at an end
    int pipe_out_errno = 0;                  // every move from the copy's pipe into the output fails with this
    int read_errno = 0;                      // every read fails with this
    std::size_t read_ends_after = unlimited; // reads find an end once they have taken this many bytes
    int unnamed_errno = 0;                   // every open of an unnamed file (O_TMPFILE) fails with this
    std::vector<Fault> faults;
    int writeback_errno = 0;       // every write-back request fails with this
    int wait_errno = 0;            // every request that waits for a write-back fails with this
    int flush_errno = 0;           // every flush of the disk's cache fails with this
    bool accept_writeback = false; // write-back requests and flushes succeed without reaching the system
    int flush_errno_once = 0;      // only the first flush of the disk's cache fails with this
    // How long the disk takes for each window waited for, on the clock the writer reads (which stands still
    // otherwise).
    std::chrono::milliseconds wait_takes{0};
    // A disk that the writer can look at, in the system's place (with accept_writeback): it writes the windows
    // one after another, each in disk_window_time of the clock from when it was started or the one before it
    // was finished, and tells a window finished only at the next multiple of disk_clump from the clock's start
    // (as the kernel's throttle lets writes through a slice at a time); as the throttle, it counts up to one
    // disk_clump of the time it stood idle towards the next window. Unset, the system cannot tell.
    std::optional<std::chrono::milliseconds> disk_window_time;
    std::chrono::milliseconds disk_clump{0};
    // With disk_window_time: the system cannot tell the finished windows without waiting (a kernel before
    // cachestat), and the writer's waiter tells them instead, each as soon as the disk has told it finished (or
    // wait_errno once the first window is finished). Without, there is no waiter: the writer waits itself.
    bool disk_told_by_waiter = false;
    // With disk_told_by_waiter: the waiter hears that this window failed (EIO) once the disk has told it finished.
    std::optional<std::size_t> window_failed;
    // With disk_window_time: the first start of this window's write-back leaves a page of it out, as a file system
    // does with a page it was writing already; the disk writes the window once it is asked for it again.
    std::optional<std::size_t> window_left_out;
    // Sleeps after this many are ended by a signal, so that a writer that would sleep for ever stops instead.
    int most_sleeps = std::numeric_limits<int>::max();
    // How long each write or move into the output takes on the clock, as copying takes some time.
    std::chrono::microseconds write_takes{0};
    // Every sleep is ended by a signal at once.
    bool interrupt_sleeps = false;
    // While set, a flush of the disk's cache waits until hold_flush is cleared.
    std::atomic<bool> hold_flush = false;

    int copy_calls = 0;     // in-kernel copies begun: moves from an input into the copy's pipe
    int pipe_out_calls = 0; // moves from the copy's pipe into the output
    std::size_t copied_in_kernel = 0;
    std::vector<int> copy_errnos; // what the system answered to the in-kernel copies that failed
    std::array<int, call_kinds> calls{};
    int unnamed_opened = 0; // unnamed files the system really created
    std::vector<WritebackRequest> writeback_requests;
    std::atomic<int> flush_calls = 0; // flushes of the disk's cache, which run on a thread of their own
    std::atomic<int> flushes_ended = 0;
    std::atomic<bool> flush_held = false; // a flush waits for hold_flush to be cleared
    // For each flush of the disk's cache, how many waits for a window had come before it started.
    std::vector<int> flush_after_waits;
    // The most output bytes that were written and not yet waited for, after any write or copy.
    std::size_t most_waiting = 0;
    // With disk_window_time: when each window was started, and when the disk told it finished.
    std::vector<std::chrono::steady_clock::time_point> window_started;
    std::vector<std::chrono::steady_clock::time_point> window_finished;
    // With disk_window_time: waits for a window that the disk had not yet told finished, which a real system
    // makes in the kernel, where no signal ends them.
    int waits_in_kernel = 0;
    int sleeps = 0;

    ssize_t read(int fd, void* buffer, std::size_t length) override {
        if (faulted(read_call))
            return -1;
        if (read_errno != 0)
            return fail(read_errno);
        if (read_ends_after != unlimited)
            length = std::min(length, read_ends_after - m_read);
        const ssize_t got = length == 0 ? 0 : FileIo::read(fd, buffer, length);
        if (got > 0)
            m_read += static_cast<std::size_t>(got);
        return got;
    }

    ssize_t write(int fd, const void* buffer, std::size_t length) override {
        if (faulted(write_call))
            return -1;
        const std::size_t allowed = take(length, max_write_per_call);
        if (allowed == 0)
            return fail(ENOSPC);
        const ssize_t put = FileIo::write(fd, buffer, allowed);
        if (put > 0)
            count_output(static_cast<std::size_t>(put));
        m_clock = m_clock.load() + write_takes;
        return put;
    }

    // The in-kernel copy's first half: the copy_* settings bend it.
    ssize_t splice_to_pipe(int in_fd, int pipe_fd, std::size_t length) override {
        ++copy_calls;
        if (faulted(copy_call))
            return -1;
        if (copy_errno != 0)
            return fail(copy_errno);
        if (copy_calls == copy_zero_on_call)
            return 0;
        const ssize_t taken = FileIo::splice_to_pipe(in_fd, pipe_fd, std::min(length, max_copy_per_call));
        if (taken < 0)
            copy_errnos.push_back(errno);
        return taken;
    }

    // The in-kernel copy's second half, into the output: the output budget and pipe_out_errno bend it.
    ssize_t splice_from_pipe(int pipe_fd, int out_fd, std::size_t length) override {
        ++pipe_out_calls;
        if (faulted(pipe_out_call))
            return -1;
        if (pipe_out_errno != 0)
            return fail(pipe_out_errno);
        const std::size_t allowed = take(length, unlimited);
        if (allowed == 0)
            return fail(ENOSPC);
        const ssize_t put = FileIo::splice_from_pipe(pipe_fd, out_fd, allowed);
        if (put > 0) {
            count_output(static_cast<std::size_t>(put));
            copied_in_kernel += static_cast<std::size_t>(put);
        }
        m_clock = m_clock.load() + write_takes;
        return put;
    }

    int openat(int dir_fd, const char* path, int flags, mode_t mode) override {
        if (faulted(openat_call))
            return -1;
        const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
        if (unnamed && unnamed_errno != 0)
            return fail(unnamed_errno);
        const int fd = FileIo::openat(dir_fd, path, flags, mode);
        if (unnamed && fd >= 0)
            ++unnamed_opened;
        return fd;
    }

    int ftruncate(int fd, off_t length) override {
        return faulted(ftruncate_call) ? -1 : FileIo::ftruncate(fd, length);
    }
    int fsync(int fd) override { return faulted(fsync_call) ? -1 : FileIo::fsync(fd); }
    int close(int fd) override {
        const int error = fault_errno(close_call);
        const int result = FileIo::close(fd);
        return error != 0 ? fail(error) : result;
    }
    int linkat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path, int flags) override {
        return faulted(linkat_call) ? -1 : FileIo::linkat(old_dir_fd, old_path, new_dir_fd, new_path, flags);
    }
    int renameat(int old_dir_fd, const char* old_path, int new_dir_fd, const char* new_path) override {
        return faulted(renameat_call) ? -1 : FileIo::renameat(old_dir_fd, old_path, new_dir_fd, new_path);
    }
    int unlinkat(int dir_fd, const char* path, int flags) override {
        return faulted(unlinkat_call) ? -1 : FileIo::unlinkat(dir_fd, path, flags);
    }

    int sync_file_range(int fd, off_t offset, off_t length, unsigned int flags) override {
        const bool waits = (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0;
        int answer = writeback_errno != 0 ? writeback_errno : waits ? wait_errno : 0;
        if (answer == 0 && !accept_writeback && FileIo::sync_file_range(fd, offset, length, flags) != 0)
            answer = errno;
        writeback_requests.push_back({offset, length, flags, answer});
        if (answer != 0) {
            errno = answer;
            return -1;
        }
        if (disk_window_time)
            follow_disk_model(static_cast<std::size_t>(offset / length), waits);
        else if (waits)
            m_clock = m_clock.load() + wait_takes;
        if (waits)
            ++m_waits;
        // Only a wait that joins the output already waited for puts more of it on the disk.
        if (waits && offset <= static_cast<off_t>(m_waited_through))
            m_waited_through = std::max(m_waited_through, static_cast<std::size_t>(offset + length));
        return 0;
    }

    // The writer's thread takes a descriptor for each flush right before the flush starts.
    int duplicate(int fd) override {
        flush_after_waits.push_back(m_waits.load());
        return FileIo::duplicate(fd);
    }

    int fdatasync(int fd) override {
        const int number = ++flush_calls;
        while (hold_flush) {
            flush_held = true;
            flush_held.notify_all();
            hold_flush.wait(true);
        }
        int result = 0;
        if (flush_errno != 0 || (number == 1 && flush_errno_once != 0)) {
            errno = flush_errno != 0 ? flush_errno : flush_errno_once;
            result = -1;
        } else if (!accept_writeback) {
            result = FileIo::fdatasync(fd);
        }
        const int error = errno;
        ++flushes_ended;
        flushes_ended.notify_all();
        errno = error;
        return result;
    }

    int writeback_pending(int, off_t offset, off_t length) override {
        if (!disk_window_time || disk_told_by_waiter)
            return fail(ENOSYS);
        const auto window = static_cast<std::size_t>(offset / length);
        return window < window_finished.size() && m_clock.load() >= window_finished[window] ? 0 : 1;
    }

    std::unique_ptr<WritebackWaiter> writeback_waiter(int) override {
        if (!disk_window_time || !disk_told_by_waiter)
            return nullptr;
        return std::make_unique<ToldWaiter>(*this);
    }

    std::chrono::steady_clock::time_point now() override { return m_clock.load(); }
    // The clock starts at its epoch unless set here first: a real steady clock starts at the machine's boot.
    void start_clock_at(std::chrono::steady_clock::time_point at) { m_clock = at; }

    int sleep_until(std::chrono::steady_clock::time_point then) override {
        ++sleeps;
        if (interrupt_sleeps || sleeps > most_sleeps)
            return fail(EINTR);
        m_clock = std::max(m_clock.load(), then);
        return 0;
    }

private:
    // The scripted disk's waiter: the windows the disk has told finished by the clock, in the order they were
    // started.
    class ToldWaiter final : public WritebackWaiter {
    public:
        explicit ToldWaiter(ScriptedIo& io)
            : m_io(io) {}
        void started(off_t, off_t) override {}
        off_t written() override {
            const auto now = m_io.m_clock.load();
            const auto& finished = m_io.window_finished;
            const auto told = std::find_if(finished.begin(), finished.end(), [&](auto at) { return at > now; });
            if (told != finished.begin() && m_io.wait_errno != 0)
                return fail(m_io.wait_errno);
            if (m_io.window_failed && static_cast<std::size_t>(told - finished.begin()) > *m_io.window_failed)
                return fail(EIO);
            return static_cast<off_t>(told - finished.begin());
        }

    private:
        ScriptedIo& m_io;
    };

    // A window started joins the disk's queue; a wait moves the clock to when the window is finished.
    void follow_disk_model(std::size_t window, bool waits) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point now = m_clock.load();
        if (window == window_finished.size()) {
            window_started.push_back(now);
            window_finished.push_back(window == window_left_out ? Clock::time_point::max() : disk_takes(now));
        } else if (window < window_finished.size() && window_finished[window] == Clock::time_point::max()) {
            window_finished[window] = disk_takes(now); // asked again: the disk writes it now
        }
        if (waits && window < window_finished.size()) {
            if (m_clock.load() < window_finished[window])
                ++waits_in_kernel;
            m_clock = std::max(m_clock.load(), window_finished[window]);
        }
    }

    // When the disk tells finished a window that it is given at now.
    std::chrono::steady_clock::time_point disk_takes(std::chrono::steady_clock::time_point now) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point in_hand = now - disk_clump;
        m_disk_free = std::max(in_hand, m_disk_free.value_or(in_hand)) + *disk_window_time;
        Clock::time_point told = *m_disk_free;
        if (disk_clump.count() > 0) {
            const auto since = told.time_since_epoch();
            told = Clock::time_point((since + disk_clump - Clock::duration(1)) / disk_clump * disk_clump);
        }
        return told;
    }

    std::size_t take(std::size_t length, std::size_t per_call) const {
        const std::size_t left = output_budget == unlimited ? unlimited : output_budget - m_output;
        std::size_t allowed = length < per_call ? length : per_call;
        return allowed < left ? allowed : left;
    }

    void count_output(std::size_t length) {
        m_output += length;
        most_waiting = std::max(most_waiting, m_output - std::min(m_output, m_waited_through));
    }

    // Counts the call; the errno of a fault planned for it, else 0.
    int fault_errno(Call call) {
        const int number = ++calls[call];
        for (const Fault& fault : faults)
            if (fault.call == call && fault.on_call == number)
                return fault.error;
        return 0;
    }

    // Counts the call; true, with errno set, when it is to fail.
    bool faulted(Call call) {
        const int error = fault_errno(call);
        if (error == 0)
            return false;
        errno = error;
        return true;
    }

    static int fail(int error) {
        errno = error;
        return -1;
    }

    std::size_t m_output = 0;
    std::size_t m_read = 0;
    std::size_t m_waited_through = 0; // the output up to here is on the disk
    std::atomic<int> m_waits = 0;
    std::atomic<std::chrono::steady_clock::time_point> m_clock{};
    std::optional<std::chrono::steady_clock::time_point> m_disk_free; // when the disk finishes what it has
};

} // namespace quorbel::test
