// SPDX-License-Identifier: MIT
#pragma once

// The data file's format, stated once: the writer, the reader, the entry list's capacity and size limit and the
// command line's help all take their numbers from here. Header-only and standard C++ only, so that anything may
// include it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace quorbel {

inline constexpr std::uint32_t sector_size = 512;
inline constexpr int slot_count = 64;            // the slots of the table sector: at most this many files
inline constexpr unsigned char fill_byte = 0x80; // pads each file to its sector boundary
inline constexpr std::size_t bytes_per_slot = 8; // a slot: start sector, then sector count, each u32 LE

static_assert(bytes_per_slot * static_cast<std::size_t>(slot_count) <= sector_size, "the table fits its sector");

// Sector 0 of a data file.
using TableSector = std::array<unsigned char, sector_size>;

// The fewest whole sectors that hold size bytes.
constexpr std::uint32_t sector_count(std::uint32_t size) {
    return size / sector_size + (size % sector_size != 0 ? 1U : 0U);
}
constexpr std::uint64_t sector_count(std::uint64_t size) {
    return size / sector_size + (size % sector_size != 0 ? 1U : 0U);
}

// One slot as the table holds it; 0 and 0 is a vacant slot.
struct Slot {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
};

// Slot k (1 to slot_count) of the table.
constexpr Slot get_slot(const TableSector& table, int k) {
    const std::size_t at = bytes_per_slot * static_cast<std::size_t>(k - 1);
    auto le32 = [&](std::size_t from) {
        std::uint32_t value = 0;
        for (std::size_t i = 4; i-- > 0;)
            value = (value << 8) | table[from + i];
        return value;
    };
    return {le32(at), le32(at + 4)};
}

// Stores slot k (1 to slot_count) of the table.
constexpr void put_slot(TableSector& table, int k, Slot slot) {
    const std::size_t at = bytes_per_slot * static_cast<std::size_t>(k - 1);
    for (std::size_t i = 0; i < 4; ++i) {
        table[at + i] = static_cast<unsigned char>(slot.start >> (8 * i));
        table[at + 4 + i] = static_cast<unsigned char>(slot.count >> (8 * i));
    }
}

// A packed file's size is a 32-bit signed number: a file longer than this enters neither the list nor a data
// file.
inline constexpr std::int64_t largest_file_size = std::numeric_limits<std::int32_t>::max();

// Why such a file is refused, in every place that tells the user.
inline constexpr const char* too_large_reason =
    "Files of 2 GiB (2147483648 bytes) or more cannot be packed into a data file";

// The one wording of the limit, which each message ends in its own way: "At most 64 files can be packed, not
// 65", "..., and it names more".
inline std::string too_many_files_text() {
    return "At most " + std::to_string(slot_count) + " files can be packed";
}

} // namespace quorbel
