// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "scripted_io.h"
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/vfs.h>
#include <vector>

namespace quorbel::test {
namespace {

struct Export {
    Bytes data_file;
    std::vector<Report> reports;
};

// Inputs with sector reports, an empty file, a single byte and a file of whole sectors.
class CopyPaths : public ::testing::Test {
protected:
    std::vector<std::string> inputs;
    std::vector<Bytes> contents;

    void make_inputs(const ScratchFolder& where) {
        const std::vector<std::size_t> sizes{3000 * 512 + 17, 0, 1, 1024 * 512, 5000, 2049 * 512};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            inputs.push_back(where.file("in" + std::to_string(i)));
            contents.push_back(pattern(sizes[i], static_cast<std::uint32_t>(i + 10)));
            write_file(inputs.back(), contents.back());
        }
    }

    Export run(const ScratchFolder& out_folder, CopyMethod method, FileIo& io) {
        RecordingSink sink;
        const std::string out = out_folder.file("out.dat");
        const WriteResult result = write_data_file(out, inputs, sink, method, io);
        EXPECT_TRUE(result.has_value()) << result.error().message;
        Export done{read_file(out), sink.reports};
        EXPECT_TRUE(data_file_matches(done.data_file, contents, result.value_or(0)));
        return done;
    }

    // The sector-by-sector result: bytes through the buffer, no system call bent.
    Export reference(const ScratchFolder& out_folder) {
        ScriptedIo io;
        Export done = run(out_folder, CopyMethod::buffered, io);
        EXPECT_EQ(io.copy_calls, 0);
        return done;
    }

    std::size_t input_bytes() const {
        std::size_t total = 0;
        for (const Bytes& content : contents)
            total += content.size();
        return total;
    }
};

TEST_F(CopyPaths, KernelCopyOnOneDiskGivesTheSameBytesAndReports) {
    ScratchFolder folder;
    make_inputs(folder);
    const Export expected = reference(folder);
    ScriptedIo io;
    const Export fast = run(folder, CopyMethod::fastest, io);
    EXPECT_EQ(fast.data_file, expected.data_file);
    EXPECT_EQ(fast.reports, expected.reports);
    if (!io.copy_errnos.empty())
        GTEST_SKIP() << "this disk copies nothing in the kernel: " << std::strerror(io.copy_errnos.front());
    EXPECT_EQ(io.copied_in_kernel, input_bytes());
}

bool is_tmpfs(const char* path) {
    struct statfs info {};
    return ::statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// Inputs on a tmpfs, the output on the project's disk: the copy's pipe takes pages from one filesystem
// and gives them to the other, so the kernel copies across the two as well.
TEST_F(CopyPaths, AcrossFilesystemsCopiesInTheKernel) {
    if (!is_tmpfs("/dev/shm"))
        GTEST_SKIP() << "no tmpfs at /dev/shm to hold inputs on another filesystem";
    ScratchFolder out_folder;
    if (is_tmpfs(out_folder.path().c_str()))
        GTEST_SKIP() << "the build folder is on a tmpfs too";
    std::optional<ScratchFolder> in_folder;
    try {
        in_folder.emplace("/dev/shm");
    } catch (const std::runtime_error& refused) {
        GTEST_SKIP() << "the tmpfs at /dev/shm takes no folder: " << refused.what();
    }
    make_inputs(*in_folder);
    const Export expected = reference(out_folder);
    ScriptedIo io;
    const Export fast = run(out_folder, CopyMethod::fastest, io);
    EXPECT_EQ(fast.data_file, expected.data_file);
    EXPECT_EQ(fast.reports, expected.reports);
    EXPECT_TRUE(io.copy_errnos.empty());
    EXPECT_EQ(io.copied_in_kernel, input_bytes());
}

// An output that takes nothing from a pipe: what the pipe held goes through the buffer, and so does the
// rest of the export, without asking the kernel again.
TEST_F(CopyPaths, OutputRefusingThePipeGetsTheBufferForTheRestOfTheExport) {
    ScratchFolder folder;
    make_inputs(folder);
    const Export expected = reference(folder);
    ScriptedIo io;
    io.pipe_out_errno = EINVAL;
    const Export fast = run(folder, CopyMethod::fastest, io);
    EXPECT_EQ(fast.data_file, expected.data_file);
    EXPECT_EQ(fast.reports, expected.reports);
    EXPECT_EQ(io.copy_calls, 1);
    EXPECT_EQ(io.pipe_out_calls, 1);
    EXPECT_EQ(io.copied_in_kernel, 0U);
}

class KernelCopyRefused : public CopyPaths, public ::testing::WithParamInterface<int> {};

TEST_P(KernelCopyRefused, FallsBackOnTheBuffer) {
    ScratchFolder folder;
    make_inputs(folder);
    const Export expected = reference(folder);
    ScriptedIo io;
    io.copy_errno = GetParam();
    const Export fast = run(folder, CopyMethod::fastest, io);
    EXPECT_EQ(fast.data_file, expected.data_file);
    EXPECT_EQ(fast.reports, expected.reports);
    EXPECT_GT(io.copy_calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, KernelCopyRefused, ::testing::Values(EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, EPERM),
                         errno_param_name);

// One way of bending the copy's system calls.
struct BentCalls {
    const char* name;
    CopyMethod method;
    std::size_t max_copy;
    int zero_on_call;
    std::size_t max_write;
};

void PrintTo(const BentCalls& bent, std::ostream* out) {
    *out << bent.name;
}

class BentCopy : public CopyPaths, public ::testing::WithParamInterface<BentCalls> {};

// Short copies are continued; a copy that stops early is checked by reading, and the input's remaining
// bytes come through the buffer; short writes are continued.
TEST_P(BentCopy, GivesTheSameBytesAndReports) {
    ScratchFolder folder;
    make_inputs(folder);
    const Export expected = reference(folder);
    const BentCalls& bent = GetParam();
    ScriptedIo io;
    io.max_copy_per_call = bent.max_copy;
    io.copy_zero_on_call = bent.zero_on_call;
    io.max_write_per_call = bent.max_write;
    const Export done = run(folder, bent.method, io);
    EXPECT_EQ(done.data_file, expected.data_file);
    EXPECT_EQ(done.reports, expected.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BentCopy,
    ::testing::Values(BentCalls{"ShortCopies", CopyMethod::fastest, 1000, 0, ScriptedIo::unlimited},
                      BentCalls{"CopyStopsEarly", CopyMethod::fastest, 1000, 2, ScriptedIo::unlimited},
                      BentCalls{"FirstCopyStops", CopyMethod::fastest, ScriptedIo::unlimited, 1, ScriptedIo::unlimited},
                      BentCalls{"ShortWritesKernelCopy", CopyMethod::fastest, 3000, 0, 777},
                      BentCalls{"ShortWritesBuffer", CopyMethod::buffered, ScriptedIo::unlimited, 0, 777}),
    [](const ::testing::TestParamInfo<BentCalls>& bent) { return std::string(bent.param.name); });

} // namespace
} // namespace quorbel::test
