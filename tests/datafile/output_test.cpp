// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "scripted_io.h"
#include "test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quorbel::test {
namespace {

// Runs write_data_file against real files, links, pipes and devices in a scratch folder, then
// checks its result, the bytes that arrived, file modes and the names left behind. The first tests
// let the folder take a new file beside the old one, or write to pipes and devices that are used
// as they stand. Later tests seal the folder, so an existing file has to be emptied and written in
// place. There a table of early failures must leave the old bytes whole, while a failure after
// emptying must say that the file is incomplete. Sealing comes after the files are made.
class Output : public ::testing::Test {
protected:
    ScratchFolder folder;
    // Built from folder, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const std::string a = folder.file("a");
    const Bytes a_content = pattern(1500, 1);
    RecordingSink sink;

    void SetUp() override { write_file(a, a_content); }

    // The 3 is the count that write_data_file returns for this input: 1500 bytes take three units
    // of 512, as two hold just 1024.
    void expect_data_file(const std::string& path) { EXPECT_TRUE(data_file_matches(read_file(path), {a_content}, 3)); }
};

TEST_F(Output, ReplacesAnEarlierFileAndLeavesNothingElse) {
    const std::string out = folder.file("out.dat");
    write_file(out, pattern(9000, 7));
    // Modes that the umask would take away from a new file: the replaced file keeps them all.
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    // With this mask a newly created file could get at most 0600, so finding 0666 at the end shows
    // that the mode was carried over. The mask belongs to the whole process, so it is put back
    // before an assertion can leave the test.
    const mode_t mask = ::umask(077);
    const WriteResult result = write_data_file(out, {a}, sink);
    ::umask(mask);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    expect_data_file(out);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
    // stat also reports the file type in st_mode; masking with 07777 leaves the permission, set-id
    // and sticky bits for the comparison.
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666U);
}

TEST_F(Output, NewFileGetsTheModeOfANewFile) {
    // A new file asks for 0666 and the mask takes away 027, which leaves 0640. A temporary file's
    // private mode, such as 0600, would fail here.
    const mode_t mask = ::umask(027);
    const std::string out = folder.file("new.dat");
    const WriteResult result = write_data_file(out, {a}, sink);
    ::umask(mask);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
}

TEST_F(Output, SymbolicLinkStaysAndTheFileItNamesIsReplaced) {
    ASSERT_EQ(::mkdir(folder.file("real").c_str(), 0755), 0);
    const std::string real = folder.file("real/data.dat");
    write_file(real, pattern(100, 3));
    const std::string link = folder.file("link.dat");
    const std::string link_to_link = folder.file("link2.dat");
    // A relative target counts from the folder of the link, not from the working folder. The
    // second link holds an absolute path, so following link2.dat takes one step of each kind.
    ASSERT_EQ(::symlink("real/data.dat", link.c_str()), 0);
    ASSERT_EQ(::symlink(link.c_str(), link_to_link.c_str()), 0);

    const WriteResult result = write_data_file(link_to_link, {a}, sink);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    expect_data_file(real);
    struct stat status {};
    // lstat looks at the link itself. stat would follow it and report a regular file even where
    // the link is intact.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::lstat(link_to_link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "link.dat", "link2.dat", "real"}));
    // The target's folder is listed as well as the links' folder, so a temporary file left in
    // either one would show.
    EXPECT_EQ(ScratchFolder::names_in(folder.file("real")), std::vector<std::string>{"data.dat"});
}

TEST_F(Output, DanglingSymbolicLinkGetsTheFileItNames) {
    const std::string link = folder.file("link.dat");
    // The target does not exist yet and is relative, so the new file has to appear beside the link
    // under the name target.dat.
    ASSERT_EQ(::symlink("target.dat", link.c_str()), 0);
    const WriteResult result = write_data_file(link, {a}, sink);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    expect_data_file(folder.file("target.dat"));
    struct stat status {};
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// A pipe is written in place, as it stands: whoever reads it gets the data file. The data file here is
// smaller than the pipe's buffer, so the writer never waits for the reader.
TEST_F(Output, PipeIsWrittenInPlace) {
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first and without blocking: a blocking open would wait for a
    // writer, which this same thread starts later.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    const WriteResult result = write_data_file(fifo, {a}, sink);
    Bytes received;
    unsigned char buffer[4096];
    // Runs after the export has returned. Once the buffer is drained, read gives 0 if no writer is
    // left, or -1 if one still holds the pipe open, and either ends the loop.
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
        received.insert(received.end(), buffer, buffer + got);
    ::close(reader);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(data_file_matches(received, {a_content}, 3));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "pipe"}));
}

// With nothing reading the pipe the export fails at once instead of waiting for good.
TEST_F(Output, PipeWithoutReaderFails) {
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const WriteResult result = write_data_file(fifo, {a}, sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "Could not open \"" + fifo + "\": Nothing is reading from this pipe." + kept_sentence(fifo));
    // The failure has to come before the first progress report.
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(Output, CharacterDeviceIsWrittenInPlace) {
    const WriteResult result = write_data_file("/dev/null", {a}, sink);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Nothing can be read back from the device, so the returned count is the evidence that the
    // whole input was handled.
    EXPECT_EQ(*result, 3U);
}

// A file that the user may not write is not replaced, even though its folder would allow the rename.
// Root may write any file, so as root the export runs in a child process as an ordinary user, in a folder
// under the system's temporary folder, which that user can reach wherever the project lies.
TEST(OutputPermissions, ReadOnlyFileIsNotReplaced) {
    const uid_t nobody = 65534;
    const ScratchFolder folder(std::filesystem::temp_directory_path().string());
    const std::string in = folder.file("a");
    const std::string out = folder.file("out.dat");
    const Bytes previous = pattern(700, 9);
    write_file(in, pattern(1500, 1));
    write_file(out, previous);
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        // Owning the folder and the input lets the child read the input and rename within the
        // folder. What remains to stop it is the mode 0444 on the output.
        for (const std::string& path : {folder.path(), in, out})
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0) << path;
    }
    const std::string expected = "Could not write \"" + out + "\": Permission denied." + kept_sentence(out);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: after setuid the process no longer has the right to
        // change it.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(3);
        RecordingSink sink;
        const WriteResult result = write_data_file(out, {in}, sink);
        // A failed expectation in the child would not reach the parent's test result, so the child
        // prints the unexpected message and reports through its exit status. It leaves by _exit,
        // which skips the destructors and so keeps the parent's scratch folder out of its cleanup.
        if (!result.has_value() && result.error().message != expected)
            std::fprintf(stderr, "the export said: %s\n", result.error().message.c_str());
        ::_exit(result.has_value() ? 1 : result.error().message == expected ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: another message, 3: could not become an ordinary user";
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "out.dat"}));
}

TEST_F(Output, FolderWithoutRoomForATemporaryFileWritesTheExistingFileInPlace) {
    ASSERT_EQ(::mkdir(folder.file("closed").c_str(), 0755), 0);
    const std::string out = folder.file("closed/out.dat");
    write_file(out, pattern(5000, 4));
    // Sealed after out.dat is written, because the closed folder would no longer let that file be
    // created.
    Sealed closed(folder.file("closed"));
    // In a folder that stayed open the export could replace the file by a rename, and the test
    // would pass without touching the path it is meant for.
    if (!closed.sealed())
        GTEST_SKIP() << "this system lets no test close a folder to new files";
    const WriteResult result = write_data_file(out, {a}, sink);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    expect_data_file(out);
    EXPECT_EQ(ScratchFolder::names_in(folder.file("closed")), std::vector<std::string>{"out.dat"});
}

TEST_F(Output, FolderWithoutRoomAndNoFileToWriteInPlace) {
    ASSERT_EQ(::mkdir(folder.file("closed").c_str(), 0755), 0);
    const std::string out = folder.file("closed/out.dat");
    Sealed closed(folder.file("closed"));
    if (!closed.sealed())
        GTEST_SKIP() << "this system lets no test close a folder to new files";
    const WriteResult result = write_data_file(out, {a}, sink);
    ASSERT_FALSE(result.has_value());
    // Permission bits do not hold root back, so what stops root is another kind of refusal,
    // reported as EPERM; an ordinary user meets the permission bits and gets EACCES.
    const int expected_errno = ::geteuid() == 0 ? EPERM : EACCES;
    EXPECT_EQ(result.error().error_number, expected_errno);
    EXPECT_EQ(result.error().message,
              "Could not create \"" + out + "\": " + std::strerror(expected_errno) + "." + not_created_sentence(out));
    EXPECT_TRUE(ScratchFolder::names_in(folder.file("closed")).empty());
    EXPECT_TRUE(sink.reports.empty());
}

} // namespace
} // namespace quorbel::test

namespace quorbel::test {
namespace {

// An earlier data file in a folder that takes no new file, so the export has to write it in place.
struct InPlaceFiles {
    ScratchFolder folder;
    const std::string a = folder.file("a");
    // Still an open folder at this point; the fixture's SetUp creates it, fills it and then seals
    // it.
    const std::string closed_path = folder.file("closed");
    const std::string out = folder.file("closed/out.dat");
    const Bytes previous = pattern(5000, 4);
};

// The base is a parameter so that the plain tests and the table-driven ones share one setup.
// Inheriting from InPlaceFiles lets a test hand itself to the functions of a KeptCase.
template <class Base> class InPlaceFixture : public Base, protected InPlaceFiles {
protected:
    RecordingSink sink;
    ScriptedIo io;
    // Destroyed before the InPlaceFiles base, so the seal is gone by the time the scratch folder's
    // own destructor runs.
    std::unique_ptr<Sealed> closed;

    void SetUp() override {
        write_file(a, pattern(1500, 1));
        ASSERT_EQ(::mkdir(closed_path.c_str(), 0755), 0);
        write_file(out, previous);
        // A hard link gives the input a second name inside the closed folder, for the test whose
        // output is its own input. It has to be made before sealing, and it is why a_too appears
        // in the folder listings.
        ASSERT_EQ(::link(a.c_str(), folder.file("closed/a_too").c_str()), 0);
        closed = std::make_unique<Sealed>(closed_path);
        // A skip in SetUp also keeps the test body from running.
        if (!closed->sealed())
            GTEST_SKIP() << "this system lets no test close a folder to new files";
    }
};

// Whatever can be found out before the first byte is, before the file is emptied: each of these keeps it.
struct KeptCase {
    const char* name;
    // Called just before the export, so it can also set the sink's hook or script a fault for that
    // run.
    std::function<std::vector<std::string>(const InPlaceFiles&, RecordingSink&, ScriptedIo&)> prepare; // the inputs
    // The message up to the sentence about the kept file. It is a function because the paths exist
    // only once the fixture has its scratch folder.
    std::function<std::string(const InPlaceFiles&)> reason;
};

// googletest finds this by argument lookup and shows the case's name; the std::function members
// have no readable form of their own.
void PrintTo(const KeptCase& kept, std::ostream* out_stream) {
    *out_stream << kept.name;
}

class InPlaceKept : public InPlaceFixture<::testing::TestWithParam<KeptCase>> {};

TEST_P(InPlaceKept, FailureLeavesTheFileAsItWas) {
    const std::vector<std::string> inputs = GetParam().prepare(*this, sink, io);
    const WriteResult result = write_data_file(out, inputs, sink, CopyMethod::fastest, io);
    ASSERT_FALSE(result.has_value()) << "the export reported success";
    EXPECT_EQ(result.error().message, GetParam().reason(*this) + kept_sentence(out));
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(ScratchFolder::names_in(closed_path), (std::vector<std::string>{"a_too", "out.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, InPlaceKept,
    ::testing::Values(
        KeptCase{"missing_input",
                 [](const InPlaceFiles& f, RecordingSink&, ScriptedIo&) {
                     // The good input comes first, so the missing one has to be found before the
                     // output is emptied for the first.
                     return std::vector<std::string>{f.a, f.folder.file("missing")};
                 },
                 [](const InPlaceFiles& f) {
                     return "Could not read \"" + f.folder.file("missing") + "\": No such file or directory.";
                 }},
        KeptCase{
            "input_that_is_not_a_file",
            [](const InPlaceFiles& f, RecordingSink&, ScriptedIo&) {
                return std::vector<std::string>{f.a, f.folder.path()};
            },
            [](const InPlaceFiles& f) { return "Could not pack \"" + f.folder.path() + "\": Not a regular file."; }},
        KeptCase{"too_many_inputs",
                 [](const InPlaceFiles& f, RecordingSink&, ScriptedIo&) { return std::vector<std::string>(65, f.a); },
                 [](const InPlaceFiles& f) {
                     // 65 is one above the limit. The inputs are one file repeated, so the limit
                     // counts entries, not distinct files.
                     return "Could not write \"" + f.out + "\": At most 64 files can be packed, not 65.";
                 }},
        KeptCase{"cancel_while_measuring",
                 [](const InPlaceFiles& f, RecordingSink& sink, ScriptedIo&) {
                     // Returning false from the hook cancels at the first report, which therefore
                     // has to come before the output is emptied.
                     sink.hook = [](const Report&) { return false; };
                     return std::vector<std::string>{f.a};
                 },
                 [](const InPlaceFiles&) { return std::string("The export was cancelled."); }},
        KeptCase{"emptying_that_fails",
                 [](const InPlaceFiles& f, RecordingSink&, ScriptedIo& io) {
                     // ftruncate is the call that empties the output. When it fails with EIO the
                     // old bytes are still there, so the message may still promise a kept file.
                     io.faults.push_back({ScriptedIo::ftruncate_call, 1, EIO});
                     return std::vector<std::string>{f.a};
                 },
                 [](const InPlaceFiles& f) { return "Could not write \"" + f.out + "\": Input/output error."; }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class InPlace : public InPlaceFixture<::testing::Test> {};

TEST_F(InPlace, OutputThatIsAnInputKeepsTheFile) {
    // The two paths differ but name one file, so comparing path text would miss the match, and
    // emptying the output would destroy the input.
    const std::string a_too = folder.file("closed/a_too");
    const WriteResult result = write_data_file(a_too, {a}, sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Could not write \"" + a_too + "\": It is the same file as \"" + a +
                                          "\", one of the files to pack." + kept_sentence(a_too));
    EXPECT_EQ(read_file(a_too), read_file(a));
}

// Once emptied, a failure can no longer keep the file; the user is told so, by name.
TEST_F(InPlace, FullDiskAfterEmptyingSaysTheFileIsIncomplete) {
    // The budget is smaller than the 1500 bytes of input, so the space runs out partway through
    // writing, after the file was emptied.
    io.output_budget = 1000;
    const WriteResult result = write_data_file(out, {a}, sink, CopyMethod::fastest, io);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().path, out);
    EXPECT_EQ(result.error().message,
              "Could not write \"" + out + "\": No space left on device." + emptied_sentence(out));
    // The old file had 5000 bytes. A size of 1000 shows that it was emptied first and holds just
    // what fitted in the budget.
    EXPECT_EQ(read_file(out).size(), 1000U);
}

} // namespace
} // namespace quorbel::test
