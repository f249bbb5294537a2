// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/progress_sink.h"
#include "datafile/reader.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace quorbel {

// How one slot (1 to 64) differs from the file it should hold. input is the file paired with the slot, empty
// when there is none.
struct SlotDifference {
    int slot = 0;
    std::string input;
    std::string text;
    bool operator==(const SlotDifference&) const = default;
};

// One difference as a line of the check's report: the slot, the file, what differs ("slot 2 (\"b.bin\") holds
// 3 sectors, ...").
[[nodiscard]] std::string difference_line(const SlotDifference& difference);

// Checks the data file against the files it should hold, slot k against file k: the slot is in use exactly
// when the file is given, its sector count is the file's, its bytes are the file's and the rest of its last
// sector is 0x80. Its table must obey the format: a file that is no data file has no slots to compare, and
// the caller tells it as such (not_a_data_file). Reports the first difference of each slot, in slot order,
// through report. Returns how many it reported, or the failure that stopped it (an input that cannot
// be read). Reads the files piece by piece, in the order they lie on the disk, each piece sized by what the
// disk delivers (DataFileReader::read_slot_pieces). With progress, it reports a file start (k of the n files)
// before each slot in use that it compares and a sector report every 1024 sectors of a slot, as the writer
// does; on a card so slow that 1024 sectors take longer than 50 ms, also where a piece ends once
// that long has passed since the last report. It stops with a cancelled failure when a report answers false, or
// when progress tells it stopping between two pieces.
[[nodiscard]] std::expected<int, FileError> verify_data_file(const DataFileReader& reader,
                                                             const std::vector<std::string>& input_paths,
                                                             const std::function<void(const SlotDifference&)>& report,
                                                             ProgressSink* progress = nullptr);

} // namespace quorbel
