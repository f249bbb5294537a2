// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quorbel {

// What a screen reader says for a size text the window shows: the number without the spaces that group its
// digits (a speech engine reads "3 000 000" digit group by digit group), then its unit in words, since
// "KiB" is read as letters: "3000000 bytes", "2.92 kibibytes", "1 byte".
[[nodiscard]] QString spoken_size(const QString& shown);

} // namespace quorbel
