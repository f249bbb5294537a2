// SPDX-License-Identifier: MIT
#include "datafile/reader.h"

#include "datafile/file_error.h"
#include "datafile/piece_pacer.h"
#include "datafile/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorbel {

DataFileReader::DataFileReader(std::string path, UniqueFd fd, DataFileTable table, FileIo& io)
    : m_path(std::move(path))
    , m_fd(std::move(fd))
    , m_io(&io)
    , m_table(std::move(table)) {}

std::expected<DataFileReader, FileError> DataFileReader::open(const std::string& path, bool from_medium, FileIo& io) {
    // A data file is a regular file, or a disk or a partition, whose length only a seek tells; a pipe has none,
    // and a pipe or a character device in its place is refused without waiting for a writer that never comes.
    struct stat status {};
    auto opened = open_for_reading(path, AcceptedTypes::file_or_block_device, &status);
    if (!opened)
        return std::unexpected(opened.error());
    UniqueFd fd = std::move(*opened);
    const DataFileHolder holder = S_ISBLK(status.st_mode) ? DataFileHolder::device : DataFileHolder::file;
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0)
        return std::unexpected(system_error(FileAction::read, path, errno));
    if (from_medium) {
        // Only clean pages are dropped: after the flush, all of them are. Both are advice the system may
        // decline (a filesystem without a page cache), and reading goes on either way.
        io.fdatasync(fd.get());
        ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    // Advice too: where it is taken, each read reads what it asks for and no more.
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_RANDOM);
    const auto file_size = static_cast<std::uint64_t>(end);

    TableSector table{};
    auto got = read_full_at(io, fd.get(), table.data(), table.size(), 0);
    if (!got)
        return std::unexpected(system_error(FileAction::read, path, got.error()));
    if (*got < table.size())
        return DataFileReader(path, std::move(fd), short_file_table(file_size, holder), io);
    return DataFileReader(path, std::move(fd), parse_table(table, file_size, holder), io);
}

std::optional<SlotEntry> DataFileReader::slot(int k) const {
    const auto found = std::find_if(m_table.used_slots.begin(), m_table.used_slots.end(),
                                    [k](const SlotEntry& e) { return e.slot == k; });
    if (found == m_table.used_slots.end())
        return std::nullopt;
    return *found;
}

std::expected<std::size_t, FileError> DataFileReader::read_slot(const SlotEntry& entry, std::uint64_t offset,
                                                                std::span<unsigned char> buffer) const {
    const std::uint64_t slot_bytes = std::uint64_t{entry.count} * sector_size;
    if (offset >= slot_bytes)
        return 0;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), slot_bytes - offset));
    const std::uint64_t at = std::uint64_t{entry.start} * sector_size + offset;
    auto got = read_full_at(*m_io, m_fd.get(), buffer.data(), length, at);
    if (!got)
        return std::unexpected(system_error(FileAction::read, m_path, got.error()));
    if (*got < length)
        return std::unexpected(problem_error(FileAction::read, m_path, FileProblem::ended_early));
    return *got;
}

std::expected<bool, FileError> DataFileReader::read_slot_pieces(const SlotEntry& entry, std::uint64_t length,
                                                                std::span<unsigned char> buffer,
                                                                const PieceHandler& handle) const {
    PiecePacer pacer(*m_io, buffer.size());
    const std::uint64_t start = std::uint64_t{entry.start} * sector_size;
    // The system's own read-ahead, on a fast disk; each slot starts without it, as the file was opened.
    bool reading_ahead = false;
    ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_RANDOM);
    for (std::uint64_t at = 0; at < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(pacer.next(), length - at));
        auto got = read_slot(entry, at, buffer.first(want));
        if (!got)
            return std::unexpected(got.error());
        pacer.delivered(*got);
        if (*got == 0)
            return std::unexpected(problem_error(FileAction::read, m_path, FileProblem::ended_early));
        // Advice, which the system may decline: on a fast disk its own read-ahead; elsewhere the next piece,
        // read while this one is taken.
        if (pacer.fast() != reading_ahead) {
            reading_ahead = pacer.fast();
            ::posix_fadvise(m_fd.get(), 0, 0, reading_ahead ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
        }
        if (!reading_ahead && at + *got < length)
            ::posix_fadvise(m_fd.get(), static_cast<off_t>(start + at + *got),
                            static_cast<off_t>(std::min<std::uint64_t>(pacer.next(), length - at - *got)),
                            POSIX_FADV_WILLNEED);
        auto go_on = handle(buffer.first(*got), at);
        if (!go_on)
            return std::unexpected(go_on.error());
        if (!*go_on)
            return false;
        at += *got;
    }
    return true;
}

} // namespace quorbel
