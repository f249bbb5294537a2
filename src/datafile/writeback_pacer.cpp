// SPDX-License-Identifier: MIT
#include "datafile/writeback_pacer.h"

#include <algorithm>
#include <iterator>

namespace quorbel {

namespace {

using Clock = WritebackPacer::Clock;

// How many windows the disk writes in time, at per_window each, rounded up; all of them for a disk that takes
// no measurable time.
off_t windows_in(Clock::duration time, Clock::duration per_window) {
    if (per_window.count() <= 0)
        return most_windows_in_flight;
    return (time + per_window - Clock::duration(1)) / per_window;
}

// How many windows may be in flight before the next is started, so that no more than time of the disk's writing
// is in flight with it, at per_window each; all of them for a disk that takes no measurable time.
off_t windows_before_next(Clock::duration time, Clock::duration per_window) {
    if (per_window.count() <= 0)
        return most_windows_in_flight;
    return std::clamp<off_t>(time / per_window - 1, 0, most_windows_in_flight);
}

} // namespace

void WritebackPacer::window_started(Clock::time_point now) {
    if (m_started == 0)
        m_first_started = now;
    ++m_started;
    m_flying.push_back(now);
}

bool WritebackPacer::window_finished(Clock::time_point now) {
    ++m_finished;
    if (!m_flying.empty())
        m_flying.pop_front();
    m_finish_ends.push_back(now);
    while (now - m_finish_ends.front() >= steady_pace_time)
        m_finish_ends.pop_front();
    // One more window in flight per window finished at most: a wait that finds several windows done at once
    // (after a flush of the disk's cache has waited for them) says little of the disk's pace yet.
    const off_t kept = windows_in(in_flight_time, disk_pace(now).per_window);
    m_windows_allowed =
        static_cast<int>(std::clamp<off_t>(kept, 1, std::min(m_windows_allowed + 1, most_windows_in_flight)));
    return m_finished % flush_windows == 0;
}

WritebackPacer::Answer WritebackPacer::next(Clock::time_point now) {
    const Pace pace = disk_pace(now);
    const off_t flying = in_flight();
    // Between the kept level and a clump of what the disk tells finished at once (short of the most), the copy
    // keeps to the disk's pace exactly: a disk that tells windows finished in pairs has two in flight and then none
    // in its own rhythm, and the copy's steps stay a window's time apart.
    const off_t band_top = std::max(pace.kept, std::min(pace.clump, pace.most - 1));
    const auto interval = flying < pace.kept  ? pace.per_window * 4 / 5
                          : flying > band_top ? pace.per_window * 5 / 4
                                              : pace.per_window;
    // The next window waits for the pace as it was when the last one went, or as it is now when faster: a
    // disk that stands still for a moment does not hold the copy before most are in flight.
    const auto next_window = std::min(m_next_window, m_last_window + interval);
    if (flying <= pace.full_speed || (flying <= pace.most && now >= next_window)) {
        m_last_window = now;
        m_next_window = now + interval;
        return {Step::copy_on};
    }
    // Where the copier can look at the disk, it looks again instead of waiting in the kernel, unless the oldest
    // window is overdue.
    const auto look = m_finished == 0 ? Clock::duration(first_look_time) : look_time;
    if (flying > pace.most) {
        const bool overdue = !m_flying.empty() && now - m_flying.front() > overdue_time;
        return m_disk_seen && !overdue ? Answer{Step::sleep_until, now + look} : Answer{Step::wait_for_oldest};
    }
    return {Step::sleep_until, std::min(next_window, now + look)};
}

// The disk's time for one window, over a span of time: the time since the first window was started, or span
// when shorter, over the windows the disk finished in that time; a disk that finished none seems to take all of
// it. A disk may take its first windows into a cache at once: where the copy keeps to the pace, which the first
// windows must not make seem faster than it is, the time is never less than in_flight_time.
Clock::duration WritebackPacer::per_window_over(Clock::time_point now, Clock::duration span) const {
    span = std::min(span,
                    std::max<Clock::duration>(now - m_first_started, m_disk_seen ? in_flight_time : Clock::duration{}));
    const auto since = span.count() <= 0 ? m_finish_ends.begin()
                                         : std::upper_bound(m_finish_ends.begin(), m_finish_ends.end(), now - span);
    const auto finished = std::distance(since, m_finish_ends.end());
    // A span that holds the first finish starts there, and the first window does not count: a card (or its
    // throttle) may take it at once, into a cache or a slice of time it had in hand, and the pace would seem faster
    // than the card's for as long as the span holds it.
    if (finished >= 2 && finished == m_finished)
        return std::max<Clock::duration>(now - m_finish_ends.front(),
                                         span - (m_finish_ends.front() - m_first_started)) /
               (finished - 1);
    return span / std::max<std::ptrdiff_t>(finished, 1);
}

// The disk's time for one window as the finished windows tell it, up to the newest: what a stop waits for per
// window in flight. It is the time between the oldest finish of the last steady_pace_time and the newest, over the
// windows finished since, so that neither a clump of windows told finished at once nor the first windows that a
// card takes into a cache at once make the disk seem faster than it is. While all were told at once, it is the
// time since the first window was started (where the system tells finished windows, never less than
// in_flight_time), over them.
Clock::duration WritebackPacer::per_window_finished() const {
    if (m_finish_ends.empty())
        return {};
    const Clock::time_point oldest = m_finish_ends.front();
    const auto since = std::upper_bound(m_finish_ends.begin(), m_finish_ends.end(), oldest + look_time);
    const auto later = static_cast<Clock::rep>(std::distance(since, m_finish_ends.end()));
    if (later == 0) {
        const auto size = static_cast<Clock::rep>(m_finish_ends.size());
        const Clock::duration least = m_disk_seen ? Clock::duration(in_flight_time) : Clock::duration{};
        return std::max<Clock::duration>(m_finish_ends.back() - m_first_started, least) / size;
    }
    return (m_finish_ends.back() - oldest) / later;
}

// The most windows the disk told finished at one time (within look_time of each other) over the last
// steady_pace_time.
off_t WritebackPacer::most_told_at_once() const {
    off_t most = 0;
    auto from = m_finish_ends.begin();
    for (auto at = m_finish_ends.begin(); at != m_finish_ends.end(); ++at) {
        while (*at - *from > look_time)
            ++from;
        most = std::max<off_t>(most, std::distance(from, at) + 1);
    }
    return most;
}

// The disk's time for one window while it keeps its pace, as per_window_finished tells it from its finishes, so
// that the edge of the span, which holds one clump more or less, does not make the pace seem faster by a clump; but
// from the oldest finish to now over those windows and one more clump when that is longer: a disk that stands still
// for longer than it takes to tell the next clump seems slower at once.
Clock::duration WritebackPacer::steady_per_window(Clock::time_point now, off_t clump) const {
    const Clock::time_point oldest = m_finish_ends.front();
    const auto since = std::upper_bound(m_finish_ends.begin(), m_finish_ends.end(), oldest + look_time);
    const auto later = static_cast<Clock::rep>(std::distance(since, m_finish_ends.end()));
    return std::max(per_window_finished(), (now - oldest) / (later + std::max<Clock::rep>(clump, 1)));
}

WritebackPacer::Pace WritebackPacer::disk_pace(Clock::time_point now) const {
    // Where the system cannot tell which windows are finished, the copier waits for the oldest as soon as more
    // than kept are in flight. The copy keeps to the pace over the longer span, so that the disk standing still
    // for a moment (while it flushes its cache) neither slows the copy nor holds it at once.
    Pace pace{per_window_over(now, steady_pace_time), m_windows_allowed, m_windows_allowed, m_windows_allowed,
              most_told_at_once()};
    Clock::duration most_per_window = per_window_finished();
    if (m_disk_seen) {
        // Until the disk has finished a window it gets one at a time; until it has finished two, the first is taken
        // to have taken twice as long as it did.
        if (m_finished == 0)
            return {pace.per_window, 0, 0, 0, 0};
        if (m_finished == 1)
            most_per_window = std::max<Clock::duration>(most_per_window, 2 * (m_finish_ends.back() - m_first_started));
        pace.full_speed =
            std::clamp<off_t>(windows_in(full_speed_time, per_window_over(now, recent_pace_time)), 1, pace.kept);
        // Where the copy keeps to the pace, the pace comes from the finishes themselves.
        if (m_finished >= 2)
            pace.per_window = steady_per_window(now, pace.clump);
        pace.most = most_windows_in_flight;
    }
    // With the next window started, no more than stop_wait_time of the disk's writing may be in flight: a card on
    // which two windows take longer gets one at a time, the next once the system tells the one before written. The
    // pace over steady_pace_time may be off by a clump of the disk's telling, about a tenth: a pace within a tenth
    // of a whole share of stop_wait_time counts as that share, so that the most does not drop by one every other
    // moment (which held the copy until the disk told the next clump).
    pace.most = std::min(pace.most, windows_before_next(stop_wait_time, most_per_window * 9 / 10));
    pace.kept = std::min(pace.kept, pace.most);
    pace.full_speed = std::min(pace.full_speed, pace.kept);
    return pace;
}

} // namespace quorbel
