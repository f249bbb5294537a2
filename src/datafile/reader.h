// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/file_io.h"
#include "datafile/table_reader.h"
#include "datafile/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quorbel {

// An open data file, its table read and checked. Slots are read from the disk as asked, piece by piece, so
// reading a data file takes no more memory than the caller's buffer. The system reads nothing ahead on its own:
// a read ahead of a card's slow reads holds the next read, and a stop, for seconds. The long reads of
// read_slot_pieces ask for one piece ahead instead.
class DataFileReader {
public:
    // What a long read does with each piece it read, at byte at of the slot: true to go on, false to end the read
    // there, or a failure to end it with.
    using PieceHandler =
        std::function<std::expected<bool, FileError>(std::span<const unsigned char> piece, std::uint64_t at)>;

    // Opens the data file and reads its table sector; a table that breaks the format still opens, with its
    // problems in table().problems. Fails only when the file cannot be opened or read. With from_medium, what
    // the system holds of the file in memory is flushed and dropped first, so that every read that follows
    // comes from the disk or the card itself: a data file just written is still in memory, and a medium that
    // lost or garbled bytes would not show it. Every read and the flush go through io.
    [[nodiscard]] static std::expected<DataFileReader, FileError>
    open(const std::string& path, bool from_medium = false, FileIo& io = system_file_io());

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] const DataFileTable& table() const { return m_table; }
    // What it reads through, and whose clock times its pieces.
    [[nodiscard]] FileIo& io() const { return *m_io; }
    // Slot k (1 to slot_count) when it is in use; nothing when it is vacant.
    [[nodiscard]] std::optional<SlotEntry> slot(int k) const;

    // Reads the slot's sectors from byte offset of the slot on into buffer, and returns how many bytes it
    // read: all of buffer, or what is left of the slot. Fails when the file ends before the slot does.
    [[nodiscard]] std::expected<std::size_t, FileError> read_slot(const SlotEntry& entry, std::uint64_t offset,
                                                                  std::span<unsigned char> buffer) const;

    // Reads the first length bytes of the slot's sectors piece by piece into buffer, whose size is the largest
    // piece (a multiple of PiecePacer::granule), and hands each to handle. Each piece is sized by what the disk
    // delivers (PiecePacer), and the next one is asked of the system, without waiting, before handle takes this
    // one. Returns true when every piece was read and taken, false when handle ended the read.
    [[nodiscard]] std::expected<bool, FileError> read_slot_pieces(const SlotEntry& entry, std::uint64_t length,
                                                                  std::span<unsigned char> buffer,
                                                                  const PieceHandler& handle) const;

private:
    DataFileReader(std::string path, UniqueFd fd, DataFileTable table, FileIo& io);

    std::string m_path;
    UniqueFd m_fd;
    FileIo* m_io;
    DataFileTable m_table;
};

} // namespace quorbel
