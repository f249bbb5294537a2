// SPDX-License-Identifier: MIT
#include "datafile/table_writer.h"

#include <cstddef>

namespace quorbel {

TableSector make_table_sector(std::span<const std::uint32_t> counts) {
    TableSector table{};
    std::uint32_t next = 1;
    for (std::size_t k = 0; k < counts.size() && k < static_cast<std::size_t>(slot_count); ++k) {
        put_slot(table, static_cast<int>(k) + 1, {next, counts[k]});
        next += counts[k];
    }
    return table;
}

} // namespace quorbel
