// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

namespace quorbel::cli {

std::optional<std::uint64_t> decimal_argument(std::string_view text, std::uint64_t largest) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace quorbel::cli
