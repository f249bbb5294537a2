// SPDX-License-Identifier: MIT
#include "data_file_reader.h"
#include "datafile/data_file_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::test {
namespace {

struct LayoutCase {
    const char* name;
    std::vector<std::size_t> sizes;       // one input file per size
    std::vector<int> order;               // which of them are packed, in order; empty: all in turn
    std::optional<std::uint32_t> sectors; // the result, where the case spells it out
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
    *out << layout.name;
}

std::vector<LayoutCase> layout_cases() {
    std::vector<std::size_t> many;
    for (std::size_t k = 0; k < 64; ++k)
        many.push_back(k * 97 % 1500);
    return {
        {"worked_example", {1000, 512}, {}, 3},
        {"empty_file_in_the_middle", {1000, 0, 512}, {}, 3},
        {"empty_file_at_the_end", {1000, 0}, {}, 2},
        {"only_empty_files", {0, 0}, {}, 0},
        {"exact_multiples_of_512", {512, 1536, 512 * 7}, {}, 11},
        {"one_byte", {1}, {}, 1},
        {"no_files", {}, {}, 0},
        {"one_file_below_a_sector_above_a_sector", {511, 513}, {}, 3},
        {"sixty_four_files", many, {}, std::nullopt},
        {"same_path_twice", {700, 300}, {0, 1, 0}, 5},
    };
}

class Layout : public ::testing::TestWithParam<std::tuple<LayoutCase, CopyMethod>> {};

TEST_P(Layout, PacksEveryFileInItsSectors) {
    const auto& [layout, method] = GetParam();
    ScratchFolder folder;
    std::vector<std::string> files;
    std::vector<Bytes> contents;
    for (std::size_t i = 0; i < layout.sizes.size(); ++i) {
        files.push_back(folder.file("in" + std::to_string(i)));
        contents.push_back(pattern(layout.sizes[i], static_cast<std::uint32_t>(i)));
        write_file(files.back(), contents.back());
    }
    std::vector<std::string> paths;
    std::vector<Bytes> packed;
    if (layout.order.empty()) {
        paths = files;
        packed = contents;
    } else {
        for (int i : layout.order) {
            paths.push_back(files[static_cast<std::size_t>(i)]);
            packed.push_back(contents[static_cast<std::size_t>(i)]);
        }
    }

    RecordingSink sink;
    const std::string out = folder.file("out.dat");
    const WriteResult result = write_data_file(out, paths, sink, method);

    ASSERT_TRUE(result.has_value()) << result.error().message;
    if (layout.sectors) {
        EXPECT_EQ(*result, *layout.sectors);
    }
    EXPECT_TRUE(data_file_matches(read_file(out), packed, *result));
    if (packed.size() == 64) {
        for (const Slot& slot : read_slots(read_file(out))) {
            EXPECT_NE(slot.start, 0U);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout,
                         ::testing::Combine(::testing::ValuesIn(layout_cases()),
                                            ::testing::Values(CopyMethod::fastest, CopyMethod::buffered)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) +
                                    (std::get<1>(param_info.param) == CopyMethod::fastest ? "_fastest" : "_buffered");
                         });

// The bytes of the worked example spelled out, independent of the reader.
TEST(LayoutExample, TwoFilesOf1000And512Bytes) {
    ScratchFolder folder;
    const Bytes a = pattern(1000, 1);
    const Bytes b = pattern(512, 2);
    write_file(folder.file("a"), a);
    write_file(folder.file("b"), b);
    RecordingSink sink;
    const WriteResult result = write_data_file(folder.file("out"), {folder.file("a"), folder.file("b")}, sink);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, 3U);

    const Bytes data = read_file(folder.file("out"));
    ASSERT_EQ(data.size(), 2048U);
    const Bytes slots(data.begin(), data.begin() + 16);
    EXPECT_EQ(slots, (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Bytes(data.begin() + 16, data.begin() + 512), Bytes(496, 0));
    EXPECT_EQ(Bytes(data.begin() + 512, data.begin() + 1512), a);
    EXPECT_EQ(Bytes(data.begin() + 1512, data.begin() + 1536), Bytes(24, 0x80));
    EXPECT_EQ(Bytes(data.begin() + 1536, data.end()), b);
}

TEST(LayoutExample, EveryByteValueComesThroughUnchanged) {
    ScratchFolder folder;
    Bytes all;
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value)
            all.push_back(static_cast<unsigned char>(value));
    const Bytes text_like{0x0D, 0x0A, 0x1A, 0x00, 0x0A, 0x0D};
    all.insert(all.end(), text_like.begin(), text_like.end());
    write_file(folder.file("all"), all);
    RecordingSink sink;
    const WriteResult result = write_data_file(folder.file("out"), {folder.file("all")}, sink);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(folder.file("out")), {all}, *result));
}

} // namespace
} // namespace quorbel::test
