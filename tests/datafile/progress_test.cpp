// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorbel::test {
namespace {

class Progress : public ::testing::TestWithParam<CopyMethod> {};

// Files of 1024, 1025, 2049 and 3000 sectors, an empty one between them: reports after every 1024th
// sector below a file's count, never after its last sector.
TEST_P(Progress, ReportsAtExactlyTheNamedPoints) {
    ScratchFolder folder;
    const std::vector<std::size_t> sizes{1024 * 512, 1024 * 512 + 1, 0, 2048 * 512 + 300, 3000 * 512};
    std::vector<std::string> paths;
    std::vector<Bytes> contents;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        paths.push_back(folder.file("in" + std::to_string(i)));
        contents.push_back(pattern(sizes[i], static_cast<std::uint32_t>(i)));
        write_file(paths.back(), contents.back());
    }
    RecordingSink sink;
    const WriteResult result = write_data_file(folder.file("out"), paths, sink, GetParam());
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, 1024U + 1025U + 2049U + 3000U);
    EXPECT_TRUE(data_file_matches(read_file(folder.file("out")), contents, *result));

    const std::vector<Report> expected{
        {Report::measuring},          {Report::file_start, 1, 5},   {Report::file_start, 2, 5},
        {Report::sector, 1024, 1025}, {Report::file_start, 3, 5},   {Report::file_start, 4, 5},
        {Report::sector, 1024, 2049}, {Report::sector, 2048, 2049}, {Report::file_start, 5, 5},
        {Report::sector, 1024, 3000}, {Report::sector, 2048, 3000},
    };
    EXPECT_EQ(sink.reports, expected);
}

// Each sector report comes right after its sector was written: the output then holds exactly the table
// and the data sectors so far.
TEST_P(Progress, SectorReportFollowsItsSector) {
    ScratchFolder folder;
    write_file(folder.file("a"), pattern(700, 1));
    write_file(folder.file("b"), pattern(2500 * 512, 2));
    const std::string out = folder.file("out");
    RecordingSink sink;
    std::vector<long> lengths_at_reports;
    std::vector<std::string> names_at_reports;
    sink.hook = [&](const Report& report) {
        if (report.kind == Report::sector) {
            // The output is still an unnamed file in out's folder, open in this process: find it.
            for (const std::string& fd : unnamed_files_in(folder.path()))
                lengths_at_reports.push_back(static_cast<long>(read_file(fd).size()));
            for (const std::string& name : folder.names())
                names_at_reports.push_back(name);
        }
        return true;
    };
    const WriteResult result = write_data_file(out, {folder.file("a"), folder.file("b")}, sink, GetParam());
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(lengths_at_reports, (std::vector<long>{512L * (1 + 2 + 1024), 512L * (1 + 2 + 2048)}));
    // Until it is complete the new data file has no name that a crash could leave behind.
    EXPECT_EQ(names_at_reports, (std::vector<std::string>{"a", "b", "a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Methods, Progress, ::testing::Values(CopyMethod::fastest, CopyMethod::buffered),
                         [](const auto& param_info) {
                             return param_info.param == CopyMethod::fastest ? "fastest" : "buffered";
                         });

} // namespace
} // namespace quorbel::test
