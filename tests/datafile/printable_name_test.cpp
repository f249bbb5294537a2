// SPDX-License-Identifier: MIT
// Names as messages show them: nothing in a name can reach a terminal or a message box as a control.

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
    {"surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
    {"no_break_space",
     "a\xc2\xa0"
     "b",
     "a\xc2\xa0"
     "b"},
};

INSTANTIATE_TEST_SUITE_P(Names, PrintableName, ::testing::ValuesIn(names),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(QuotedName, PutsThePrintableNameInDoubleQuotes) {
    EXPECT_EQ(quoted_name("a\rb"), "\"a\\rb\"");
}

} // namespace
} // namespace quorbel::test
