// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quorbel {

// A file name as a message or a cell of the list shows it, so that no byte of it can move a terminal's cursor,
// erase the line or hide in a message box: control bytes become C escapes (\t, \n, \r, ... and \ooo for the others,
// \033 for ESC), and so do the control characters U+0080 to U+009F and every byte that is not part of valid UTF-8; the
// characters that break a line or change how the text around them reads without being seen (the line and paragraph
// separators, direction marks, embeddings, overrides and isolates, zero-width characters and the byte order mark)
// become \u{XXXX}; a backslash is doubled, so the escapes cannot be mistaken for the name's own bytes. Any other name
// comes back as it is. The result is always valid UTF-8.
[[nodiscard]] std::string printable_name(std::string_view name);

// printable_name in double quotes, as messages name files.
[[nodiscard]] std::string quoted_name(std::string_view name);

} // namespace quorbel
