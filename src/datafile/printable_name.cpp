// SPDX-License-Identifier: MIT
#include "datafile/printable_name.h"

#include <cstddef>
#include <cstdio>

namespace quorbel {

namespace {

void append_octal(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

void append_escaped(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        append_octal(out, byte);
    }
}

void append_code_point(std::string& out, char32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "\\u{%04X}", static_cast<unsigned>(code));
    out += text;
}

// One character of UTF-8: its length and code point; a length of 0 where the bytes there are no valid
// sequence (a stray byte, an overlong or cut-off sequence, a surrogate).
struct Character {
    std::size_t length = 0;
    char32_t code = 0;
};

Character decode(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    Character character;
    if (lead < 0x80)
        return {1, lead};
    if (lead >= 0xC2 && lead <= 0xDF)
        character = {2, char32_t{lead} & 0x1F};
    else if (lead >= 0xE0 && lead <= 0xEF)
        character = {3, char32_t{lead} & 0x0F};
    else if (lead >= 0xF0 && lead <= 0xF4)
        character = {4, char32_t{lead} & 0x07};
    else
        return {};
    if (text.size() < character.length)
        return {};
    for (std::size_t i = 1; i < character.length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        character.code = (character.code << 6) | (byte(i) & 0x3F);
    }
    const char32_t code = character.code;
    const bool overlong = (character.length == 3 && code < 0x800) || (character.length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return {};
    return character;
}

bool control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

bool separator(char32_t code) {
    return code == 0x2028 || code == 0x2029;
}

// The characters that are not seen but change how the text around them is seen: the direction marks,
// embeddings, overrides and isolates, the zero-width characters and the byte order mark.
bool invisible_format(char32_t code) {
    return code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || (code >= 0x200B && code <= 0x200D) || code == 0x2060 || code == 0xFEFF;
}

} // namespace

std::string printable_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const Character character = decode(name.substr(at));
        if (character.length == 0 || control(character.code) || character.code == '\\') {
            append_escaped(out, static_cast<unsigned char>(name[at++]));
            continue;
        }
        if (separator(character.code) || invisible_format(character.code))
            append_code_point(out, character.code);
        else
            out += name.substr(at, character.length);
        at += character.length;
    }
    return out;
}

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    out += printable_name(name);
    out += '"';
    return out;
}

} // namespace quorbel
