// SPDX-License-Identifier: MIT
#include "datafile/verify.h"

#include "datafile/file_error.h"
#include "datafile/posix_io.h"
#include "datafile/printable_name.h"
#include "datafile/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorbel {

namespace {

// Pieces large enough to keep the system calls few and small enough to stay in the processor's cache between
// the read and the comparison; two of them are all the memory a check takes.
constexpr std::size_t piece_bytes = std::size_t{128} << 10;

struct Buffers {
    std::vector<unsigned char> slot = std::vector<unsigned char>(piece_bytes);
    std::vector<unsigned char> input = std::vector<unsigned char>(piece_bytes);
};

std::string hex_byte(unsigned char value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The sector reports for the sectors of a slot of count sectors compared from byte from up to byte to: one at
// each multiple of 1024 below count, as the writer sends them. False when one answers false.
bool report_sectors(ProgressSink* progress, std::uint64_t from, std::uint64_t to, std::uint32_t count) {
    if (progress == nullptr)
        return true;
    for (std::uint64_t j = (from / sector_size / progress_step + 1) * progress_step; j * sector_size <= to && j < count;
         j += progress_step) {
        if (!progress->sector(static_cast<std::uint32_t>(j), count))
            return false;
    }
    return true;
}

std::string where(const SlotEntry& entry, std::uint64_t at) {
    return "byte " + std::to_string(at) + " (offset " + std::to_string(std::uint64_t{entry.start} * sector_size + at) +
           " in the data file)";
}

// The first difference between the slot's sectors and the file's bytes followed by fill, if any.
std::expected<std::optional<std::string>, FileError> compare_bytes(const DataFileReader& reader, const SlotEntry& entry,
                                                                   int in_fd, const std::string& in_path,
                                                                   std::uint64_t size, Buffers& buffers,
                                                                   ProgressSink* progress) {
    const std::uint64_t slot_bytes = std::uint64_t{entry.count} * sector_size;
    for (std::uint64_t at = 0; at < slot_bytes;) {
        auto got = reader.read_slot(entry, at, buffers.slot);
        if (!got)
            return std::unexpected(got.error());
        const std::size_t length = *got;
        const std::size_t data = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - std::min(size, at)));
        auto read = read_full(in_fd, buffers.input.data(), data);
        if (!read)
            return std::unexpected(system_error(FileAction::read, in_path, read.error()));
        if (*read < data)
            return std::unexpected(problem_error(FileAction::read, in_path, FileProblem::ended_early));
        std::fill(buffers.input.begin() + static_cast<std::ptrdiff_t>(data),
                  buffers.input.begin() + static_cast<std::ptrdiff_t>(length), fill_byte);
        if (std::memcmp(buffers.slot.data(), buffers.input.data(), length) == 0) {
            if (!report_sectors(progress, at, at + length, entry.count))
                return std::unexpected(check_stopped_error(reader.path()));
            at += length;
            continue;
        }
        const auto [ours, theirs] = std::mismatch(
            buffers.slot.begin(), buffers.slot.begin() + static_cast<std::ptrdiff_t>(length), buffers.input.begin());
        if (ours != buffers.slot.begin() + static_cast<std::ptrdiff_t>(length)) {
            const std::uint64_t first = at + static_cast<std::uint64_t>(ours - buffers.slot.begin());
            if (first < size)
                return "differs from the file at " + where(entry, first) + ": " + hex_byte(*ours) + ", not " +
                       hex_byte(*theirs);
            return "its fill differs at " + where(entry, first) + ": " + hex_byte(*ours) + ", not " +
                   hex_byte(fill_byte);
        }
        at += length;
    }
    return std::nullopt;
}

// The first difference between one slot in use and its file, if any.
std::expected<std::optional<std::string>, FileError> compare_slot(const DataFileReader& reader, const SlotEntry& entry,
                                                                  const std::string& in_path, Buffers& buffers,
                                                                  ProgressSink* progress) {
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
    return compare_bytes(reader, entry, in.get(), in_path, size, buffers, progress);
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
    Buffers buffers;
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
        if (progress != nullptr && !progress->file_start(k, static_cast<int>(input_paths.size())))
            return std::unexpected(check_stopped_error(reader.path()));
        auto difference = compare_slot(reader, *entry, input, buffers, progress);
        if (!difference)
            return std::unexpected(difference.error());
        if (*difference)
            tell({k, input, **difference});
    }
    return reported;
}

} // namespace quorbel
