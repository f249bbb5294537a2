// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace bench {

struct SlowCardReads {
    std::string program;                  // the quorbel-data-file to run
    std::vector<unsigned> kib_per_second; // the card's read rates, one set of runs each
    int stops = 10;                       // stops at random moments per rate and contender
    unsigned seed = 0;                    // of the moments; 0 picks one
};

// Reads a data file on a card that reads slowly (ReadThrottledCard) and stops each reader at random moments:
// `verify` and `extract` of the command line, by SIGINT or SIGTERM, verify's bar drawn on a terminal of its own,
// and the window's check of a data file, by a stop request as a close makes. Prints, per rate and reader, the
// median and longest time from the stop to the end, the longest time the progress stood still before the stop,
// and how many of verify's bar lines the stop left unfinished. Needs root; says why and returns 0 where the
// card cannot be set up.
int run_slow_card_reads(const SlowCardReads& options);

} // namespace bench
