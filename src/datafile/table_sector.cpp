// SPDX-License-Identifier: MIT
#include "datafile/table_sector.h"

#include <cstddef>

namespace quorbel {

namespace {

void put_le32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

TableSector make_table_sector(std::span<const std::uint32_t> counts) {
    TableSector table{};
    std::uint32_t next = 1;
    for (std::size_t k = 0; k < counts.size() && k < static_cast<std::size_t>(slot_count); ++k) {
        put_le32(table.data() + 8 * k, next);
        put_le32(table.data() + 8 * k + 4, counts[k]);
        next += counts[k];
    }
    return table;
}

} // namespace quorbel
