// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "scripted_io.h"
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

std::string method_name(CopyMethod method) {
    return method == CopyMethod::fastest ? "fastest" : "buffered";
}

// A folder with two inputs and an earlier data file at out.dat; every failure must leave exactly these,
// the earlier data file byte for byte, and no open descriptor.
template <class Param> class FailureFixture : public ::testing::TestWithParam<Param> {
protected:
    ScratchFolder folder;
    const std::string a = folder.file("a");
    const std::string b = folder.file("b");
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    RecordingSink sink;
    std::size_t descriptors_before = 0;

    [[nodiscard]] virtual CopyMethod method() const = 0;

    void SetUp() override {
        write_file(a, pattern(3000 * 512 + 17, 1));
        write_file(b, pattern(700, 2));
        write_file(out, previous);
        descriptors_before = open_descriptors();
    }

    WriteResult run(const std::vector<std::string>& inputs, FileIo& io = system_file_io()) {
        return write_data_file(out, inputs, sink, method(), io);
    }

    // The failure names the file and the reason and says that out.dat is unchanged, and nothing the user
    // had is lost.
    void expect_failure(const WriteResult& result, const std::string& path, const std::string& reason,
                        const std::vector<std::string>& names = {"a", "b", "out.dat"}) {
        ASSERT_FALSE(result.has_value()) << "the export reported success";
        EXPECT_EQ(result.error().path, path);
        EXPECT_EQ(result.error().message, reason + kept_sentence(out));
        EXPECT_EQ(read_file(out), previous);
        EXPECT_EQ(folder.names(), names);
        EXPECT_EQ(open_descriptors(), descriptors_before);
    }
};

class Failure : public FailureFixture<CopyMethod> {
protected:
    [[nodiscard]] CopyMethod method() const override { return GetParam(); }
};

TEST_P(Failure, FullDiskAsTheTarget) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "this system has no writable /dev/full";
    const WriteResult result = write_data_file("/dev/full", {a, b}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().path, "/dev/full");
    EXPECT_EQ(result.error().message,
              "Could not write \"/dev/full\": No space left on device." + kept_sentence("/dev/full"));
    EXPECT_EQ(result.error().error_number, ENOSPC);
    EXPECT_FALSE(result.error().cancelled);
    EXPECT_EQ(open_descriptors(), descriptors_before);
}

TEST_P(Failure, UnreadableInputIsNamed) {
    ScriptedIo io;
    io.read_errno = EIO;
    io.copy_errno = EIO;
    expect_failure(run({b, a}, io), b, "Could not read \"" + b + "\": Input/output error.");
}

TEST_P(Failure, InputMissingWhenMeasured) {
    ASSERT_EQ(::unlink(b.c_str()), 0);
    expect_failure(run({a, b}), b, "Could not read \"" + b + "\": No such file or directory.", {"a", "out.dat"});
    EXPECT_EQ(sink.reports, std::vector<Report>{{Report::measuring}});
}

// The inputs that passed the check are copied through the descriptors they were checked by: one deleted,
// or replaced by another file or by a pipe, after it was measured is still packed as it was then.
TEST_P(Failure, InputDeletedOrReplacedAfterItWasMeasuredIsPackedAsChecked) {
    const std::string empty = folder.file("empty");
    write_file(empty, {});
    const Bytes a_content = read_file(a);
    const Bytes b_content = read_file(b);
    const std::vector<std::function<void(const std::string&)>> changes{
        [](const std::string& path) { ::unlink(path.c_str()); },
        [](const std::string& path) {
            ::unlink(path.c_str());
            write_file(path, pattern(5000, 7));
        },
        [](const std::string& path) {
            ::unlink(path.c_str());
            ::mkfifo(path.c_str(), 0600);
        },
    };
    for (std::size_t change = 0; change < changes.size(); ++change) {
        write_file(b, b_content);
        ::unlink(empty.c_str());
        write_file(empty, {});
        sink.hook = [&](const Report& report) {
            if (report == Report{Report::file_start, 2, 3}) {
                changes[change](b);
                changes[change](empty);
            }
            return true;
        };
        const WriteResult result = run({a, b, empty}); // b's file start comes first, then empty's
        ASSERT_TRUE(result.has_value()) << "change " << change << ": " << result.error().message;
        EXPECT_TRUE(data_file_matches(read_file(out), {a_content, b_content, {}}, 3001 + 2)) << "change " << change;
        EXPECT_EQ(open_descriptors(), descriptors_before);
    }
}

// An empty input that gained bytes after it was measured: the table has no room for them.
TEST_P(Failure, EmptyInputFilledAfterItWasMeasured) {
    const std::string empty = folder.file("empty");
    write_file(empty, {});
    sink.hook = [&](const Report& report) {
        if (report == Report{Report::file_start, 2, 3})
            write_file(empty, {1, 2, 3});
        return true;
    };
    expect_failure(run({b, empty, a}), empty,
                   "Could not read \"" + empty + "\": The file became longer during the export.",
                   {"a", "b", "empty", "out.dat"});
}

TEST_P(Failure, InputOf2GiBIsRefused) {
    const std::string huge = folder.file("huge");
    write_file(huge, {});
    ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 31), 0); // sparse: takes no room on the disk
    expect_failure(run({b, huge}), huge,
                   "Could not pack \"" + huge +
                       "\": Files of 2 GiB (2147483648 bytes) or more cannot be packed into a data file.",
                   {"a", "b", "huge", "out.dat"});
}

TEST_P(Failure, InputThatIsAFolderIsRefused) {
    const std::string sub = folder.file("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    expect_failure(run({a, sub}), sub, "Could not pack \"" + sub + "\": Not a regular file.",
                   {"a", "b", "out.dat", "sub"});
}

// Files that the system makes up as they are read report a length of 0.
TEST_P(Failure, InputWhoseLengthIsNotKnownInAdvance) {
    const std::string made_up = "/proc/self/status";
    struct stat status {};
    if (::stat(made_up.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0)
        GTEST_SKIP() << "this system has no /proc/self/status of length 0";
    expect_failure(run({b, made_up}), made_up,
                   "Could not pack \"" + made_up +
                       "\": Its length is not known in advance: the system reports 0 bytes, yet it holds data.");
}

// The system reports more bytes than reading the file yields (as some /sys files do): the file did not
// become shorter, its length was not what the system said.
TEST_P(Failure, InputThatHoldsFewerBytesThanReported) {
    ScriptedIo io;
    io.copy_errno = EXDEV; // the bytes go through reads
    io.read_ends_after = 3000;
    expect_failure(run({a, b}, io), a,
                   "Could not read \"" + a + "\": The file holds fewer bytes than the system reported as its length.");
}

TEST_P(Failure, MoreInputsThanSlotsAreRefused) {
    const std::vector<std::string> inputs(65, b);
    expect_failure(run(inputs), out, "Could not write \"" + out + "\": At most 64 files can be packed, not 65.");
}

TEST_P(Failure, ExportToAFolderThatDoesNotExist) {
    const std::string nowhere = folder.file("missing/out.dat");
    const WriteResult result = write_data_file(nowhere, {a}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "Could not create \"" + nowhere + "\": No such file or directory." + not_created_sentence(nowhere));
    EXPECT_EQ(result.error().error_number, ENOENT);
    EXPECT_TRUE(sink.reports.empty());
}

TEST_P(Failure, ExportOntoAFolder) {
    const WriteResult result = write_data_file(folder.path(), {a}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "Could not create \"" + folder.path() + "\": Is a directory." + kept_sentence(folder.path()));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "b", "out.dat"}));
}

TEST_P(Failure, ExportToNoPathNamesNoFile) {
    const WriteResult result = write_data_file("", {a}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "Could not create \"\": No such file or directory. The data file was not written.");
}

// The output takes a number of bytes in short pieces, then is full: in the table sector, right after
// it, inside a run, at a sector report, in the last sector of the first file.
class FullOutput : public FailureFixture<std::tuple<std::size_t, CopyMethod>> {
protected:
    [[nodiscard]] CopyMethod method() const override { return std::get<1>(GetParam()); }
};

TEST_P(FullOutput, FailsWithTheEarlierFileKept) {
    ScriptedIo io;
    io.output_budget = std::get<0>(GetParam());
    io.max_write_per_call = 4000;
    io.max_copy_per_call = 4000;
    expect_failure(run({a, b}, io), out, "Could not write \"" + out + "\": No space left on device.");
}

INSTANTIATE_TEST_SUITE_P(Budgets, FullOutput,
                         ::testing::Combine(::testing::Values(std::size_t{0}, std::size_t{100}, std::size_t{512},
                                                              std::size_t{512 + 1000}, std::size_t{512 * 1025},
                                                              std::size_t{512 * 3001}, std::size_t{512 * 3002}),
                                            ::testing::Values(CopyMethod::fastest, CopyMethod::buffered)),
                         [](const auto& param_info) {
                             return "after_" + std::to_string(std::get<0>(param_info.param)) + "_bytes_" +
                                    method_name(std::get<1>(param_info.param));
                         });

// The output names an input: the same path, another name of the same file, or a link either way.
struct SameFile {
    const char* name;
    const char* output;
    std::vector<std::string> inputs;
    const char* same;
};

class OutputIsAnInput : public FailureFixture<std::tuple<SameFile, CopyMethod>> {
protected:
    [[nodiscard]] CopyMethod method() const override { return std::get<1>(GetParam()); }
};

TEST_P(OutputIsAnInput, IsRefusedBeforeAnythingIsWritten) {
    const SameFile& refused = std::get<0>(GetParam());
    const Bytes b_content = read_file(b);
    ASSERT_EQ(::link(b.c_str(), folder.file("hard").c_str()), 0);
    ASSERT_EQ(::symlink("b", folder.file("to_b").c_str()), 0);
    ASSERT_EQ(::symlink("out.dat", folder.file("to_out").c_str()), 0);
    const std::string output = folder.file(refused.output);
    std::vector<std::string> inputs;
    for (const std::string& name : refused.inputs)
        inputs.push_back(folder.file(name));

    const WriteResult result = write_data_file(output, inputs, sink, method());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().path, output);
    EXPECT_EQ(result.error().message, "Could not write \"" + output + "\": It is the same file as \"" +
                                          folder.file(refused.same) + "\", one of the files to pack." +
                                          kept_sentence(output));
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(read_file(b), b_content);
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "b", "hard", "out.dat", "to_b", "to_out"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputIsAnInput,
    ::testing::Combine(::testing::Values(SameFile{"same_path", "b", {"a", "b"}, "b"},
                                         SameFile{"hard_link", "hard", {"a", "b"}, "b"},
                                         SameFile{"link_to_input", "to_b", {"b"}, "b"},
                                         SameFile{"input_is_a_link", "out.dat", {"a", "to_out"}, "to_out"}),
                       ::testing::Values(CopyMethod::fastest, CopyMethod::buffered)),
    [](const auto& param_info) {
        return std::string(std::get<0>(param_info.param).name) + "_" + method_name(std::get<1>(param_info.param));
    });

// A call that a signal interrupted, as one that waits on a pipe that nobody reads would be.
struct InterruptedCall {
    const char* name;
    ScriptedIo::Call call;
    int on_call;
    CopyMethod method;
};

void PrintTo(const InterruptedCall& interrupted, std::ostream* out) {
    *out << interrupted.name;
}

class Interrupted : public FailureFixture<InterruptedCall> {
protected:
    [[nodiscard]] CopyMethod method() const override { return GetParam().method; }
    void interrupt(ScriptedIo& io) const { io.faults = {{GetParam().call, GetParam().on_call, EINTR}}; }
};

TEST_P(Interrupted, StopsTheExportThereWhenTheSinkIsStopping) {
    ScriptedIo io;
    interrupt(io);
    sink.stop_when_interrupted = true;
    const WriteResult result = run({a, b}, io);
    expect_failure(result, out, "The export was cancelled.");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(sink.stop_questions, 1);
}

TEST_P(Interrupted, IsMadeAgainWhenTheSinkGoesOn) {
    ScriptedIo io;
    interrupt(io);
    const WriteResult result = run({a, b}, io);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(read_file(out), {read_file(a), read_file(b)}, *result));
    // Once at the interruption, once more before the new data file is put in place.
    EXPECT_EQ(sink.stop_questions, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Interrupted,
    ::testing::Values(InterruptedCall{"table_write", ScriptedIo::write_call, 1, CopyMethod::fastest},
                      InterruptedCall{"into_the_pipe", ScriptedIo::copy_call, 2, CopyMethod::fastest},
                      InterruptedCall{"out_of_the_pipe", ScriptedIo::pipe_out_call, 2, CopyMethod::fastest},
                      InterruptedCall{"buffered_write", ScriptedIo::write_call, 3, CopyMethod::buffered},
                      InterruptedCall{"read", ScriptedIo::read_call, 2, CopyMethod::buffered}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class Cancelled : public FailureFixture<std::tuple<Report, CopyMethod>> {
protected:
    [[nodiscard]] CopyMethod method() const override { return std::get<1>(GetParam()); }
};

TEST_P(Cancelled, FromTheSinkLeavesNothing) {
    const Report stop = std::get<0>(GetParam());
    sink.hook = [&](const Report& report) { return !(report == stop); };
    const WriteResult result = run({a, b});
    expect_failure(result, out, "The export was cancelled.");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(result.error().error_number, 0);
    EXPECT_EQ(sink.reports.back(), stop);
}

INSTANTIATE_TEST_SUITE_P(Reports, Cancelled,
                         ::testing::Combine(::testing::Values(Report{Report::measuring},
                                                              Report{Report::file_start, 2, 2},
                                                              Report{Report::sector, 2048, 3001}),
                                            ::testing::Values(CopyMethod::fastest, CopyMethod::buffered)),
                         [](const auto& param_info) {
                             const Report& stop = std::get<0>(param_info.param);
                             const char* kind = stop.kind == Report::measuring    ? "at_measuring"
                                                : stop.kind == Report::file_start ? "at_file_start"
                                                                                  : "at_sector";
                             return std::string(kind) + "_" + method_name(std::get<1>(param_info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Methods, Failure, ::testing::Values(CopyMethod::fastest, CopyMethod::buffered),
                         [](const auto& param_info) { return method_name(param_info.param); });

struct Change {
    const char* name;
    Report when; // the report at which the input changes
    std::function<void(const std::string&)> change;
    const char* reason;
};

void PrintTo(const Change& change, std::ostream* out_stream) {
    *out_stream << change.name;
}

void resize(const std::string& path, off_t length) {
    ASSERT_EQ(::truncate(path.c_str(), length), 0);
}

void append(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

class InputChange : public ::testing::TestWithParam<std::tuple<Change, CopyMethod>> {};

// Input a (3000 sectors and 17 bytes) changes its length between its measurement and the end of its copy.
TEST_P(InputChange, EndsTheExportNamingTheFile) {
    const auto& [change, method] = GetParam();
    ScratchFolder folder;
    const std::string a = folder.file("a");
    const std::string out = folder.file("out.dat");
    write_file(a, pattern(3000 * 512 + 17, 1));
    const Bytes previous = pattern(100, 5);
    write_file(out, previous);
    RecordingSink sink;
    sink.hook = [&](const Report& report) {
        if (report == change.when)
            change.change(a);
        return true;
    };
    const WriteResult result = write_data_file(out, {a}, sink, method);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().path, a);
    EXPECT_EQ(result.error().message, "Could not read \"" + a + "\": " + change.reason + "." + kept_sentence(out));
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
}

const char* const shorter = "The file became shorter during the export";
const char* const longer = "The file became longer during the export";

INSTANTIATE_TEST_SUITE_P(
    Changes, InputChange,
    ::testing::Combine(
        ::testing::Values(
            Change{"truncated_before_its_copy", {Report::file_start, 1, 1}, [](auto& p) { resize(p, 1000); }, shorter},
            Change{"emptied_before_its_copy", {Report::file_start, 1, 1}, [](auto& p) { resize(p, 0); }, shorter},
            Change{"extended_before_its_copy", {Report::file_start, 1, 1}, [](auto& p) { append(p); }, longer},
            Change{"truncated_during_its_copy",
                   {Report::sector, 1024, 3001},
                   [](auto& p) { resize(p, 1500 * 512); },
                   shorter},
            Change{"loses_its_last_byte_during_its_copy",
                   {Report::sector, 2048, 3001},
                   [](auto& p) { resize(p, 3000 * 512 + 16); },
                   shorter},
            Change{"extended_during_its_copy", {Report::sector, 2048, 3001}, [](auto& p) { append(p); }, longer}),
        ::testing::Values(CopyMethod::fastest, CopyMethod::buffered)),
    [](const auto& param_info) {
        return std::string(std::get<0>(param_info.param).name) + "_" + method_name(std::get<1>(param_info.param));
    });

} // namespace
} // namespace quorbel::test
