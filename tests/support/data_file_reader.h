// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace quorbel::test {

using Bytes = std::vector<unsigned char>;

struct Slot {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
};

// The 64 slots of a data file's table sector, read as 32-bit little-endian pairs.
std::vector<Slot> read_slots(const Bytes& data_file);

// Checks a whole data file against the contents of the files packed into it, in order: every slot (start
// sectors back to back from 1, the fewest sectors that hold each file, vacant slots zero), every data byte,
// every fill byte, and the length 512 * (1 + S) with S the given count of data sectors.
::testing::AssertionResult data_file_matches(const Bytes& data_file, const std::vector<Bytes>& inputs,
                                             std::uint32_t data_sectors);

} // namespace quorbel::test
