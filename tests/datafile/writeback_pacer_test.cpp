// SPDX-License-Identifier: MIT
// The write-back pacing as a policy of its own, driven through scripted disks on a clock of the test's: the copy
// fills a window in a given time, the disk writes the windows one after another and tells them finished at the
// times its script says, and the test carries out the pacer's answers as the copier does.

#include "datafile/writeback_pacer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::test {
namespace {

using Clock = WritebackPacer::Clock;
using Step = WritebackPacer::Step;
using std::chrono::milliseconds;

// A disk that writes the windows in the order they were started, each in per_window from when it was started or
// from when the one before was finished, and that stands still once for stall_time from stall_at on. Where
// clump is set it tells a window finished only at the next multiple of clump from the clock's origin, as the
// kernel's throttle lets writes through a slice at a time; and as the throttle, it counts up to one clump of the
// time it stood idle towards the next window (so the first window, too, goes through one clump sooner). Unseen,
// the system cannot tell which windows are finished: the copier only learns it by waiting.
struct ScriptedDisk {
    Clock::duration per_window{};
    Clock::duration clump{};
    Clock::duration stall_at{};
    Clock::duration stall_time{};
    bool seen = true;
};

// What one run of the pacer over a scripted disk did, on the disk's clock from its origin.
struct PacedRun {
    std::vector<Clock::time_point> started;  // when each window was started
    std::vector<Clock::time_point> finished; // when the disk told each window finished
    std::vector<Clock::time_point> written;  // when the disk had really written it
    std::vector<Clock::time_point> went_on;  // when the copy went on past each window (a progress report)
    std::vector<off_t> in_flight_going_on;   // windows in flight then
    std::vector<off_t> in_flight_after_wait; // windows in flight after each wait for the oldest
    off_t most_in_flight = 0;
    // The longest a stop would wait for the disk to write what is in flight, from the first window on.
    Clock::duration most_stop_wait{};
    int sleeps = 0;
    int waits = 0; // answers to wait for the oldest window
    int flushes = 0;
};

// The copier's part, as RunCopier plays it: after each window is started, tell the pacer of the windows the disk
// has finished, then sleep, wait or go on as it answers.
class PacedDisk {
public:
    PacedDisk(ScriptedDisk disk, Clock::time_point origin)
        : m_disk(disk)
        , m_origin(origin)
        , m_now(origin) {}

    PacedRun run(int windows, Clock::duration fill_time) {
        if (!m_disk.seen)
            m_pacer.disk_unseen();
        for (int i = 0; i < windows; ++i) {
            m_now += fill_time;
            start_window();
            for (;;) {
                if (m_pacer.disk_seen())
                    while (m_pacer.in_flight() > 0 && told(m_pacer.finished()) <= m_now)
                        finish_oldest();
                const WritebackPacer::Answer answer = m_pacer.next(m_now);
                if (answer.step == Step::copy_on)
                    break;
                if (answer.step == Step::sleep_until) {
                    EXPECT_GT(answer.until, m_now) << "a sleep that ends at once";
                    m_now = std::max(m_now, answer.until);
                    ++m_run.sleeps;
                } else {
                    ++m_run.waits;
                    m_now = std::max(m_now, m_disk.seen ? told(m_pacer.finished())
                                                        : m_run.written[static_cast<std::size_t>(m_pacer.finished())]);
                    finish_oldest();
                    m_run.in_flight_after_wait.push_back(m_pacer.in_flight());
                }
            }
            m_run.went_on.push_back(m_now);
            m_run.in_flight_going_on.push_back(m_pacer.in_flight());
        }
        return m_run;
    }

private:
    void start_window() {
        m_pacer.window_started(m_now);
        const Clock::time_point from = std::max(m_now - m_disk.clump, m_disk_free.value_or(m_now - m_disk.clump));
        Clock::time_point done = from + m_disk.per_window;
        const Clock::time_point stall = m_origin + m_disk.stall_at;
        if (m_disk.stall_time.count() > 0 && done > stall && from < stall + m_disk.stall_time)
            done += m_disk.stall_time;
        m_disk_free = done;
        m_run.written.push_back(done);
        m_run.most_stop_wait = std::max(m_run.most_stop_wait, done - m_now);
        if (m_disk.clump.count() > 0) {
            const auto since = done.time_since_epoch();
            done = Clock::time_point((since + m_disk.clump - Clock::duration(1)) / m_disk.clump * m_disk.clump);
        }
        m_run.started.push_back(m_now);
        m_run.finished.push_back(done);
        m_run.most_in_flight = std::max(m_run.most_in_flight, m_pacer.in_flight());
    }

    Clock::time_point told(off_t window) const { return m_run.finished[static_cast<std::size_t>(window)]; }

    void finish_oldest() {
        if (m_pacer.window_finished(m_now))
            ++m_run.flushes;
    }

    ScriptedDisk m_disk;
    Clock::time_point m_origin;
    Clock::time_point m_now;
    std::optional<Clock::time_point> m_disk_free;
    WritebackPacer m_pacer;
    PacedRun m_run;
};

constexpr Clock::duration fill_time = std::chrono::microseconds(500); // the copy of one window into the cache

PacedRun pace(ScriptedDisk disk, int windows, Clock::time_point origin = {}) {
    return PacedDisk(disk, origin).run(windows, fill_time);
}

Clock::duration longest_gap(const std::vector<Clock::time_point>& times) {
    Clock::duration most{};
    for (std::size_t i = 1; i < times.size(); ++i)
        most = std::max(most, times[i] - times[i - 1]);
    return most;
}

// Where the copier can only wait, it keeps about in_flight_time of the disk's writing in flight, rounded up to
// whole windows: at least one, at most most_windows_in_flight, and with the next window started no more than
// stop_wait_time: a card on which two windows take longer gets each window waited for before the copy goes on.
struct WaitedCase {
    int ms_per_window;
    off_t in_flight;
};

class PacerWaitingForEachWindow : public ::testing::TestWithParam<WaitedCase> {};

TEST_P(PacerWaitingForEachWindow, KeepsAboutInFlightTimeOfTheDisksWriting) {
    const WaitedCase c = GetParam();
    const PacedRun run = pace({.per_window = milliseconds(c.ms_per_window), .seen = false}, 3 * most_windows_in_flight);
    ASSERT_GT(run.in_flight_after_wait.size(), 10U);
    const auto steady = std::vector<off_t>(run.in_flight_after_wait.end() - 10, run.in_flight_after_wait.end());
    EXPECT_EQ(*std::max_element(steady.begin(), steady.end()), c.in_flight);
    EXPECT_EQ(run.sleeps, 0); // it cannot look at the disk, so it has nothing to sleep for
    EXPECT_LE(run.most_in_flight, most_windows_in_flight + 1);
}

INSTANTIATE_TEST_SUITE_P(Paces, PacerWaitingForEachWindow,
                         ::testing::Values(WaitedCase{1, most_windows_in_flight}, WaitedCase{20, 5},
                                           WaitedCase{30, 4}, // a pace that does not divide in_flight_time
                                           WaitedCase{50, 2}, WaitedCase{100, 1},
                                           // disks on which two windows hold more than a stop may wait for
                                           WaitedCase{250, 0}, WaitedCase{1000, 0}),
                         [](const ::testing::TestParamInfo<WaitedCase>& c) {
                             return std::to_string(c.param.ms_per_window) + "_ms_per_window";
                         });

// Where the copier can look at the disk, it keeps to the disk's pace: the copy and its progress move on about
// every window's time even where the disk tells finished windows only in clumps, the disk is never left without
// work, and never more than stop_wait_time of its writing is in flight.
struct KeptCase {
    const char* name;
    ScriptedDisk disk;
    int most_gap_ms; // the longest the progress may stand still
};

class PacerKeepingThePace : public ::testing::TestWithParam<KeptCase> {};

TEST_P(PacerKeepingThePace, ProgressMovesWhileTheDiskKeepsWorking) {
    const KeptCase c = GetParam();
    const PacedRun run = pace(c.disk, flush_windows + 2 * most_windows_in_flight);
    EXPECT_LE(longest_gap(run.went_on), milliseconds(c.most_gap_ms));
    const auto windows = static_cast<long>(run.started.size());
    EXPECT_LE(run.finished.back() - run.started.front(), windows * c.disk.per_window + c.disk.clump + fill_time);
    for (std::size_t i = 0; i < run.went_on.size(); ++i) {
        const auto finished = std::count_if(run.finished.begin(), run.finished.end(),
                                            [&](Clock::time_point at) { return at <= run.went_on[i]; });
        const auto ahead = (static_cast<long>(i) + 1 - finished) * c.disk.per_window;
        EXPECT_LE(ahead, stop_wait_time + c.disk.per_window) << "window " << i;
    }
    EXPECT_LE(run.most_in_flight, most_windows_in_flight);
    EXPECT_EQ(run.flushes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, PacerKeepingThePace,
    ::testing::Values(
        KeptCase{"card_20_MiB_s_in_clumps", {.per_window = milliseconds(25), .clump = milliseconds(100)}, 75},
        KeptCase{"card_20_MiB_s", {.per_window = milliseconds(25)}, 75},
        KeptCase{"card_5_MiB_s_in_clumps", {.per_window = milliseconds(100), .clump = milliseconds(100)}, 130},
        KeptCase{"card_5_MiB_s", {.per_window = milliseconds(100)}, 130},
        // As a throttle of 5 MiB/s tells them: two windows at a time, the first of them at once. The steps keep a
        // window's time apart; they went a quarter later and three quarters sooner in turn when the copy kept
        // below one window in flight, and a card that took its first window at once made the pace seem faster.
        KeptCase{"card_5_MiB_s_in_clumps_of_two", {.per_window = milliseconds(100), .clump = milliseconds(200)}, 105}),
    [](const ::testing::TestParamInfo<KeptCase>& c) { return std::string(c.param.name); });

// A stop ends only once the disk has written what is in flight. On any disk, from the first window on, no more of
// its writing is in flight than stop_wait_time (and the tenth by which its pace's measure may be off), or one window
// on a card so slow that two take longer; where the system tells which windows are finished, the copier never waits
// for a window in the kernel, which no signal can end: it looks at the disk again after a while.
struct StopCase {
    const char* name;
    ScriptedDisk disk;
};

class PacerStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(PacerStop, NeverMoreInFlightThanAStopMayWaitFor) {
    const StopCase c = GetParam();
    const PacedRun run = pace(c.disk, 3 * most_windows_in_flight);
    EXPECT_LE(run.most_stop_wait, std::max<Clock::duration>(stop_wait_time * 10 / 9, c.disk.per_window));
    if (c.disk.seen) {
        EXPECT_EQ(run.waits, 0);
    }
    // The disk still writes the windows in its own time; where it gets one at a time, it waits between two for the
    // copy of one and for the copier to look (and, where the disk tells late, for the telling).
    const bool one_at_a_time = 2 * c.disk.per_window > stop_wait_time * 10 / 9;
    const Clock::duration between = one_at_a_time ? fill_time + look_time + c.disk.clump : Clock::duration{};
    EXPECT_LE(run.written.back() - run.started.front(),
              static_cast<long>(run.started.size()) * (c.disk.per_window + fill_time + between) + c.disk.clump);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, PacerStop,
    ::testing::Values(StopCase{"card_2_MiB_s", {.per_window = milliseconds(250)}},
                      StopCase{"card_3_MiB_s_in_clumps", {.per_window = milliseconds(170), .clump = milliseconds(100)}},
                      // two windows of it take just over stop_wait_time, and within its tenth
                      StopCase{"card_2_3_MiB_s", {.per_window = milliseconds(217)}},
                      StopCase{"card_2_2_MiB_s", {.per_window = milliseconds(225)}},
                      StopCase{"card_2_MiB_s_in_clumps", {.per_window = milliseconds(250), .clump = milliseconds(100)}},
                      StopCase{"card_2_MiB_s_unseen", {.per_window = milliseconds(250), .seen = false}},
                      StopCase{"card_5_MiB_s_in_clumps", {.per_window = milliseconds(100), .clump = milliseconds(100)}},
                      StopCase{"card_5_MiB_s_unseen", {.per_window = milliseconds(100), .seen = false}},
                      StopCase{"card_20_MiB_s_in_clumps", {.per_window = milliseconds(25), .clump = milliseconds(100)}},
                      StopCase{"card_20_MiB_s_unseen", {.per_window = milliseconds(25), .seen = false}}),
    [](const ::testing::TestParamInfo<StopCase>& c) { return std::string(c.param.name); });

// A window that the disk does not tell finished (the system left it to its own flush, or cannot write it and says
// so only to a wait) is waited for in the kernel once it is overdue.
TEST(PacerStop, OverdueWindowIsWaitedFor) {
    WritebackPacer pacer;
    Clock::time_point now{};
    pacer.window_started(now);
    ASSERT_EQ(pacer.next(now).step, Step::sleep_until);
    now += overdue_time;
    EXPECT_EQ(pacer.next(now).step, Step::sleep_until);
    now += look_time;
    EXPECT_EQ(pacer.next(now), (WritebackPacer::Answer{Step::wait_for_oldest}));
}

// A disk that keeps up with the copy never makes it sleep or wait.
TEST(PacerKeepingThePace, DiskThatKeepsUpNeverHoldsTheCopy) {
    const PacedRun run = pace({}, flush_windows + 2 * most_windows_in_flight);
    EXPECT_EQ(run.sleeps, 0);
    EXPECT_TRUE(run.in_flight_after_wait.empty());
    EXPECT_EQ(run.went_on.back() - run.went_on.front(), static_cast<long>(run.went_on.size() - 1) * fill_time);
}

// On a disk of steady pace the windows in flight settle near the kept level, about in_flight_time of its writing:
// the copy goes a little sooner than the disk's pace below it and a little later above.
TEST(PacerKeepingThePace, WindowsInFlightSettleNearTheKeptLevel) {
    const milliseconds per_window(20);
    const PacedRun run = pace({.per_window = per_window}, flush_windows + 2 * most_windows_in_flight);
    const off_t kept = in_flight_time / per_window;
    const std::vector<off_t> steady(run.in_flight_going_on.end() - 60, run.in_flight_going_on.end());
    EXPECT_GE(*std::min_element(steady.begin(), steady.end()), kept - 1);
    EXPECT_LE(*std::max_element(steady.begin(), steady.end()), kept + 1);
}

// A disk that stands still once (while it flushes a cache of its own) does not hold the copy before most are in
// flight: each window waits for the pace as it was when the one before went, or as it is now when that is faster,
// never for the slower of the two. Here the disk's pace, taken over a span that holds ever fewer finished windows
// while it stands still, allows 6 windows during the stall; waiting for the slower pace would start 3.
TEST(PacerKeepingThePace, DiskThatStallsOnceDoesNotHoldTheCopyEarly) {
    const ScriptedDisk disk{.per_window = milliseconds(50),
                            .clump = milliseconds(100),
                            .stall_at = milliseconds(500),
                            .stall_time = milliseconds(400)};
    const PacedRun run = pace(disk, 2 * most_windows_in_flight + 20);
    const Clock::time_point stall = Clock::time_point{} + disk.stall_at;
    const auto during = std::count_if(run.went_on.begin(), run.went_on.end(), [&](Clock::time_point at) {
        return at >= stall && at < stall + disk.stall_time;
    });
    EXPECT_GE(during, 5);
    EXPECT_LE(run.most_in_flight, most_windows_in_flight);
}

// The pace does not depend on where the clock started: a real steady clock starts at the machine's boot, a test's
// at its epoch. Every window goes at the same time after the first as on a clock that starts at zero.
TEST(PacerKeepingThePace, PaceDoesNotDependOnTheClocksOrigin) {
    const ScriptedDisk disk{.per_window = milliseconds(25), .clump = milliseconds(100)};
    const Clock::time_point boot = Clock::time_point{} + std::chrono::hours(72);
    const PacedRun at_zero = pace(disk, 4 * most_windows_in_flight);
    const PacedRun at_boot = pace(disk, 4 * most_windows_in_flight, boot);
    ASSERT_EQ(at_zero.started.size(), at_boot.started.size());
    for (std::size_t i = 0; i < at_zero.started.size(); ++i)
        ASSERT_EQ(at_zero.started[i] - Clock::time_point{}, at_boot.started[i] - boot) << "window " << i;
}

// The disk's cache is flushed after every flush_windows windows finished.
TEST(PacerFlush, AfterEveryFlushWindowsFinished) {
    WritebackPacer pacer;
    Clock::time_point now{};
    std::vector<off_t> flushed_after;
    for (int i = 0; i < 3 * flush_windows; ++i) {
        pacer.window_started(now);
        now += milliseconds(1);
        if (pacer.window_finished(now))
            flushed_after.push_back(pacer.finished());
    }
    EXPECT_EQ(flushed_after, (std::vector<off_t>{flush_windows, 2 * flush_windows, 3 * flush_windows}));
}

} // namespace
} // namespace quorbel::test
