// SPDX-License-Identifier: MIT
#include "datafile/file_io.h"
#include "datafile/posix_io.h"
#include "test_support.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorbel::test {
namespace {

struct SplitCase {
    const char* path;
    const char* folder;
    const char* name;
    const char* prefix; // folder_prefix
};

const SplitCase split_cases[] = {
    {"a/b/c.dat", "a/b", "c.dat", "a/b/"},
    {"c.dat", ".", "c.dat", ""},
    {"/c.dat", "/", "c.dat", "/"},
    {"/a/", "/a", "", "/a/"},
    {"", ".", "", ""},
};

TEST(SplitPath, FolderAndName) {
    for (const SplitCase& c : split_cases) {
        const PathParts parts = split_path(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(folder_prefix(c.path), c.prefix) << c.path;
    }
}

// A pipe hands its bytes over in the pieces they were written in; the full read gathers them up to the end.
TEST(ReadFull, GathersPiecesUpToTheEnd) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    ASSERT_EQ(::write(ends[1], "defg", 4), 4);
    ::close(ends[1]);
    std::array<char, 16> buffer{};
    const auto got = read_full(ends[0], buffer.data(), buffer.size());
    ::close(ends[0]);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(buffer.data(), *got), "abcdefg");
}

TEST(ReadFull, AtAnOffsetStopsAtTheEndAndLeavesTheFileOffset) {
    ScratchFolder folder;
    const Bytes content = pattern(1000, 7);
    write_file(folder.file("f"), content);
    const UniqueFd fd = open_without_waiting(folder.file("f"));
    ASSERT_TRUE(fd.valid());
    Bytes buffer(600);
    const auto got = read_full_at(fd.get(), buffer.data(), buffer.size(), 700);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(*got, 300U);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 300), Bytes(content.begin() + 700, content.end()));
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
}

TEST(ReadFull, TellsTheSystemsReason) {
    std::array<char, 4> buffer{};
    EXPECT_EQ(read_full(-1, buffer.data(), buffer.size()), std::unexpected(EBADF));
    EXPECT_EQ(read_full_at(-1, buffer.data(), buffer.size(), 0), std::unexpected(EBADF));
}

struct OpenCase {
    AcceptedTypes accepted;
    const char* kind;   // what stands at the path: "file", "folder", "pipe", "device" or "missing"
    const char* reason; // the end of the message after the quoted name, or nullptr where the open succeeds
};

const OpenCase open_cases[] = {
    {AcceptedTypes::regular_file, "file", nullptr},
    {AcceptedTypes::regular_file, "folder", "Could not read: Not a regular file."},
    {AcceptedTypes::regular_file, "pipe", "Could not read: Not a regular file."},
    {AcceptedTypes::regular_file, "device", "Could not read: Not a regular file."},
    {AcceptedTypes::regular_file, "missing", "Could not open: No such file or directory."},
    {AcceptedTypes::file_or_block_device, "file", nullptr},
    {AcceptedTypes::file_or_block_device, "folder", "Could not read: Is a directory."},
    {AcceptedTypes::file_or_block_device, "pipe", "Could not read: Not a regular file or a block device."},
    {AcceptedTypes::file_or_block_device, "device", "Could not read: Not a regular file or a block device."},
    {AcceptedTypes::file_or_block_device, "missing", "Could not open: No such file or directory."},
};

// Each rule opens the files it takes with their blocking reads back, and refuses the others by their type,
// a pipe without waiting for its writer.
TEST(OpenForReading, TakesTheAcceptedTypesAndTellsTheOthers) {
    ScratchFolder folder;
    write_file(folder.file("file"), pattern(10, 1));
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    ::alarm(60); // a wait ends the test process instead of hanging the suite
    for (const OpenCase& c : open_cases) {
        const std::string path = std::string(c.kind) == "device" ? std::string("/dev/null") : folder.file(c.kind);
        struct stat status {};
        const auto opened = open_for_reading(path, c.accepted, &status);
        if (c.reason == nullptr) {
            ASSERT_TRUE(opened.has_value()) << c.kind << ": " << opened.error().message;
            EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0) << c.kind;
            EXPECT_EQ(status.st_size, 10) << c.kind;
            continue;
        }
        ASSERT_FALSE(opened.has_value()) << c.kind;
        std::string message = opened.error().message;
        const std::string shown = " \"" + path + "\"";
        ASSERT_NE(message.find(shown), std::string::npos) << message;
        EXPECT_EQ(message.erase(message.find(shown), shown.size()), c.reason) << c.kind;
    }
    ::alarm(0);
}

// Where the process is asleep in the kernel ("0" when it is not asleep), as /proc tells it.
std::string waiting_in(pid_t process) {
    std::ifstream wchan("/proc/" + std::to_string(process) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where;
}

// A pipe named as an input is refused by its type, before any open: a writer that waits for the pipe's first
// reader still waits after the refusal, where an open for reading (even one that does not wait) lets it go on.
TEST(OpenForReading, RefusesAPipeWithoutOpeningIt) {
    ScratchFolder folder;
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::open(pipe.c_str(), O_WRONLY);
        ::_exit(0);
    }
    // Until the writer waits in its open (the kernel's fifo_open waits in wait_for_partner).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waiting_in(writer) != "wait_for_partner" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool seen_waiting = waiting_in(writer) == "wait_for_partner";

    RecordingSink sink;
    const WriteResult written = write_data_file(folder.file("out"), {pipe}, sink);
    const std::string after = waiting_in(writer);

    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); // lets the writer end
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(reader);
    if (!seen_waiting)
        GTEST_SKIP() << "this system does not tell where a process waits (/proc/PID/wchan)";
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find("Not a regular file"), std::string::npos) << written.error().message;
    EXPECT_EQ(after, "wait_for_partner");
}

// A write that takes nothing and gives no reason is told, not retried for ever.
TEST(WriteFull, AWriteThatTakesNothingFails) {
    class TakesNothing : public FileIo {
        ssize_t write(int, const void*, std::size_t) override { return 0; }
    } io;
    const auto written = write_full(io, 1, "x", 1, "/x/out.dat");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "Could not write \"/x/out.dat\": The system accepted no more bytes.");
}

// The hooks end the write where they say so: after a piece, false ends it as complete.
TEST(WriteFull, HooksEndItAfterAPiece) {
    class OneBytePerCall : public FileIo {
    public:
        std::string taken;
        ssize_t write(int, const void* bytes, std::size_t) override {
            taken += *static_cast<const char*>(bytes);
            return 1;
        }
    } io;
    class StopAfterTwo : public WriteHooks {
    public:
        int pieces = 0;
        std::expected<bool, FileError> written(std::size_t) override { return ++pieces < 2; }
    } hooks;
    ASSERT_TRUE(write_full(io, 1, "abcd", 4, "out", hooks).has_value());
    EXPECT_EQ(io.taken, "ab");
}

// The flush's descriptor shares no lock with the output's: a flush that a stopped export leaves running must
// not keep an output written in place locked against the next export.
TEST(FileIoDuplicate, SharesNoLockWithTheOutput) {
    ScratchFolder folder;
    const std::string path = folder.file("out");
    const int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0) << std::strerror(errno);
    ASSERT_EQ(::flock(out, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    const int flush = system_file_io().duplicate(out);
    ASSERT_GE(flush, 0) << std::strerror(errno);
    struct stat of_out {};
    struct stat of_flush {};
    ASSERT_EQ(::fstat(out, &of_out), 0);
    ASSERT_EQ(::fstat(flush, &of_flush), 0);
    EXPECT_EQ(of_out.st_dev, of_flush.st_dev);
    EXPECT_EQ(of_out.st_ino, of_flush.st_ino);
    EXPECT_EQ(system_file_io().fdatasync(flush), 0) << std::strerror(errno);
    ::close(out);
    // The export is over, its flush still runs: the next writer gets the lock.
    const int next = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(next, 0) << std::strerror(errno);
    EXPECT_EQ(::flock(next, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::close(next);
    ::close(flush);
}

// Whether a range written just now is told as still to be written. The kernel, or a sync of another program,
// may write it back before the question comes; so it is written anew a few times, and one answer of "pending"
// is enough, while a call that never tells fails every try.
bool told_pending_after_writing(FileIo& io, int out, const Bytes& bytes, off_t at) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::pwrite(out, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
            return false;
        if (io.writeback_pending(out, at, static_cast<off_t>(bytes.size())) == 1)
            return true;
    }
    return false;
}

// The system tells, without waiting, which range of the output is still to be written to the disk: the part
// just written while the file system holds it back (not a tmpfs, whose pages never go to a disk), never a
// range that was flushed or never written.
TEST(FileIoWritebackPending, TellsTheRangeStillToBeWritten) {
    ScratchFolder folder;
    const std::string path = folder.file("out");
    const int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(out, 0) << std::strerror(errno);
    constexpr off_t mib = 1 << 20;
    const Bytes bytes = pattern(static_cast<std::size_t>(mib), 4);
    ASSERT_EQ(::pwrite(out, bytes.data(), bytes.size(), 0), mib);
    FileIo& io = system_file_io();
    const int written = io.writeback_pending(out, 0, mib);
    if (written < 0 && errno == ENOSYS) {
        ::close(out);
        GTEST_SKIP() << "this kernel cannot tell (cachestat needs Linux 6.5)";
    }
    ASSERT_GE(written, 0) << std::strerror(errno);
    struct statfs where {};
    ASSERT_EQ(::fstatfs(out, &where), 0);
    const bool held_back = where.f_type != TMPFS_MAGIC;
    if (held_back) {
        EXPECT_TRUE(told_pending_after_writing(io, out, bytes, 0));
    }
    ASSERT_EQ(io.sync_file_range(out, 0, mib, SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER), 0);
    EXPECT_EQ(io.writeback_pending(out, 0, mib), 0);
    // A second megabyte further on, not flushed: the flushed first one stays told apart from it.
    if (held_back) {
        EXPECT_TRUE(told_pending_after_writing(io, out, bytes, 4 * mib));
    } else {
        ASSERT_EQ(::pwrite(out, bytes.data(), bytes.size(), 4 * mib), mib);
    }
    EXPECT_EQ(io.writeback_pending(out, 0, mib), 0);
    EXPECT_EQ(io.writeback_pending(out, 2 * mib, mib), 0);
    ::close(out);
}

} // namespace
} // namespace quorbel::test
