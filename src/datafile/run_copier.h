// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/format.h"
#include "datafile/posix_io.h"
#include "datafile/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quorbel {

// The most bytes moved between two progress reports: one step of sectors. The copy buffer has this size,
// so one run costs one read and one write, and memory does not grow with the inputs.
inline constexpr std::size_t run_bytes = std::size_t{progress_step} * sector_size;
// The output goes to the disk in windows of this size. As soon as a window is complete the disk is asked to
// start on it, and the writer keeps to the disk's pace: the disk always has work queued, the progress follows
// what reached the disk, a stop waits for little, and the final fsync finds little left.
inline constexpr std::size_t writeback_bytes = run_bytes;
// How many windows may be in flight: at first, and at most. Between the two the writer keeps about
// in_flight_time of the disk's writing in flight, at the disk's pace: the windows it finished over the last
// steady_pace_time (or since the first window was started, when that is sooner). A card of 5 MiB/s gets one
// window, 20 MiB/s four, a disk that keeps up all of them, one more per window finished. A virtual machine's disk
// took about 10 % longer with 8 MiB in flight than with 24.
inline constexpr int first_windows_in_flight = 2;
inline constexpr int most_windows_in_flight = 48;
inline constexpr std::chrono::milliseconds in_flight_time{100};
inline constexpr std::chrono::milliseconds steady_pace_time{1600};
// Where the system tells without waiting which windows the disk has finished, the writer does not wait for each
// window in turn: a slow disk (or the kernel's throttle) may finish windows only in clumps a tenth of a second
// apart, and the copy and its progress would stand still between them. It copies on at once while less than
// full_speed_time of the disk's writing is in flight (at the pace over the last recent_pace_time), then one
// window per window's time of the disk (a fifth sooner below in_flight_time, a quarter later above), and waits
// for the oldest window only once more than most_ahead_time would be in flight. While it keeps to the pace it
// looks at the disk every look_time.
inline constexpr std::chrono::milliseconds full_speed_time{50};
inline constexpr std::chrono::milliseconds recent_pace_time{400};
inline constexpr std::chrono::milliseconds most_ahead_time{600};
inline constexpr std::chrono::milliseconds look_time{5};
// Until the disk has finished its first window, the writer starts one more window per first_pace (the pace of a
// card of 20 MiB/s).
inline constexpr std::chrono::milliseconds first_pace{25};
// The most written output that waits for the disk at any time: the window being filled, those in flight,
// and the one write or copy that may cross a window's end.
inline constexpr std::size_t most_waiting_bytes = (1 + most_windows_in_flight) * writeback_bytes + run_bytes;
// A disk may hold written data in a cache of its own (a virtual machine's disk can hold gigabytes) until it
// is told to flush it. So every this many windows waited for, the writer starts a flush (fdatasync) on a
// thread beside the copy, after the flush before it has ended, and the final fsync finds the cache drained.
// A stopped export does not wait for a running flush.
inline constexpr int flush_windows = 128;

// Moves the bytes of the inputs, one run at a time, to the output at its current offset. With
// CopyMethod::fastest it copies in the kernel: each run goes into a pipe of the writer's own, which takes
// references to the input's cached pages, and from there to the output, so the bytes are copied once and
// the output is written a whole run per call (copy_file_range moves 64 KiB per call, and filled an ext4
// disk's cache 1.7 times as slowly). It also copies across filesystems, which copy_file_range refuses.
// For the rest of an input it falls back on the buffer as soon as the input lends no pages or stops early;
// the buffer path then tells whether the input really ended and which side a failure belongs to. An output
// that takes nothing from a pipe gets the buffer for the rest of the export.
// It is its own hooks of write_full: every piece counts towards the write-back, and a signal asks the sink.
class RunCopier : private WriteHooks {
public:
    // sink is asked whether to stop whenever a signal interrupts a call. The flushes of the disk's cache go
    // through flush_io, which must outlive a flush that a stopped export leaves running.
    RunCopier(FileIo& io, FileIo& flush_io, CopyMethod method, int out_fd, const std::string& out_path,
              ProgressSink& sink);
    // Waits for a flush still running, unless abandon_flush was called.
    ~RunCopier();
    RunCopier(const RunCopier&) = delete;
    RunCopier& operator=(const RunCopier&) = delete;

    // The next input, opened at its first byte.
    void begin_input(int in_fd, const std::string& in_path);
    // Copies the next length bytes of the input, then fill bytes of 0x80.
    [[nodiscard]] std::expected<void, FileError> copy(std::size_t length, std::size_t fill);
    // Succeeds only when the input holds no byte past what was copied.
    [[nodiscard]] std::expected<void, FileError> expect_end();
    // Writes bytes that come from no input (the table sector).
    [[nodiscard]] std::expected<void, FileError> write_all(const unsigned char* at, std::size_t length);
    // After the last byte: waits for the disk's flush still running and tells whether it failed. A stop
    // ends the wait.
    [[nodiscard]] std::expected<void, FileError> finish();
    // The export was stopped: a flush still running goes on by itself, and nothing waits for it.
    void abandon_flush() { m_flush.reset(); }

private:
    [[nodiscard]] std::expected<void, FileError> copy_buffered(std::size_t length, std::size_t fill);
    // Copies what the kernel will of the next length bytes; returns how many are left for the buffer.
    [[nodiscard]] std::expected<std::size_t, FileError> copy_in_kernel(std::size_t length);
    // Moves the in_pipe bytes that the pipe holds to the output.
    [[nodiscard]] std::expected<void, FileError> send_from_pipe(std::size_t in_pipe);
    // Writes the in_pipe bytes that the pipe holds through the buffer, then closes the pipe.
    [[nodiscard]] std::expected<void, FileError> write_from_pipe(std::size_t in_pipe);
    // false when no pipe can be had.
    bool open_pipe();
    [[nodiscard]] std::expected<void, FileError> read_exact(unsigned char* at, std::size_t length);
    unsigned char* buffer();
    [[nodiscard]] std::expected<void, FileError> count_written(std::size_t length);
    [[nodiscard]] std::expected<void, FileError> follow_disk();
    // After a window was started: goes on at once, after a while, or once the disk has finished older
    // windows, as the disk's pace and the windows in flight say.
    [[nodiscard]] std::expected<void, FileError> keep_pace();
    // Takes in the windows that the disk has finished, without waiting.
    [[nodiscard]] std::expected<void, FileError> note_finished_windows();
    // Waits until the oldest window in flight is on the disk, notes when, and starts a flush of the disk's cache
    // after every flush_windows windows.
    [[nodiscard]] std::expected<bool, FileError> wait_for_oldest_window();
    struct Pace {
        std::chrono::steady_clock::duration per_window; // the disk's time for one window
        off_t full_speed;                               // windows in flight below which the copy goes on at once
        off_t kept;                                     // about in_flight_time of the disk's writing
        off_t most;                                     // windows in flight above which the writer waits
    };
    Pace disk_pace(std::chrono::steady_clock::time_point now) const;
    std::chrono::steady_clock::duration per_window_over(std::chrono::steady_clock::time_point now,
                                                        std::chrono::steady_clock::duration span) const;
    // false when the output takes no write-back requests (a pipe, a character device), so none is sent again.
    [[nodiscard]] std::expected<bool, FileError> request_writeback(off_t from, unsigned int flags);
    [[nodiscard]] std::expected<void, FileError> start_flush();

    // After a call that a signal interrupted: the cancellation when the sink is stopping, else nothing.
    [[nodiscard]] std::expected<void, FileError> after_interruption() const;
    std::expected<bool, FileError> written(std::size_t n) override;
    std::expected<bool, FileError> interrupted() override;

    struct Flush; // a flush of the disk's cache on its own thread

    FileIo& m_io;
    FileIo& m_flush_io;
    ProgressSink& m_sink;
    bool m_kernel_method;
    int m_out_fd;
    const std::string& m_out_path;
    int m_in_fd = -1;
    const std::string* m_in_path = nullptr;
    bool m_kernel_copy = false; // for the current input
    UniqueFd m_pipe_read_end;   // the pipe between an input and the output, opened at the first run
    UniqueFd m_pipe_write_end;
    std::unique_ptr<unsigned char[]> m_buffer;
    off_t m_written = 0;        // bytes written to the output so far, from its start
    off_t m_windows_begun = 0;  // complete windows whose write-back was started
    off_t m_windows_waited = 0; // windows waited for, from the first
    int m_windows_allowed = first_windows_in_flight;
    std::chrono::steady_clock::time_point m_first_begun{};         // when the first window was started
    std::deque<std::chrono::steady_clock::time_point> m_wait_ends; // of the windows waited for over steady_pace_time
    std::chrono::steady_clock::time_point m_last_window{};         // when the copy last went on past a window
    std::chrono::steady_clock::time_point m_next_window{};         // then, and the pace as it was then
    bool m_writeback = true;        // false once the output turned out to take no write-back requests
    bool m_disk_seen = true;        // false once the system cannot tell which windows are finished
    std::shared_ptr<Flush> m_flush; // the running flush of the disk's cache, or none
};

} // namespace quorbel
