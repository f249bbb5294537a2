// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file_writer.h"
#include "datafile/format.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <sys/types.h>

namespace quorbel {

// The most bytes moved between two progress reports: one step of sectors. The copy buffer has this size,
// so one run costs one read and one write, and memory does not grow with the inputs.
inline constexpr std::size_t run_bytes = std::size_t{progress_step} * sector_size;
// The output goes to the disk in windows of this size. As soon as a window is complete the disk is asked to
// start on it, and the writer keeps to the disk's pace: the disk always has work queued, the progress follows
// what reached the disk, a stop waits for little, and the final fsync finds little left.
inline constexpr std::size_t writeback_bytes = run_bytes;
// How many windows may be in flight: at first (none beside the one just started: until the first is finished,
// the disk's pace is not known), and at most. Between the two the writer keeps about
// in_flight_time of the disk's writing in flight, at the disk's pace: the windows it finished over the last
// steady_pace_time (or since the first window was started, when that is sooner). A card of 5 MiB/s gets one
// window, 20 MiB/s four, a disk that keeps up all of them, one more per window finished. A virtual machine's disk
// took about 10 % longer with 8 MiB in flight than with 24.
inline constexpr int first_windows_in_flight = 0;
inline constexpr int most_windows_in_flight = 48;
inline constexpr std::chrono::milliseconds in_flight_time{100};
inline constexpr std::chrono::milliseconds steady_pace_time{1600};
// Where the system tells without waiting which windows the disk has finished, the writer does not wait for each
// window in turn: a slow disk (or the kernel's throttle) may finish windows only in clumps a tenth of a second
// apart, and the copy and its progress would stand still between them. It copies on at once while less than
// full_speed_time of the disk's writing is in flight (at the pace over the last recent_pace_time), then one
// window per window's time of the disk (a fifth sooner below in_flight_time, a quarter later above it and above
// the most windows the disk told finished at once), and waits for the oldest window once the next would put more
// than stop_wait_time in flight. While it keeps to the pace, and while it waits, it looks at the disk every
// look_time: it never waits in the kernel, where no signal ends the wait.
inline constexpr std::chrono::milliseconds full_speed_time{50};
inline constexpr std::chrono::milliseconds recent_pace_time{400};
inline constexpr std::chrono::milliseconds look_time{5};
// A stopped export ends only once the disk has written every window in flight: the system lets the discarded
// output go only then. So, at the disk's pace, never more than this much of its writing (and a tenth, the error of
// the pace's measure) is in flight with the next window started, on any disk: a card on which two windows take
// longer (slower than about 2.2 MiB/s) gets one at a time.
inline constexpr std::chrono::milliseconds stop_wait_time{400};
// Where the system tells which windows are finished, a window in flight for longer than this is waited for in the
// kernel after all: the system may leave a window to its own flush, or fail to write it (a full card) without
// saying so until someone waits for it.
inline constexpr std::chrono::milliseconds overdue_time{2000};
// Where the system tells finished windows, the disk gets one window at a time until it has finished the first, so
// that a stop in the first second waits for one window, not for all that a fast disk would take; meanwhile the
// copier looks at the disk every first_look_time, so a fast disk is not kept waiting. A card (or its throttle) may
// take the first window sooner than the next, into a cache or a slice of time it had in hand: until the second is
// finished, what a stop may wait for counts the first window twice over.
inline constexpr std::chrono::milliseconds first_look_time{1};
// The most written output that waits for the disk at any time: the window being filled, those in flight,
// and the one write or copy that may cross a window's end.
inline constexpr std::size_t most_waiting_bytes = (1 + most_windows_in_flight) * writeback_bytes + run_bytes;
// A disk may hold written data in a cache of its own (a virtual machine's disk can hold gigabytes) until it
// is told to flush it. So every this many windows waited for, the writer starts a flush (fdatasync) on a
// thread beside the copy, after the flush before it has ended, and the final fsync finds the cache drained.
// A stopped export does not wait for a running flush.
inline constexpr int flush_windows = 128;

// When the writer hands the disk the next window of output, as a policy apart from the system calls: it is told
// when each window's write-back was started and when the disk finished the oldest window in flight, and reads
// the time from what it is told; it answers what the copier does next. Windows finish in the order they were
// started. It never looks at the clock or the disk itself, so a test drives it through any disk it scripts.
class WritebackPacer {
public:
    using Clock = std::chrono::steady_clock;

    enum class Step {
        copy_on,         // go on copying
        sleep_until,     // sleep until the time given (or a signal), then look at the disk and ask again
        wait_for_oldest, // wait until the oldest window in flight is on the disk, then ask again
    };
    struct Answer {
        Step step = Step::copy_on;
        Clock::time_point until{}; // with sleep_until
        bool operator==(const Answer&) const = default;
    };

    // The write-back of the next window was started at now.
    void window_started(Clock::time_point now);
    // The oldest window in flight was on the disk at now. True when the disk's cache is now to be flushed: after
    // the flush_windows-th window finished, and every flush_windows windows from there.
    [[nodiscard]] bool window_finished(Clock::time_point now);
    // The system cannot tell which windows are finished: from now on the copier only waits for the oldest.
    void disk_unseen() { m_disk_seen = false; }
    [[nodiscard]] bool disk_seen() const { return m_disk_seen; }

    // After a window was started and the windows the disk has finished were told: what the copier does now.
    [[nodiscard]] Answer next(Clock::time_point now);

    // Windows started and finished, from the first.
    [[nodiscard]] off_t started() const { return m_started; }
    [[nodiscard]] off_t finished() const { return m_finished; }
    [[nodiscard]] off_t in_flight() const { return m_started - m_finished; }

private:
    struct Pace {
        Clock::duration per_window; // the disk's time for one window
        off_t full_speed;           // windows in flight below which the copy goes on at once
        off_t kept;                 // about in_flight_time of the disk's writing
        off_t most;                 // windows in flight above which the copier waits
        off_t clump;                // the most windows the disk told finished at once
    };
    Pace disk_pace(Clock::time_point now) const;
    off_t most_told_at_once() const;
    Clock::duration steady_per_window(Clock::time_point now, off_t clump) const;
    Clock::duration per_window_over(Clock::time_point now, Clock::duration span) const;
    Clock::duration per_window_finished() const;

    off_t m_started = 0;
    off_t m_finished = 0;
    int m_windows_allowed = first_windows_in_flight;
    Clock::time_point m_first_started{};         // when the first window was started
    std::deque<Clock::time_point> m_flying;      // when each window in flight was started
    std::deque<Clock::time_point> m_finish_ends; // when each window finished, over steady_pace_time
    Clock::time_point m_last_window{};           // when the copy last went on past a window
    Clock::time_point m_next_window{};           // then, and the pace as it was then
    bool m_disk_seen = true;
};

} // namespace quorbel
