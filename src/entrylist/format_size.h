// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorbel {

enum class SizeMode {
    bytes, // exact byte count, digits grouped in threes with a space
    units, // at most four characters of the quotient and " KiB", " MiB" or " GiB"; plain number below 1024
};

// The display text of a byte count in the given mode; decimal_separator is the user's locale's (UTF-8), and
// an empty one stands for the full stop.
[[nodiscard]] std::string format_size(std::int64_t size, SizeMode mode, std::string_view decimal_separator = ".");

} // namespace quorbel
