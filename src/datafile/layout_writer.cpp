#include "datafile/layout_writer.h"

#include "datafile/run_copier.h"
#include "datafile/table_sector.h"
#include "datafile/unique_fd.h"
#include "datafile/write_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

namespace quorbel {

namespace {

// Files of 2^31 bytes or more do not fit the entry's 32-bit signed size.
constexpr off_t size_limit = off_t{1} << 31;

std::expected<std::uint32_t, WriteError> measure(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::unexpected(system_error(FileAction::read, path, errno));
    if (!S_ISREG(status.st_mode))
        return std::unexpected(problem_error(FileAction::pack, path, FileProblem::not_regular));
    if (status.st_size >= size_limit)
        return std::unexpected(problem_error(FileAction::pack, path, FileProblem::too_large));
    return static_cast<std::uint32_t>(status.st_size);
}

// The length an input has now against the one measured for the table.
std::expected<void, WriteError> check_unchanged(const struct stat& status, std::uint32_t size,
                                                const std::string& path) {
    if (!S_ISREG(status.st_mode))
        return std::unexpected(problem_error(FileAction::pack, path, FileProblem::not_regular));
    if (status.st_size < off_t{size})
        return std::unexpected(problem_error(FileAction::read, path, FileProblem::became_shorter));
    if (status.st_size > off_t{size})
        return std::unexpected(problem_error(FileAction::read, path, FileProblem::became_longer));
    return {};
}

// An input of no sector is not opened; it must still be there and still be empty.
std::expected<void, WriteError> check_still_empty(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::unexpected(system_error(FileAction::read, path, errno));
    return check_unchanged(status, 0, path);
}

std::expected<void, WriteError> copy_input(RunCopier& copier, const std::string& path, std::uint32_t size,
                                           ProgressSink& sink, const std::string& out_path) {
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!in.valid())
        return std::unexpected(system_error(FileAction::open, path, errno));
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        return std::unexpected(system_error(FileAction::read, path, errno));
    if (auto same = check_unchanged(status, size, path); !same)
        return same;

    copier.begin_input(in.get(), path);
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

} // namespace

WriteResult lay_out_data_file(int out_fd, const std::string& out_path, const std::vector<std::string>& input_paths,
                              ProgressSink& sink, CopyMethod method, FileIo& io) {
    if (input_paths.size() > static_cast<std::size_t>(slot_count))
        return std::unexpected(problem_error(FileAction::write, out_path, FileProblem::too_many_inputs,
                                             std::to_string(input_paths.size())));
    if (!sink.measuring())
        return std::unexpected(cancelled_error(out_path));

    std::vector<std::uint32_t> sizes;
    std::vector<std::uint32_t> counts;
    for (const std::string& path : input_paths) {
        auto size = measure(path);
        if (!size)
            return std::unexpected(size.error());
        sizes.push_back(*size);
        counts.push_back(sector_count(*size));
    }

    RunCopier copier(io, method, out_fd, out_path);
    const TableSector table = make_table_sector(counts);
    if (auto written = copier.write_all(table.data(), table.size()); !written)
        return std::unexpected(written.error());

    std::uint32_t written = 0;
    const int n = static_cast<int>(input_paths.size());
    for (int k = 0; k < n; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (!sink.file_start(k + 1, n))
            return std::unexpected(cancelled_error(out_path));
        auto copied = counts[at] == 0 ? check_still_empty(input_paths[at])
                                      : copy_input(copier, input_paths[at], sizes[at], sink, out_path);
        if (!copied)
            return std::unexpected(copied.error());
        written += counts[at];
    }
    if (auto flushed = copier.finish(); !flushed)
        return std::unexpected(flushed.error());
    return written;
}

} // namespace quorbel
