// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/name_list_writer.h"
#include "scripted_io.h"
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

using Call = ScriptedIo::Call;

// How the new data file is made: unnamed until it is complete, or, where the filesystem refuses unnamed
// files, under a temporary name.
enum class NewFile { unnamed, named };

struct CommitFault {
    const char* name;
    Call call;
    int on_call; // among the calls of its kind the export makes
    const char* verb;
};

// Each step that puts the data file in place fails in turn: the export fails, the earlier data file is
// as it was, and nothing is left behind, whether the output existed or not.
class CommitFailure : public ::testing::TestWithParam<std::tuple<CommitFault, NewFile, bool>> {
protected:
    ScratchFolder folder;
    const std::string a = folder.file("a");
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(777, 3);
    RecordingSink sink;
};

TEST_P(CommitFailure, KeepsTheEarlierFileAndLeavesNothing) {
    const auto& [fault, new_file, existed] = GetParam();
    write_file(a, pattern(5000, 1));
    if (existed)
        write_file(out, previous);
    ScriptedIo io;
    if (new_file == NewFile::named)
        io.unnamed_errno = EOPNOTSUPP;
    io.faults.push_back({fault.call, fault.on_call, EIO});
    const std::size_t descriptors_before = open_descriptors();

    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_FALSE(result.has_value()) << "the export reported success";
    EXPECT_EQ(result.error().error_number, EIO);
    EXPECT_EQ(result.error().message, std::string("Could not ") + fault.verb + " \"" + out + "\": Input/output error." +
                                          (existed ? kept_sentence(out) : not_created_sentence(out)));
    const std::vector<std::string> names =
        existed ? std::vector<std::string>{"a", "out.dat"} : std::vector<std::string>{"a"};
    EXPECT_EQ(folder.names(), names);
    if (existed) {
        EXPECT_EQ(read_file(out), previous);
    }
    EXPECT_EQ(open_descriptors(), descriptors_before);
    EXPECT_EQ(io.calls[fault.call], fault.on_call) << "the step after the failed one ran";
}

// The calls of an export through FileIo: the output's close is the first close (inputs are closed by the
// system directly), its fsync the first fsync, the temporary name its one link and its one rename.
const CommitFault flush{"fsync", Call::fsync_call, 1, "write"};
const CommitFault link{"link", Call::linkat_call, 1, "replace"};
const CommitFault close_output{"close", Call::close_call, 1, "write"};
const CommitFault rename_output{"rename", Call::renameat_call, 1, "replace"};

std::string commit_case_name(const ::testing::TestParamInfo<std::tuple<CommitFault, NewFile, bool>>& param_info) {
    const auto& [fault, new_file, existed] = param_info.param;
    return std::string(fault.name) + (new_file == NewFile::unnamed ? "_unnamed" : "_named") +
           (existed ? "_over_a_file" : "_new");
}

INSTANTIATE_TEST_SUITE_P(Unnamed, CommitFailure,
                         ::testing::Combine(::testing::Values(flush, link, close_output, rename_output),
                                            ::testing::Values(NewFile::unnamed), ::testing::Bool()),
                         commit_case_name);
INSTANTIATE_TEST_SUITE_P(Named, CommitFailure,
                         ::testing::Combine(::testing::Values(flush, close_output, rename_output),
                                            ::testing::Values(NewFile::named), ::testing::Bool()),
                         commit_case_name);

class NewDataFile : public ::testing::Test {
protected:
    ScratchFolder folder;
    const std::string a = folder.file("a");
    const Bytes a_content = pattern(3000 * 512 + 5, 1);
    const std::string out = folder.file("out.dat");
    RecordingSink sink;

    void SetUp() override {
        write_file(a, a_content);
        write_file(out, pattern(100, 2));
    }
};

TEST_F(NewDataFile, IsUnnamedUntilItIsComplete) {
    ScriptedIo io;
    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {a_content}, 3001));
    EXPECT_EQ(io.unnamed_opened, 1);
    EXPECT_EQ(io.calls[Call::linkat_call], 1);
    EXPECT_EQ(io.calls[Call::renameat_call], 1);
    // The file's flush, then the folder's, so that the new name lasts a crash too.
    EXPECT_EQ(io.calls[Call::fsync_call], 2);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
}

// A stop that comes while the disk takes the last flush (a slow card) puts nothing in place: the earlier data file
// stays, whether the new one was unnamed or named, and nothing is left beside it.
TEST_F(NewDataFile, AStopDuringTheLastFlushPutsNothingInPlace) {
    for (const NewFile new_file : {NewFile::unnamed, NewFile::named}) {
        ScriptedIo io;
        if (new_file == NewFile::named)
            io.unnamed_errno = EOPNOTSUPP;
        class StoppedDuringFlush : public RecordingSink {
        public:
            explicit StoppedDuringFlush(const ScriptedIo& io)
                : m_io(io) {}
            bool stopping() override { return m_io.calls[Call::fsync_call] > 0; }

        private:
            const ScriptedIo& m_io;
        } stopped(io);
        const WriteResult result = write_data_file(out, {a}, stopped, CopyMethod::fastest, io);
        ASSERT_FALSE(result.has_value()) << "the data file was put in place after the stop";
        EXPECT_TRUE(result.error().cancelled);
        EXPECT_EQ(result.error().message, "The export was cancelled." + kept_sentence(out));
        EXPECT_EQ(io.calls[Call::renameat_call], 0);
        EXPECT_EQ(read_file(out), pattern(100, 2));
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
    }
}

// A list file is put in place as a data file is: a stop that came while the disk took it keeps the earlier list.
TEST_F(NewDataFile, AStopBeforeTheListIsPutInPlaceKeepsTheEarlierList) {
    const std::string list = folder.file("boot.list");
    write_file(list, pattern(10, 4));
    class Stopped : public RecordingSink {
    public:
        bool stopping() override { return true; }
    } stopped;
    const auto saved = write_name_list(list, {a}, &stopped);
    ASSERT_FALSE(saved.has_value()) << "the list was put in place after the stop";
    EXPECT_TRUE(saved.error().cancelled);
    EXPECT_EQ(read_file(list), pattern(10, 4));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "boot.list", "out.dat"}));
}

// The link that names the unnamed file: where /proc is missing (its link fails with ENOENT), the file's own
// descriptor names it; a name that another file took meanwhile (EEXIST) is tried again with another.
TEST_F(NewDataFile, ALinkRefusedOnceIsMadeAnotherWay) {
    for (const int refusal : {ENOENT, EEXIST}) {
        ScriptedIo io;
        io.faults.push_back({Call::linkat_call, 1, refusal});
        const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
        ASSERT_TRUE(result.has_value()) << std::strerror(refusal) << ": " << result.error().message;
        EXPECT_EQ(io.calls[Call::linkat_call], 2);
        EXPECT_TRUE(data_file_matches(read_file(out), {a_content}, 3001));
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
    }
}

// A folder that the user may search but not list (its open for reading refused with EACCES) is opened as a
// path: it still takes the unnamed file and its name, and only its flush is left out.
TEST_F(NewDataFile, AFolderThatCannotBeListedIsOpenedAsAPath) {
    ScriptedIo io;
    io.faults.push_back({Call::openat_call, 1, EACCES});
    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {a_content}, 3001));
    // The refused open, the open as a path, the unnamed file.
    EXPECT_EQ(io.calls[Call::openat_call], 3);
    EXPECT_EQ(io.unnamed_opened, 1);
    EXPECT_EQ(io.calls[Call::linkat_call], 1);
    // The file's flush only: a folder opened as a path cannot be flushed.
    EXPECT_EQ(io.calls[Call::fsync_call], 1);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
}

// Any other refusal of the folder fails the export before anything is made.
TEST_F(NewDataFile, AFolderThatCannotBeOpenedFailsTheExport) {
    ScriptedIo io;
    io.faults.push_back({Call::openat_call, 1, EIO});
    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().error_number, EIO);
    EXPECT_EQ(io.calls[Call::openat_call], 1);
    EXPECT_EQ(read_file(out), pattern(100, 2));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
}

TEST_F(NewDataFile, FilesystemWithoutUnnamedFilesGetsANamedTemporaryFile) {
    ScriptedIo io;
    io.unnamed_errno = EOPNOTSUPP;
    std::vector<std::string> names_during;
    sink.hook = [&](const Report& report) {
        if (report.kind == Report::sector)
            names_during = folder.names();
        return true;
    };
    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {a_content}, 3001));
    EXPECT_EQ(io.unnamed_opened, 0);
    ASSERT_EQ(names_during.size(), 3U);
    EXPECT_TRUE(names_during[0].starts_with(".out.dat.") && names_during[0].ends_with(".part")) << names_during[0];
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
}

// A disk is written in place, and flushed before the export says it is done.
TEST_F(NewDataFile, ADiskIsFlushedAtTheEnd) {
    const LoopDevice disk(folder.path(), std::size_t{4} << 20);
    if (disk.path().empty())
        GTEST_SKIP() << "no loop device can be made here (it takes root and the loop driver)";
    ScriptedIo io;
    const WriteResult result = write_data_file(disk.path(), {a}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(io.calls[Call::fsync_call], 1);
    Bytes start = read_file(disk.path());
    start.resize(512 * 3002);
    EXPECT_TRUE(data_file_matches(start, {a_content}, 3001));
}

// A program killed in the middle of an export (or a crash, or a power cut) leaves no file behind.
TEST_F(NewDataFile, KilledExportLeavesNothing) {
    const Bytes before = read_file(out);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sink.hook = [](const Report& report) {
            if (report.kind == Report::sector)
                ::kill(::getpid(), SIGKILL);
            return true;
        };
        [[maybe_unused]] const WriteResult result = write_data_file(out, {a}, sink);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the export was not killed in its middle";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
    EXPECT_EQ(read_file(out), before);
}

// Where the filesystem has no unnamed files, a part file whose writer died (killed in the middle of an export, as
// a crash or a power cut would) is removed by the next export to the same name. Every other entry stays: names
// that are not this name's part files, and what is no regular file.
TEST_F(NewDataFile, APartFileThatOutlivedItsWriterIsRemovedByTheNextExport) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScriptedIo io;
        io.unnamed_errno = EOPNOTSUPP;
        sink.hook = [](const Report& report) {
            if (report.kind == Report::sector)
                ::kill(::getpid(), SIGKILL);
            return true;
        };
        [[maybe_unused]] const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the export was not killed in its middle";
    const std::vector<std::string> left = folder.names();
    ASSERT_EQ(left.size(), 3U);
    EXPECT_TRUE(left[0].starts_with(".out.dat.") && left[0].ends_with(".part")) << left[0];

    const std::vector<std::string> others{".other.dat.5.part", ".out.dat.12x.part", ".out.dat.6.part",
                                          ".out.dat.7.part", ".out.dat.8.part.keep"};
    write_file(folder.file(others[0]), pattern(10, 5));
    write_file(folder.file(others[1]), pattern(10, 5));
    ASSERT_EQ(::mkdir(folder.file(others[2]).c_str(), 0755), 0);
    ASSERT_EQ(::symlink(a.c_str(), folder.file(others[3]).c_str()), 0);
    write_file(folder.file(others[4]), pattern(10, 5));
    ScriptedIo io;
    io.unnamed_errno = EOPNOTSUPP;
    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {a_content}, 3001));
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"a", "out.dat"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
}

// Two exports to one name at once, on a filesystem without unnamed files: the second leaves the first one's part
// file alone, since its writer holds its lock, and the first still puts it in place.
TEST_F(NewDataFile, ALiveWritersPartFileIsKept) {
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        ScriptedIo io;
        io.unnamed_errno = EOPNOTSUPP;
        bool held = false;
        sink.hook = [&](const Report& report) {
            char byte = 0;
            if (report.kind == Report::sector && !held) {
                held = true;
                return ::write(ready[1], "r", 1) == 1 && ::read(go[0], &byte, 1) == 1;
            }
            return true;
        };
        const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
        ::_exit(result.has_value() ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::vector<std::string> during = folder.names();
    ASSERT_EQ(during.size(), 3U);
    const std::string part = during[0];

    ScriptedIo io;
    io.unnamed_errno = EOPNOTSUPP;
    const WriteResult second = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(folder.names(), during) << "the live writer's part file " << part << " was removed";

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first export failed: " << status;
    for (const int end : {ready[0], ready[1], go[0], go[1]})
        ::close(end);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
    EXPECT_TRUE(data_file_matches(read_file(out), {a_content}, 3001));
}

// A path of PATH_MAX - 1 bytes is legal; the temporary name must not make it too long.
TEST_F(NewDataFile, OutputPathOfTheLongestLegalLength) {
    constexpr std::size_t longest = PATH_MAX - 1;
    std::string dir = folder.path();
    while (longest - dir.size() > 1 + 255) {
        const std::size_t length = std::min<std::size_t>(250, longest - dir.size() - 102);
        dir += '/';
        dir.append(length, 'd');
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << std::strerror(errno);
    }
    const std::string long_out = dir + "/" + std::string(longest - dir.size() - 1, 'o');
    ASSERT_EQ(long_out.size(), longest);
    // Created, then replaced.
    const WriteResult created = write_data_file(long_out, {a}, sink);
    ASSERT_TRUE(created.has_value()) << created.error().message;
    write_file(long_out, pattern(10, 4));
    const WriteResult replaced = write_data_file(long_out, {a}, sink);
    ASSERT_TRUE(replaced.has_value()) << replaced.error().message;
    EXPECT_TRUE(data_file_matches(read_file(long_out), {a_content}, 3001));
    EXPECT_EQ(ScratchFolder::names_in(dir).size(), 1U);
}

} // namespace
} // namespace quorbel::test
