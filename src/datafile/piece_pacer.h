// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_io.h"

#include <chrono>
#include <cstddef>

namespace quorbel {

// Sizes the pieces of a long read by what the disk delivers, so that each takes about piece_time: a read from a
// card cannot be interrupted, so a stop is heard and the progress moves only between two pieces, however slowly
// the card reads; a fast disk gets pieces of up to largest, which keeps the calls few. The first piece is the
// smallest, since nothing is known of the disk yet; a piece grows at most twofold over the one before, so one
// quick piece (already in memory) does not make the next one long, and shrinks at once when the disk is slower.
class PiecePacer {
public:
    static constexpr std::chrono::milliseconds piece_time{50};
    static constexpr std::size_t smallest = std::size_t{16} << 10;
    // Pieces are whole pages, so that each read and each request to read ahead covers pages of its own.
    static constexpr std::size_t granule = 4096;

    // largest is a multiple of granule, at least smallest. The clock is io's, from now on.
    PiecePacer(FileIo& io, std::size_t largest);

    // The bytes of the next piece.
    [[nodiscard]] std::size_t next() const { return m_next; }
    // Whether the last piece was one of the largest and came so fast that more than fast_pieces of them would
    // have come in piece_time: there, what the system reads ahead on its own (a few MiB) holds a stop no longer
    // than a piece does, and keeps a fast disk busier than a read of one piece ahead can. A small piece that came
    // at once tells nothing: a card's throttle lets a first few KiB through without waiting.
    [[nodiscard]] bool fast() const { return m_fast; }
    static constexpr std::size_t fast_pieces = 4;
    // A piece of bytes has come: the time since the one before (or since the pacer was made) sizes the next.
    void delivered(std::size_t bytes);

private:
    FileIo& m_io;
    std::size_t m_largest;
    std::size_t m_next = smallest;
    bool m_fast = false;
    std::chrono::steady_clock::time_point m_last;
};

} // namespace quorbel
