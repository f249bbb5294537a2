// SPDX-License-Identifier: MIT
#include "entrylist/format_size.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <ostream>
#include <string>
#include <string_view>

namespace quorbel {
namespace {

struct SizeCase {
    std::int64_t size;
    std::string_view bytes;
    std::string_view units;
};

// Both modes with the full stop as separator.
const SizeCase worked_examples[] = {
    {0, "0", "0"},
    {500, "500", "500"},
    {1023, "1 023", "1023"},
    {1024, "1 024", "1 KiB"},
    {1025, "1 025", "1.00 KiB"},
    {1536, "1 536", "1.5 KiB"},
    {2047, "2 047", "1.99 KiB"},
    {10291, "10 291", "10.0 KiB"},
    {102400, "102 400", "100 KiB"},
    {102912, "102 912", "100 KiB"},
    {1048575, "1 048 575", "1023 KiB"},
    {1048576, "1 048 576", "1 MiB"},
    {1572864, "1 572 864", "1.5 MiB"},
    {1073741824, "1 073 741 824", "1 GiB"},
    {2147483647, "2 147 483 647", "1.99 GiB"},
    {137438953408, "137 438 953 408", "127 GiB"},
    // Beyond the table: the thresholds from below, and a cut that ends on the separator in MiB and GiB.
    {1048575 + 1024, "1 049 599", "1.00 MiB"},
    {1073741823, "1 073 741 823", "1023 MiB"},
    {105381888, "105 381 888", "100 MiB"},
    {std::int64_t{100} * 1073741824 + 536870912, "107 911 053 312", "100 GiB"},
    {12, "12", "12"},
    {999999, "999 999", "976 KiB"},
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.size;
}

class WorkedExample : public testing::TestWithParam<SizeCase> {};

TEST_P(WorkedExample, ByteMode) {
    EXPECT_EQ(format_size(GetParam().size, SizeMode::bytes, "."), GetParam().bytes);
}

TEST_P(WorkedExample, UnitMode) {
    EXPECT_EQ(format_size(GetParam().size, SizeMode::units, "."), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(FullStop, WorkedExample, testing::ValuesIn(worked_examples));

struct SeparatorCase {
    std::int64_t size;
    std::string_view separator;
    std::string_view units;
};

const SeparatorCase separator_cases[] = {
    {1536, ",", "1,5 KiB"},
    {102912, ",", "100 KiB"}, // the cut leaves "100," and the clean-up removes it
    {1025, ",", "1,00 KiB"},
    {2147483647, ",", "1,99 GiB"},
    {500, ",", "500"},
    // A separator of two bytes is one character: the cut keeps "1" + separator + "00".
    {1025, "\u066B", "1\u066B00 KiB"},
    {1536, "\u066B", "1\u066B5 KiB"},
    // Neither a full stop nor a comma: the clean-up leaves it at the end of the cut.
    {102912, "\u066B", "100\u066B KiB"},
    {102912, "'", "100' KiB"},
    // An empty separator stands for the full stop rather than running the digits together.
    {1536, "", "1.5 KiB"},
};

void PrintTo(const SeparatorCase& c, std::ostream* os) {
    *os << c.size << " with \"" << c.separator << '"';
}

class Separator : public testing::TestWithParam<SeparatorCase> {};

TEST_P(Separator, UnitMode) {
    EXPECT_EQ(format_size(GetParam().size, SizeMode::units, GetParam().separator), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Locales, Separator, testing::ValuesIn(separator_cases));

TEST(FormatSize, ByteModeIgnoresTheSeparatorAndNeverCleansUp) {
    EXPECT_EQ(format_size(1048576, SizeMode::bytes, ","), "1 048 576");
    EXPECT_EQ(format_size(102912, SizeMode::bytes, ","), "102 912");
}

TEST(FormatSize, ThirteenDigitsKeepTheirFirstFourAsOneGroup) {
    EXPECT_EQ(format_size(1234567890123, SizeMode::bytes), "1234 567 890 123");
    EXPECT_EQ(format_size(9999999999, SizeMode::bytes), "9 999 999 999");
}

TEST(FormatSize, NegativeSizes) {
    EXPECT_EQ(format_size(-1, SizeMode::bytes), "-1");
    EXPECT_EQ(format_size(-1234567, SizeMode::bytes), "-1 234 567");
    EXPECT_EQ(format_size(-2147483648, SizeMode::bytes), "-2 147 483 648");
    EXPECT_EQ(format_size(std::numeric_limits<std::int64_t>::min(), SizeMode::bytes), "-9223372036 854 775 808");
    // No threshold holds for a negative size: the plain number.
    EXPECT_EQ(format_size(-5000, SizeMode::units), "-5000");
}

TEST(FormatSize, LargestSizesInUnitMode) {
    EXPECT_EQ(format_size(std::numeric_limits<std::int64_t>::max(), SizeMode::units), "8589 GiB");
}

// The window runs with the user's locale installed for C and C++ alike; the text must not pick up its
// separator or grouping on its own.
// The program's C++ locale, set to one with a comma, grouping and its own separator.
TEST(FormatSize, GlobalLocaleDoesNotLeakIn) {
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '\''; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string units = format_size(1536, SizeMode::units, ".");
    const std::string bytes = format_size(1048576, SizeMode::bytes, ".");
    const std::string big = format_size(137438953408, SizeMode::units, ".");
    std::locale::global(previous);
    EXPECT_EQ(units, "1.5 KiB");
    EXPECT_EQ(bytes, "1 048 576");
    EXPECT_EQ(big, "127 GiB");
}

// A locale whose decimal separator is a comma: an installed one, else the one the build compiled.
const char* set_comma_locale() {
    const auto try_names = []() -> const char* {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "ru_RU.utf8"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
                return name;
        }
        return nullptr;
    };
    const char* found = try_names();
#ifdef QUORBEL_TEST_LOCALES
    if (found == nullptr) {
        // The C library reads LOCPATH at each setlocale; only this lookup needs it.
        ::setenv("LOCPATH", QUORBEL_TEST_LOCALES, 1);
        found = try_names();
        ::unsetenv("LOCPATH");
    }
#endif
    return found;
}

// The process's C locale, set to one whose decimal separator is a comma.
TEST(FormatSize, ProcessLocaleDoesNotLeakIn) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* found = set_comma_locale();
    if (found == nullptr || std::localeconv()->decimal_point[0] != ',') {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no de_DE, fr_FR or ru_RU locale is installed (locale -a), and the build compiled none "
                        "(localedef and the package locales), so nothing here would differ";
    }
    const std::string units = format_size(1536, SizeMode::units, ".");
    const std::string bytes = format_size(1048576, SizeMode::bytes, ".");
    const std::string big = format_size(137438953408, SizeMode::units, ".");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(units, "1.5 KiB") << "under " << found;
    EXPECT_EQ(bytes, "1 048 576") << "under " << found;
    EXPECT_EQ(big, "127 GiB") << "under " << found;
}

} // namespace
} // namespace quorbel
