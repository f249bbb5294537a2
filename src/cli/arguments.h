// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorbel::cli {

// A number as a user types it on the command line: decimal digits only, no sign, no spaces, no base
// prefix, and no larger than largest. Nothing for anything else, so a typo is never read as another number.
[[nodiscard]] std::optional<std::uint64_t> decimal_argument(std::string_view text, std::uint64_t largest);

} // namespace quorbel::cli
