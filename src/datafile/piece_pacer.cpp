// SPDX-License-Identifier: MIT
#include "datafile/piece_pacer.h"

#include <algorithm>

namespace quorbel {

PiecePacer::PiecePacer(FileIo& io, std::size_t largest)
    : m_io(io)
    , m_largest(largest)
    , m_last(io.now()) {}

void PiecePacer::delivered(std::size_t bytes) {
    const auto now = m_io.now();
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_last).count();
    m_last = now;
    const std::size_t most = std::min(m_largest, std::max(smallest, 2 * bytes));
    std::size_t fits = most;
    m_fast = bytes >= m_largest;
    if (took > 0) {
        const long double in_time = static_cast<long double>(bytes) *
                                    std::chrono::duration_cast<std::chrono::nanoseconds>(piece_time).count() /
                                    static_cast<long double>(took);
        if (in_time < static_cast<long double>(most))
            fits = static_cast<std::size_t>(in_time);
        m_fast = m_fast && in_time > static_cast<long double>(fast_pieces * m_largest);
    }
    m_next = std::max(smallest, fits / granule * granule);
}

} // namespace quorbel
