// SPDX-License-Identifier: MIT
#include "data_file_reader.h"

#include <cstddef>

namespace quorbel::test {

namespace {

// Decodes the table at the start of a packed data file and compares the whole file with the
// contents expected in it. The length is checked first, which guarantees a full table sector and
// therefore 64 decoded slots to index. The slots are then walked in order with a running start
// sector, and the first mismatch ends the check with a message that locates it.
constexpr std::size_t sector = 512;

// Each byte is widened before its shift, so a high top byte cannot overflow a signed int. Bytes 01
// 02 00 00 give 513. The caller must make sure that four bytes are there.
std::uint32_t le32(const Bytes& data, std::size_t at) {
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 | std::uint32_t{data[at + 2]} << 16 |
           std::uint32_t{data[at + 3]} << 24;
}

} // namespace

// A short file gives only the slots that are whole: 20 bytes yield two, and the last four bytes
// are ignored.
std::vector<Slot> read_slots(const Bytes& data_file) {
    std::vector<Slot> slots;
    for (std::size_t k = 0; k < 64 && 8 * k + 8 <= data_file.size(); ++k)
        slots.push_back({le32(data_file, 8 * k), le32(data_file, 8 * k + 4)});
    return slots;
}

::testing::AssertionResult data_file_matches(const Bytes& data_file, const std::vector<Bytes>& inputs,
                                             std::uint32_t data_sectors) {
    if (data_file.size() != sector * (1 + std::size_t{data_sectors}))
        return ::testing::AssertionFailure()
               << "the data file holds " << data_file.size() << " bytes, not 512 * (1 + " << data_sectors << ")";
    const std::vector<Slot> slots = read_slots(data_file);
    // Sector 0 is the table, so data starts at sector 1.
    std::uint32_t next = 1;
    for (std::size_t k = 0; k < 64; ++k) {
        const Slot slot = slots[k];
        if (k >= inputs.size()) {
            if (slot.start != 0 || slot.count != 0)
                return ::testing::AssertionFailure()
                       << "vacant slot " << k + 1 << " is (" << slot.start << ", " << slot.count << ")";
            continue;
        }
        const Bytes& input = inputs[k];
        // Rounds up: 512 bytes take 1 sector and 513 take 2. An empty file takes 0, yet its slot
        // must still carry the running start sector.
        const auto count = static_cast<std::uint32_t>((input.size() + sector - 1) / sector);
        if (slot.start != next || slot.count != count)
            return ::testing::AssertionFailure() << "slot " << k + 1 << " is (" << slot.start << ", " << slot.count
                                                 << "), expected (" << next << ", " << count << ")";
        const std::size_t begin = sector * slot.start;
        const std::size_t end = begin + sector * slot.count;
        // Must come before the byte loops, which index up to end without a check of their own.
        if (end > data_file.size())
            return ::testing::AssertionFailure() << "slot " << k + 1 << " runs past the end of the data file";
        for (std::size_t i = 0; i < input.size(); ++i)
            if (data_file[begin + i] != input[i])
                return ::testing::AssertionFailure()
                       << "file " << k + 1 << ", byte " << i << " (offset " << begin + i << ") is "
                       << int{data_file[begin + i]} << ", expected " << int{input[i]};
        // A file of 513 bytes leaves 511 fill bytes; one that ends on a sector boundary leaves
        // none.
        for (std::size_t at = begin + input.size(); at < end; ++at)
            if (data_file[at] != 0x80)
                return ::testing::AssertionFailure()
                       << "fill byte at offset " << at << " of file " << k + 1 << " is " << int{data_file[at]};
        next += count;
    }
    // Catches trailing sectors that belong to no slot, which the length check alone would accept.
    if (next - 1 != data_sectors)
        return ::testing::AssertionFailure()
               << "the slots describe " << next - 1 << " data sectors, not " << data_sectors;
    return ::testing::AssertionSuccess();
}

} // namespace quorbel::test
