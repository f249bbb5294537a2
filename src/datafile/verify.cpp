// SPDX-License-Identifier: MIT
#include "datafile/verify.h"

#include "datafile/file_error.h"
#include "datafile/posix_io.h"
#include "datafile/printable_name.h"
#include "datafile/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorbel {

namespace {

// The largest piece: large enough to keep the system calls few on a fast disk; two of them are all the memory a
// check takes. On a slow card the pieces are smaller (PiecePacer).
constexpr std::size_t largest_piece = std::size_t{1} << 20;
// On a card so slow that 1024 sectors take longer, the progress is also reported where a piece ends, once this
// long has passed since the last report, so that the bar moves: about at each piece there, since a piece takes
// about as long (PiecePacer::piece_time).
constexpr std::chrono::milliseconds report_interval{50};

// What a check keeps from slot to slot: its buffers and when it last reported its progress.
struct CheckState {
    const DataFileReader& reader;
    ProgressSink* progress;
    std::vector<unsigned char> input = std::vector<unsigned char>(largest_piece);
    std::vector<unsigned char> slot = std::vector<unsigned char>(largest_piece);
    std::chrono::steady_clock::time_point reported{};

    // A report that answered false, or a stop asked between two: the check ends.
    bool file_start(int k, int n) {
        reported = reader.io().now();
        return progress == nullptr || progress->file_start(k, n);
    }
    bool sector(std::uint32_t j, std::uint32_t count) {
        reported = reader.io().now();
        return progress->sector(j, count);
    }
};

std::string hex_byte(unsigned char value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The progress of a slot of count sectors compared from byte from up to byte to: a sector report at each
// multiple of 1024 below count, as the writer sends them, or, where none falls and the last report is
// report_interval old, one at to. False when the check is to stop.
bool report_sectors(CheckState& check, std::uint64_t from, std::uint64_t to, std::uint32_t count) {
    if (check.progress == nullptr)
        return true;
    bool reported = false;
    for (std::uint64_t j = (from / sector_size / progress_step + 1) * progress_step; j * sector_size <= to && j < count;
         j += progress_step) {
        if (!check.sector(static_cast<std::uint32_t>(j), count))
            return false;
        reported = true;
    }
    const std::uint64_t done = to / sector_size;
    if (!reported && done < count && check.reader.io().now() - check.reported >= report_interval)
        return check.sector(static_cast<std::uint32_t>(done), count);
    return reported || !check.progress->stopping();
}

std::string where(const SlotEntry& entry, std::uint64_t at) {
    return "byte " + std::to_string(at) + " (offset " + std::to_string(std::uint64_t{entry.start} * sector_size + at) +
           " in the data file)";
}

// The first difference in a piece of the slot at byte at, which differs from ours (the file's bytes followed by
// fill).
std::string difference_in(const SlotEntry& entry, std::span<const unsigned char> piece,
                          const std::vector<unsigned char>& ours, std::uint64_t at, std::uint64_t size) {
    const auto [theirs, expected] = std::mismatch(piece.begin(), piece.end(), ours.begin());
    const std::uint64_t first = at + static_cast<std::uint64_t>(theirs - piece.begin());
    if (first < size)
        return "differs from the file at " + where(entry, first) + ": " + hex_byte(*theirs) + ", not " +
               hex_byte(*expected);
    return "its fill differs at " + where(entry, first) + ": " + hex_byte(*theirs) + ", not " + hex_byte(fill_byte);
}

// The first difference between the slot's sectors and the file's bytes followed by fill, if any.
std::expected<std::optional<std::string>, FileError> compare_bytes(CheckState& check, const SlotEntry& entry, int in_fd,
                                                                   const std::string& in_path, std::uint64_t size) {
    std::optional<std::string> difference;
    const auto compare = [&](std::span<const unsigned char> piece, std::uint64_t at) -> std::expected<bool, FileError> {
        const std::size_t length = piece.size();
        const std::size_t data = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - std::min(size, at)));
        auto read = read_full(in_fd, check.input.data(), data);
        if (!read)
            return std::unexpected(system_error(FileAction::read, in_path, read.error()));
        if (*read < data)
            return std::unexpected(problem_error(FileAction::read, in_path, FileProblem::ended_early));
        std::fill(check.input.begin() + static_cast<std::ptrdiff_t>(data),
                  check.input.begin() + static_cast<std::ptrdiff_t>(length), fill_byte);
        if (std::memcmp(piece.data(), check.input.data(), length) != 0) {
            difference = difference_in(entry, piece, check.input, at, size);
            return false;
        }
        if (!report_sectors(check, at, at + length, entry.count))
            return std::unexpected(check_stopped_error(check.reader.path()));
        return true;
    };
    auto read = check.reader.read_slot_pieces(entry, std::uint64_t{entry.count} * sector_size, check.slot, compare);
    if (!read)
        return std::unexpected(read.error());
    return difference;
}

// The first difference between one slot in use and its file, if any.
std::expected<std::optional<std::string>, FileError> compare_slot(CheckState& check, const SlotEntry& entry,
                                                                  const std::string& in_path) {
    // Opened without waiting, so a pipe or a device put in a file's place is refused rather than waited on.
    struct stat status {};
    auto opened = open_for_reading(in_path, AcceptedTypes::regular_file, &status);
    if (!opened)
        return std::unexpected(opened.error());
    const UniqueFd in = std::move(*opened);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t needed = sector_count(size);
    if (entry.count != needed)
        return "holds " + std::to_string(entry.count) + (entry.count == 1 ? " sector" : " sectors") + ", the file of " +
               std::to_string(size) + (size == 1 ? " byte" : " bytes") + " needs " + std::to_string(needed);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return compare_bytes(check, entry, in.get(), in_path, size);
}

} // namespace

std::string difference_line(const SlotDifference& difference) {
    if (difference.input.empty())
        return "slot " + std::to_string(difference.slot) + " " + difference.text;
    return "slot " + std::to_string(difference.slot) + " (" + quoted_name(difference.input) + ") " + difference.text;
}

std::expected<int, FileError> verify_data_file(const DataFileReader& reader,
                                               const std::vector<std::string>& input_paths,
                                               const std::function<void(const SlotDifference&)>& report,
                                               ProgressSink* progress) {
    CheckState check{reader, progress};
    int reported = 0;
    const auto tell = [&](SlotDifference difference) {
        report(difference);
        ++reported;
    };
    for (int k = 1; k <= slot_count; ++k) {
        const auto at = static_cast<std::size_t>(k - 1);
        const std::string input = at < input_paths.size() ? input_paths[at] : std::string();
        const std::optional<SlotEntry> entry = reader.slot(k);
        if (!entry) {
            if (at < input_paths.size())
                tell({k, input, "is vacant"});
            continue;
        }
        if (at >= input_paths.size()) {
            tell({k, input, "is in use, but no file was given for it"});
            continue;
        }
        if (!check.file_start(k, static_cast<int>(input_paths.size())))
            return std::unexpected(check_stopped_error(reader.path()));
        auto difference = compare_slot(check, *entry, input);
        if (!difference)
            return std::unexpected(difference.error());
        if (*difference)
            tell({k, input, **difference});
    }
    return reported;
}

} // namespace quorbel
