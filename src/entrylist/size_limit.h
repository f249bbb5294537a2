// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>

namespace quorbel {

// An entry's size is a 32-bit signed number: a file longer than this enters neither the list nor a data file.
inline constexpr std::int64_t largest_file_size = std::numeric_limits<std::int32_t>::max();

// Why such a file is refused, in every place that tells the user.
inline constexpr const char* too_large_reason =
    "Files of 2 GiB (2147483648 bytes) or more cannot be packed into a data file";

} // namespace quorbel
