// SPDX-License-Identifier: MIT
// Names as messages and list cells show them, by one rule: nothing in a name can reach a terminal or a message
// box as a control, break its line, or change how the text around it reads without being seen.

#include "datafile/printable_name.h"

#include <gtest/gtest.h>
#include <string>

namespace quorbel::test {
namespace {

struct Shown {
    const char* name;
    std::string path;
    std::string shown;
};

class PrintableName : public ::testing::TestWithParam<Shown> {};

TEST_P(PrintableName, EscapesWhatCouldActOnTheScreen) {
    EXPECT_EQ(printable_name(GetParam().path), GetParam().shown);
}

const Shown names[] = {
    {"plain", "/data/boot image.img", "/data/boot image.img"},
    {"utf8", "/data/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80", "/data/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x80"},
    {"carriage_return", "list.txt\r", "list.txt\\r"},
    {"line_ends_and_tab", "a\nb\tc", "a\\nb\\tc"},
    {"escape_sequence", "x\033[2Ky", "x\\033[2Ky"},
    {"other_controls", std::string("\x01\x7f\x1f", 3), "\\001\\177\\037"},
    {"nul", std::string("a\0b", 3), "a\\000b"},
    {"backslash", "a\\rb", "a\\\\rb"},
    // the control sequence introducer U+009B, and bytes that are not UTF-8
    {"c1_control",
     "a\xc2\x9b"
     "b",
     "a\\302\\233b"},
    {"latin1", "\xe9t\xe9", "\\351t\\351"},
    {"cut_sequence", "a\xe2\x82", "a\\342\\202"},
    {"overlong", "\xc0\xaf", "\\300\\257"},
    {"overlong_three_bytes", "\xe0\x82\xa9", "\\340\\202\\251"},
    {"surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
    {"no_break_space",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
    // U+2028 and U+2029: a message box breaks its lines there
    {"line_separator",
     "ghost\xe2\x80\xa8"
     "Export complete.bin",
     "ghost\\u{2028}Export complete.bin"},
    {"paragraph_separator",
     "a\xe2\x80\xa9"
     "b",
     "a\\u{2029}b"},
    // U+202E turns what follows around: "report\u202Efdp.exe" reads as "reportexe.pdf"
    {"right_to_left_override",
     "report\xe2\x80\xae"
     "fdp.exe",
     "report\\u{202E}fdp.exe"},
    {"embeddings_and_pop", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u{202A}\\u{202B}\\u{202C}\\u{202D}"},
    {"direction_marks",
     "a\xe2\x80\x8e"
     "b\xe2\x80\x8f",
     "a\\u{200E}b\\u{200F}"},
    {"isolates",
     "\xe2\x81\xa6"
     "a\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
     "\\u{2066}a\\u{2067}\\u{2068}\\u{2069}"},
    {"zero_width",
     "a\xe2\x80\x8b"
     "b\xe2\x80\x8c"
     "c\xe2\x80\x8d"
     "d\xe2\x81\xa0"
     "e",
     "a\\u{200B}b\\u{200C}c\\u{200D}d\\u{2060}e"},
    {"byte_order_mark",
     "\xef\xbb\xbf"
     "a",
     "\\u{FEFF}a"},
    // neighbours of the escaped ranges are shown as they are
    {"neighbours", "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf",
     "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xaf"},
};

INSTANTIATE_TEST_SUITE_P(Names, PrintableName, ::testing::ValuesIn(names),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(QuotedName, PutsThePrintableNameInDoubleQuotes) {
    EXPECT_EQ(quoted_name("a\rb"), "\"a\\rb\"");
}

} // namespace
} // namespace quorbel::test
