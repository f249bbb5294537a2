// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/format.h"

#include <array>
#include <cstdint>
#include <span>

namespace quorbel {

// The table sector for files of the given sector counts, in order: slot k holds the start sector (the
// first file starts at sector 1, each next one right after) and the count, both 32-bit little-endian;
// slots past the last file are zero. At most slot_count counts.
TableSector make_table_sector(std::span<const std::uint32_t> counts);

} // namespace quorbel
