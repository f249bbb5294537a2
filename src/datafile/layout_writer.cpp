// SPDX-License-Identifier: MIT
#include "datafile/layout_writer.h"

#include "datafile/file_error.h"
#include "datafile/format.h"
#include "datafile/posix_io.h"
#include "datafile/run_copier.h"
#include "datafile/table_writer.h"
#include "datafile/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

namespace quorbel {

namespace {

std::expected<MeasuredInput, FileError> measure(const std::string& path, FileIo& io) {
    struct stat status {};
    auto in = open_for_reading(path, AcceptedTypes::regular_file, &status, FileAction::read, FileAction::pack);
    if (!in)
        return std::unexpected(in.error());
    if (status.st_size > largest_file_size)
        return std::unexpected(problem_error(FileAction::pack, path, FileProblem::too_large));
    if (status.st_size == 0) {
        // Files made up by the system (/proc) report no bytes and yield some: their length is only known
        // once they are read, too late for the table.
        unsigned char probe = 0;
        ssize_t got = 0;
        while ((got = io.read(in->get(), &probe, 1)) < 0 && errno == EINTR) {
        }
        if (got < 0)
            return std::unexpected(system_error(FileAction::read, path, errno));
        if (got > 0)
            return std::unexpected(problem_error(FileAction::pack, path, FileProblem::length_unknown));
    }
    return MeasuredInput{std::move(*in), static_cast<std::uint32_t>(status.st_size)};
}

// The length an input has now against the one measured for the table.
std::expected<void, FileError> check_unchanged(const struct stat& status, std::uint32_t size, const std::string& path) {
    if (status.st_size < off_t{size})
        return std::unexpected(problem_error(FileAction::read, path, FileProblem::became_shorter));
    if (status.st_size > off_t{size})
        return std::unexpected(problem_error(FileAction::read, path, FileProblem::became_longer));
    return {};
}

// The input as it was measured, read through the descriptor it was checked by: it must still hold exactly
// the measured bytes.
std::expected<void, FileError> check_length(const MeasuredInput& input, const std::string& path) {
    struct stat status {};
    if (::fstat(input.fd.get(), &status) != 0)
        return std::unexpected(system_error(FileAction::read, path, errno));
    return check_unchanged(status, input.size, path);
}

std::expected<void, FileError> copy_input(RunCopier& copier, const MeasuredInput& input, const std::string& path,
                                          ProgressSink& sink, const std::string& out_path) {
    if (auto same = check_length(input, path); !same)
        return same;
    const std::uint32_t size = input.size;

    copier.begin_input(input.fd.get(), path);
    const std::uint32_t count = sector_count(size);
    // Between two sector reports the sectors move as one run; the last run ends with the file's last
    // byte and its fill.
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t next = std::min(done + progress_step, count);
        const bool last = next == count;
        const std::size_t length =
            last ? std::size_t{size} - std::size_t{done} * sector_size : std::size_t{next - done} * sector_size;
        const std::size_t fill = last ? std::size_t{count} * sector_size - size : 0;
        if (auto copied = copier.copy(length, fill); !copied)
            return copied;
        if (!last && !sink.sector(next, count))
            return std::unexpected(cancelled_error(out_path));
        done = next;
    }
    return copier.expect_end();
}

WriteResult lay_out(RunCopier& copier, const std::string& out_path, const std::vector<std::string>& input_paths,
                    const std::vector<MeasuredInput>& inputs, const std::vector<std::uint32_t>& counts,
                    ProgressSink& sink) {
    const TableSector table = make_table_sector(counts);
    if (auto written = copier.write_all(table.data(), table.size()); !written)
        return std::unexpected(written.error());

    std::uint32_t written = 0;
    const int n = static_cast<int>(input_paths.size());
    for (int k = 0; k < n; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (!sink.file_start(k + 1, n))
            return std::unexpected(cancelled_error(out_path));
        // An input of no sector is not read; it must still be empty.
        auto copied = counts[at] == 0 ? check_length(inputs[at], input_paths[at])
                                      : copy_input(copier, inputs[at], input_paths[at], sink, out_path);
        if (!copied)
            return std::unexpected(copied.error());
        written += counts[at];
    }
    if (auto flushed = copier.finish(); !flushed)
        return std::unexpected(flushed.error());
    return written;
}

} // namespace

std::expected<std::vector<MeasuredInput>, FileError> measure_inputs(const std::vector<std::string>& input_paths,
                                                                    FileIo& io) {
    std::vector<MeasuredInput> inputs;
    inputs.reserve(input_paths.size());
    for (const std::string& path : input_paths) {
        auto input = measure(path, io);
        if (!input)
            return std::unexpected(input.error());
        inputs.push_back(std::move(*input));
    }
    return inputs;
}

WriteResult lay_out_data_file(int out_fd, const std::string& out_path, const std::vector<std::string>& input_paths,
                              const std::vector<MeasuredInput>& inputs, ProgressSink& sink, CopyMethod method,
                              FileIo& io, bool& bytes_written) {
    std::vector<std::uint32_t> counts;
    for (const MeasuredInput& input : inputs)
        counts.push_back(sector_count(input.size));

    RunCopier copier(io, method, out_fd, out_path, sink);
    WriteResult result = lay_out(copier, out_path, input_paths, inputs, counts, sink);
    bytes_written = copier.bytes_written();
    if (!result && result.error().cancelled)
        copier.abandon_flush();
    return result;
}

} // namespace quorbel
