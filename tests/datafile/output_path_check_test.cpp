// SPDX-License-Identifier: MIT
#include "datafile/output_path_check.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quorbel::test {
namespace {

// The scratch folder holds a folder "sub" with a file "old.dat" and a regular file "plain".
struct PathCase {
    const char* name;
    const char* path;    // below the scratch folder
    const char* sealed;  // below the scratch folder, made unwritable for the case; empty for none
    const char* refusal; // below the scratch folder where %s stands; empty when the path may be tried
};

class OutputPathCheck : public testing::TestWithParam<PathCase> {
protected:
    ScratchFolder folder;
    void SetUp() override {
        ASSERT_EQ(::mkdir(folder.file("sub").c_str(), 0755), 0);
        write_file(folder.file("sub/old.dat"), pattern(10, 1));
        write_file(folder.file("plain"), pattern(10, 2));
    }
};

std::string expand(const std::string& text, const std::string& root) {
    std::string out = text;
    for (std::string::size_type at = out.find("%s"); at != std::string::npos; at = out.find("%s"))
        out.replace(at, 2, root);
    return out;
}

TEST_P(OutputPathCheck, RefusesWhatTheExportWouldRefuse) {
    const PathCase& c = GetParam();
    std::unique_ptr<Sealed> seal;
    if (*c.sealed != '\0') {
        seal = std::make_unique<Sealed>(folder.file(c.sealed));
        if (!seal->sealed())
            GTEST_SKIP() << "this system lets no test make a file unwritable";
    }
    const std::optional<std::string> refusal = output_path_refusal(folder.file(c.path));
    if (*c.refusal == '\0')
        EXPECT_EQ(refusal, std::nullopt);
    else
        EXPECT_EQ(refusal, expand(c.refusal, folder.path()));
}

const PathCase path_cases[] = {
    {"new_file_in_a_folder", "sub/new.dat", "", ""},
    {"writable_file", "sub/old.dat", "", ""},
    {"missing_folder", "gone/out.dat", "", "The folder \"%s/gone\" does not exist."},
    {"missing_folder_below_a_missing_one", "gone/deeper/out.dat", "", "The folder \"%s/gone/deeper\" does not exist."},
    {"folder_that_is_a_file", "plain/out.dat", "", "The folder \"%s/plain\" does not exist."},
    {"a_folder", "sub", "", "\"%s/sub\" is a folder."},
    {"read_only_file", "sub/old.dat", "sub/old.dat", "You may not write to \"%s/sub/old.dat\"."},
    {"new_file_in_a_closed_folder", "sub/new.dat", "sub", "You may not create a file in the folder \"%s/sub\"."},
    // Written in place: a writable file in a folder that takes no new file.
    {"writable_file_in_a_closed_folder", "sub/old.dat", "sub", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputPathCheck, testing::ValuesIn(path_cases),
                         [](const testing::TestParamInfo<PathCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(OutputPathCheckDevices, ADeviceTheUserMayWritePasses) {
    EXPECT_EQ(output_path_refusal("/dev/null"), std::nullopt);
}

} // namespace
} // namespace quorbel::test
