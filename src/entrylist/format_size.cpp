// SPDX-License-Identifier: MIT
#include "entrylist/format_size.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>

namespace quorbel {

namespace {

constexpr std::size_t cut_length = 4; // characters of the quotient that unit mode keeps

// The magnitude of a value, also for the most negative one, whose negation does not fit.
std::uint64_t magnitude(std::int64_t value) {
    if (value >= 0) {
        return static_cast<std::uint64_t>(value);
    }
    return static_cast<std::uint64_t>(-(value + 1)) + 1U;
}

// The number pattern "# ### ### ##0": the last nine digits in groups of three, every digit in front of them
// as one first group (a twelve-digit total reads 137 438 953 408), a minus sign in front when negative.
std::string grouped_bytes(std::int64_t size) {
    constexpr std::size_t grouped_digits = 9;
    const std::string digits = std::to_string(magnitude(size));
    std::string text;
    if (size < 0) {
        text += '-';
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t remaining = digits.size() - i;
        if (i > 0 && remaining <= grouped_digits && remaining % 3 == 0) {
            text += ' ';
        }
        text += digits[i];
    }
    return text;
}

// General decimal text of q: at most 15 significant digits, no grouping, no trailing zeros, written the same
// way whatever the process's C locale says, then with the user's separator in place of the full stop.
std::string general_text(double q, std::string_view separator) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), q, std::chars_format::general, 15);
    std::string text;
    if (error != std::errc{}) {
        return text; // cannot happen for the quotients of 64-bit sizes: 64 characters hold any of them
    }
    for (const char* p = buffer.data(); p != end; ++p) {
        if (*p == '.') {
            text += separator;
        } else {
            text += *p;
        }
    }
    return text;
}

// The first n characters of UTF-8 text: a separator of several bytes counts as one character and is never
// cut in half.
std::string first_characters(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool continuation = (byte & 0xC0U) == 0x80U;
        if (!continuation) {
            if (count == n) {
                return text.substr(0, i);
            }
            ++count;
        }
    }
    return text;
}

// Builds a new text rather than replacing in place: the result is the same and the code stays simple.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        result += text.substr(start, at - start);
        result += to;
        start = at + from.size();
    }
    result += text.substr(start);
    return result;
}

std::string unit_text(std::int64_t size, std::string_view separator) {
    struct Unit {
        std::int64_t divisor;
        std::string_view suffix;
    };
    static constexpr std::array<Unit, 3> units{{
        {std::int64_t{1} << 30, " GiB"},
        {std::int64_t{1} << 20, " MiB"},
        {std::int64_t{1} << 10, " KiB"},
    }};

    std::string text = std::to_string(size); // below 1024, and negative sizes, as the plain number
    for (const Unit& unit : units) {
        if (size >= unit.divisor) {
            const double q = static_cast<double>(size) / static_cast<double>(unit.divisor);
            text = first_characters(general_text(q, separator), cut_length);
            text += unit.suffix;
            break;
        }
    }
    // A separator that the cut left at the end of the number disappears: "100. KiB" reads "100 KiB".
    return replace_all(replace_all(text, ", ", " "), ". ", " ");
}

} // namespace

std::string format_size(std::int64_t size, SizeMode mode, std::string_view decimal_separator) {
    if (mode == SizeMode::bytes) {
        return grouped_bytes(size);
    }
    // Without a separator "1.5" would read as "15"; the full stop is the sound fallback.
    return unit_text(size, decimal_separator.empty() ? std::string_view{"."} : decimal_separator);
}

} // namespace quorbel
