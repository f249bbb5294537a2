// SPDX-License-Identifier: MIT
#include "datafile/output_path_check.h"
#include "datafile/standard_descriptors.h"
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

// The scratch folder holds a folder "sub" with a file "old.dat", a regular file "plain", an input "in.bin", and
// three symbolic links: "to_old" to sub/old.dat, "to_in" to in.bin, and "to_gone" to gone/out.dat, in a folder
// that does not exist.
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
        write_file(folder.file("in.bin"), pattern(700, 3));
        ASSERT_EQ(::symlink("sub/old.dat", folder.file("to_old").c_str()), 0);
        ASSERT_EQ(::symlink("in.bin", folder.file("to_in").c_str()), 0);
        ASSERT_EQ(::symlink("gone/out.dat", folder.file("to_gone").c_str()), 0);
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
    const std::optional<std::string> refusal = output_path_refusal(folder.file(c.path), {folder.file("in.bin")});
    if (*c.refusal == '\0')
        EXPECT_EQ(refusal, std::nullopt);
    else
        EXPECT_EQ(refusal, expand(c.refusal, folder.path()));

    // The check keeps its promise only if the export agrees: it fails where the check refuses, and writes the
    // data file where the check lets it try.
    RecordingSink sink;
    const WriteResult written = write_data_file(folder.file(c.path), {folder.file("in.bin")}, sink);
    EXPECT_EQ(written.has_value(), !refusal.has_value()) << (written ? "written" : written.error().message);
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
    // Links are followed as the export follows them: the file a link names decides.
    {"link_to_a_writable_file", "to_old", "", ""},
    {"link_to_a_read_only_file", "to_old", "sub/old.dat", "You may not write to \"%s/to_old\"."},
    {"link_into_a_missing_folder", "to_gone", "", "The folder \"%s/gone\" does not exist."},
    {"link_to_a_writable_file_in_a_closed_folder", "to_old", "sub", ""},
    {"one_of_the_inputs", "in.bin", "", "\"%s/in.bin\" is the same file as \"%s/in.bin\", one of the files to pack."},
    {"link_to_an_input", "to_in", "", "\"%s/to_in\" is the same file as \"%s/in.bin\", one of the files to pack."},
    // Written in place: a writable file in a folder that takes no new file.
    {"writable_file_in_a_closed_folder", "sub/old.dat", "sub", ""},
    // A path that ends in a slash names a folder, or nothing that can be made.
    {"folder_with_a_slash", "sub/", "", "\"%s/sub/\" is a folder."},
    {"nothing_with_a_slash", "nothing-here/", "", "The folder \"%s/nothing-here\" does not exist."},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputPathCheck, testing::ValuesIn(path_cases),
                         [](const testing::TestParamInfo<PathCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// What work returns, run in a child process of its own (whose changes of user or descriptors stay there).
std::string in_child(const std::function<std::string()>& work) {
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = work();
        const bool sent = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char piece[4096];
    for (ssize_t got; child > 0 && (got = ::read(report[0], piece, sizeof piece)) > 0;)
        text.append(piece, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed: " + text;
    return text;
}

// A user who may not search a folder on the way is refused for the reason the export gives (not told that the
// folder does not exist). Run as root, the check runs as nobody, whom the scratch folder (mode 0700) shuts out.
TEST(OutputPathCheckRights, AFolderThatMayNotBeSearchedIsRefusedForTheExportsReason) {
    ScratchFolder folder;
    ScratchFolder open_folder;
    ASSERT_EQ(::chmod(open_folder.path().c_str(), 0755), 0);
    write_file(open_folder.file("in.bin"), pattern(700, 3));
    ::chmod(open_folder.file("in.bin").c_str(), 0644);
    ASSERT_EQ(::mkdir(folder.file("shut").c_str(), 0755), 0);
    const std::string path = folder.file("shut/out.dat");
    const std::string text = in_child([&] {
        const bool shut_out = ::geteuid() == 0 ? ::setgid(65534) == 0 && ::setuid(65534) == 0
                                               : ::chmod(folder.file("shut").c_str(), 0) == 0;
        const auto refusal = output_path_refusal(path, {open_folder.file("in.bin")});
        RecordingSink sink;
        const WriteResult written = write_data_file(path, {open_folder.file("in.bin")}, sink);
        return std::string(shut_out ? "" : "not shut out") + "\n" + refusal.value_or("") + "\n" +
               (written ? "written" : written.error().message);
    });
    ::chmod(folder.file("shut").c_str(), 0755);
    ASSERT_TRUE(text.starts_with("\n")) << text;
    const std::string reason = "Could not create \"" + path + "\": Permission denied.";
    EXPECT_EQ(text.substr(1, text.find('\n', 1) - 1), reason) << text;
    EXPECT_TRUE(text.substr(text.find('\n', 1) + 1).starts_with(reason)) << text;
}

// With standard output closed when the program started, /dev/null stands on descriptor 1; a path that leads
// there is refused as standard output, by the check and by the export, instead of writing into the stand-in.
// /dev/null itself is still a device like any other.
TEST(OutputPathCheckDevices, StandardOutputClosedAtStartIsRefusedByEveryPathToIt) {
    ScratchFolder folder;
    write_file(folder.file("in.bin"), pattern(700, 3));
    ASSERT_EQ(::symlink("/dev/fd/1", folder.file("to_out").c_str()), 0);
    const std::vector<std::string> paths{"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", folder.file("to_out")};
    const std::string text = in_child([&] {
        ::close(STDOUT_FILENO);
        open_closed_standard_descriptors();
        std::string lines;
        for (const std::string& path : paths) {
            RecordingSink sink;
            const WriteResult written = write_data_file(path, {folder.file("in.bin")}, sink);
            lines += output_path_refusal(path, {}).value_or("passes") + "\n" +
                     (written ? "written" : written.error().message) + "\n";
        }
        RecordingSink sink;
        const WriteResult to_null = write_data_file("/dev/null", {folder.file("in.bin")}, sink);
        return lines + output_path_refusal("/dev/null", {}).value_or("passes") + "\n" +
               (to_null ? "written" : to_null.error().message) + "\n";
    });
    std::string expected;
    for (const std::string& path : paths) {
        const std::string quoted = "\"" + path + "\"";
        expected += quoted + " is standard output, which was closed when the program started.\nCould not write " +
                    quoted + ": It was closed when the program started. The data file was not written and " + quoted +
                    " is unchanged.\n";
    }
    EXPECT_EQ(text, expected + "passes\nwritten\n");
}

// A pipe named both as the output and as an input is refused as the same file, before either is opened (an open
// would wait for the other end), by the check and by the export alike.
TEST(OutputPathCheckDevices, APipeThatIsAlsoAnInputIsTheSameFile) {
    ScratchFolder folder;
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(60); // a wait ends the test process instead of hanging the suite
    const std::string same = "is the same file as \"" + pipe + "\", one of the files to pack";
    EXPECT_EQ(output_path_refusal(pipe, {pipe}), "\"" + pipe + "\" " + same + ".");
    RecordingSink sink;
    const WriteResult written = write_data_file(pipe, {pipe}, sink);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find("It " + same), std::string::npos) << written.error().message;
    ::alarm(0);
}

TEST(OutputPathCheckDevices, ADeviceTheUserMayWritePasses) {
    EXPECT_EQ(output_path_refusal("/dev/null", {}), std::nullopt);
}

} // namespace
} // namespace quorbel::test
