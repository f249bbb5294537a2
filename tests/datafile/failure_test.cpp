#include "datafile/data_file.h"
#include "datafile/file_io.h"
#include "scripted_io.h"
#include "test_support.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A folder with two inputs and an earlier data file at out.dat; every failure must leave exactly these,
// the earlier data file byte for byte, and no open descriptor.
class Failure : public ::testing::TestWithParam<CopyMethod> {
protected:
    ScratchFolder folder;
    const std::string a = folder.file("a");
    const std::string b = folder.file("b");
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(1234, 99);
    RecordingSink sink;
    std::size_t descriptors_before = 0;

    void SetUp() override {
        write_file(a, pattern(3000 * 512 + 17, 1));
        write_file(b, pattern(700, 2));
        write_file(out, previous);
        descriptors_before = open_descriptors();
    }

    WriteResult run(const std::vector<std::string>& inputs, FileIo& io = system_file_io()) {
        return write_data_file(out, inputs, sink, GetParam(), io);
    }

    // The failure names the file and the reason, and nothing the user had is lost.
    void expect_failure(const WriteResult& result, const std::string& path, const std::string& message,
                        const std::vector<std::string>& names = {"a", "b", "out.dat"}) {
        ASSERT_FALSE(result.has_value()) << "the export reported success";
        EXPECT_EQ(result.error().path, path);
        EXPECT_EQ(result.error().message, message);
        EXPECT_EQ(read_file(out), previous);
        EXPECT_EQ(folder.names(), names);
        EXPECT_EQ(open_descriptors(), descriptors_before);
    }
};

TEST_P(Failure, FullDiskAsTheTarget) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "this system has no writable /dev/full";
    const WriteResult result = write_data_file("/dev/full", {a, b}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().path, "/dev/full");
    EXPECT_EQ(result.error().message, "Could not write \"/dev/full\": No space left on device");
    EXPECT_EQ(result.error().error_number, ENOSPC);
    EXPECT_FALSE(result.error().cancelled);
    EXPECT_EQ(open_descriptors(), descriptors_before);
}

// The output takes a number of bytes in short pieces, then is full: in the table sector, right after
// it, inside a run, at a sector report, in the last sector of the first file.
TEST_P(Failure, OutputThatFillsUpAfterSomeBytes) {
    for (const std::size_t budget : {std::size_t{0}, std::size_t{100}, std::size_t{512}, std::size_t{512 + 1000},
                                     std::size_t{512 * 1025}, std::size_t{512 * 3001}, std::size_t{512 * 3002}}) {
        SCOPED_TRACE("output budget " + std::to_string(budget));
        ScriptedIo io;
        io.output_budget = budget;
        io.max_write_per_call = 4000;
        io.max_copy_per_call = 4000;
        expect_failure(run({a, b}, io), out, "Could not write \"" + out + "\": No space left on device");
    }
}

TEST_P(Failure, UnreadableInputIsNamed) {
    ScriptedIo io;
    io.read_errno = EIO;
    io.copy_errno = EIO;
    expect_failure(run({b, a}, io), b, "Could not read \"" + b + "\": Input/output error");
}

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
    EXPECT_EQ(result.error().message, "Could not read \"" + a + "\": " + change.reason);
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
        return std::string(std::get<0>(param_info.param).name) +
               (std::get<1>(param_info.param) == CopyMethod::fastest ? "_fastest" : "_buffered");
    });

TEST_P(Failure, InputMissingWhenMeasured) {
    ASSERT_EQ(::unlink(b.c_str()), 0);
    expect_failure(run({a, b}), b, "Could not read \"" + b + "\": No such file or directory", {"a", "out.dat"});
    EXPECT_EQ(sink.reports, std::vector<Report>{{Report::measuring}});
}

TEST_P(Failure, InputDeletedAfterItWasMeasured) {
    sink.hook = [&](const Report& report) {
        if (report == Report{Report::file_start, 2, 2})
            ::unlink(b.c_str());
        return true;
    };
    expect_failure(run({a, b}), b, "Could not open \"" + b + "\": No such file or directory", {"a", "out.dat"});
}

TEST_P(Failure, EmptyInputDeletedOrFilledAfterItWasMeasured) {
    const std::string empty = folder.file("empty");
    write_file(empty, {});
    sink.hook = [&](const Report& report) {
        if (report == Report{Report::file_start, 2, 3})
            ::unlink(empty.c_str());
        return true;
    };
    expect_failure(run({b, empty, a}), empty, "Could not read \"" + empty + "\": No such file or directory");

    write_file(empty, {});
    sink.hook = [&](const Report& report) {
        if (report == Report{Report::file_start, 2, 3})
            write_file(empty, {1, 2, 3});
        return true;
    };
    expect_failure(run({b, empty, a}), empty, "Could not read \"" + empty + "\": " + longer,
                   {"a", "b", "empty", "out.dat"});
}

TEST_P(Failure, InputOf2GiBIsRefused) {
    const std::string huge = folder.file("huge");
    write_file(huge, {});
    ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 31), 0); // sparse: takes no room on the disk
    expect_failure(run({b, huge}), huge,
                   "Could not pack \"" + huge + "\": Files of 2 GiB (2147483648 bytes) or more cannot be packed",
                   {"a", "b", "huge", "out.dat"});
}

TEST_P(Failure, InputThatIsAFolderIsRefused) {
    const std::string sub = folder.file("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    expect_failure(run({a, sub}), sub, "Could not pack \"" + sub + "\": Not a regular file",
                   {"a", "b", "out.dat", "sub"});
}

TEST_P(Failure, MoreInputsThanSlotsAreRefused) {
    const std::vector<std::string> inputs(65, b);
    expect_failure(run(inputs), out, "Could not write \"" + out + "\": At most 64 files can be packed, not 65");
}

// The output names an input: the same path, another name of the same file, or a link either way.
TEST_P(Failure, OutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    const Bytes b_content = read_file(b);
    const std::string hard = folder.file("hard");
    const std::string to_b = folder.file("to_b");
    const std::string to_out = folder.file("to_out");
    ASSERT_EQ(::link(b.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink("b", to_b.c_str()), 0);
    ASSERT_EQ(::symlink("out.dat", to_out.c_str()), 0);
    const std::vector<std::string> all{"a", "b", "hard", "out.dat", "to_b", "to_out"};
    struct Case {
        std::string output;
        std::vector<std::string> inputs;
        std::string same;
    };
    for (const Case& refused :
         {Case{b, {a, b}, b}, Case{hard, {a, b}, b}, Case{to_b, {b}, b}, Case{out, {a, to_out}, to_out}}) {
        SCOPED_TRACE(refused.output);
        sink.reports.clear();
        const WriteResult result = write_data_file(refused.output, refused.inputs, sink, GetParam());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().path, refused.output);
        EXPECT_EQ(result.error().message, "Could not write \"" + refused.output + "\": It is the same file as \"" +
                                              refused.same + "\", one of the files to pack");
        EXPECT_TRUE(sink.reports.empty());
        EXPECT_EQ(read_file(b), b_content);
        EXPECT_EQ(read_file(out), previous);
        EXPECT_EQ(folder.names(), all);
    }
}

TEST_P(Failure, CancelledFromTheSink) {
    for (const Report& stop :
         {Report{Report::measuring}, Report{Report::file_start, 2, 2}, Report{Report::sector, 2048, 3001}}) {
        SCOPED_TRACE(::testing::PrintToString(stop));
        sink.reports.clear();
        sink.hook = [&](const Report& report) { return !(report == stop); };
        const WriteResult result = run({a, b});
        expect_failure(result, out, "The export was cancelled.");
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().cancelled);
        EXPECT_EQ(result.error().error_number, 0);
        EXPECT_EQ(sink.reports.back(), stop);
    }
}

TEST_P(Failure, ExportToAFolderThatDoesNotExist) {
    const std::string nowhere = folder.file("missing/out.dat");
    const WriteResult result = write_data_file(nowhere, {a}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Could not create \"" + nowhere + "\": No such file or directory");
    EXPECT_EQ(result.error().error_number, ENOENT);
    EXPECT_TRUE(sink.reports.empty());
}

TEST_P(Failure, ExportOntoAFolder) {
    const WriteResult result = write_data_file(folder.path(), {a}, sink, GetParam());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Could not create \"" + folder.path() + "\": Is a directory");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "b", "out.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Methods, Failure, ::testing::Values(CopyMethod::fastest, CopyMethod::buffered),
                         [](const auto& param_info) {
                             return param_info.param == CopyMethod::fastest ? "fastest" : "buffered";
                         });

} // namespace
} // namespace quorbel::test
