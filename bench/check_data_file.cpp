// SPDX-License-Identifier: MIT
#include "check_data_file.h"

#include "datafile/data_file.h"

#include <fstream>
#include <vector>

namespace bench {

namespace {

// Walks the data file once, front to back, through a single stream: the table sector, each input's
// bytes with their fill, then the end of the file. Each step relies on the one before having left
// the stream at the right byte, so their order matters. The first mismatch ends the check with a
// text about it. Table numbers are built byte by byte, lowest first, so the host's byte order
// plays no part.
std::uint32_t read_le32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Leaves the buffer at exactly length bytes, so expected and actual compare whole. A length of 0
// succeeds with an empty buffer; a stream that ends early or never opened gives a short gcount and
// fails.
bool read_exact(std::ifstream& in, std::vector<unsigned char>& buffer, std::size_t length) {
    buffer.resize(length);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(length));
    return static_cast<std::size_t>(in.gcount()) == length;
}

} // namespace

std::string check_data_file(const std::string& data_path, const InputSet& set) {
    std::ifstream data(data_path, std::ios::binary);
    if (!data)
        return "cannot open " + data_path;
    std::vector<unsigned char> table;
    if (!read_exact(data, table, quorbel::sector_size))
        return "the table sector is short";

    // Sector 0 is the table, so data starts at 1. Inputs of 1 and sector_size + 1 bytes must read
    // (1, 1) and (2, 2), leaving next at 4.
    std::uint64_t next = 1;
    for (std::size_t k = 0; k < static_cast<std::size_t>(quorbel::slot_count); ++k) {
        const std::uint32_t start = read_le32(&table[8 * k]);
        const std::uint32_t count = read_le32(&table[8 * k + 4]);
        if (k < set.sizes.size()) {
            const std::uint64_t expected_count = (set.sizes[k] + quorbel::sector_size - 1) / quorbel::sector_size;
            if (start != next || count != expected_count)
                return "slot " + std::to_string(k + 1) + " reads (" + std::to_string(start) + ", " +
                       std::to_string(count) + "), expected (" + std::to_string(next) + ", " +
                       std::to_string(expected_count) + ")";
            next += expected_count;
        } else if (start != 0 || count != 0) {
            return "vacant slot " + std::to_string(k + 1) + " is not zero";
        }
    }

    constexpr std::size_t piece = 1 << 20;
    std::vector<unsigned char> expected;
    std::vector<unsigned char> actual;
    for (std::size_t k = 0; k < set.paths.size(); ++k) {
        std::ifstream input(set.paths[k], std::ios::binary);
        std::uint64_t left = set.sizes[k];
        while (left > 0) {
            const std::size_t length = left < piece ? static_cast<std::size_t>(left) : piece;
            if (!read_exact(input, expected, length))
                return "cannot read " + set.paths[k];
            if (!read_exact(data, actual, length))
                return "the data file ends inside file " + std::to_string(k + 1);
            if (expected != actual)
                return "the bytes of file " + std::to_string(k + 1) + " differ";
            left -= length;
        }
        // The outer remainder makes the fill 0, not a full sector, when the size is already a
        // whole number of sectors.
        const std::size_t fill = static_cast<std::size_t>((quorbel::sector_size - set.sizes[k] % quorbel::sector_size) %
                                                          quorbel::sector_size);
        if (!read_exact(data, actual, fill))
            return "the data file ends inside the fill of file " + std::to_string(k + 1);
        for (const unsigned char byte : actual) {
            if (byte != quorbel::fill_byte)
                return "the fill of file " + std::to_string(k + 1) + " is not 0x80";
        }
    }
    // Reading exactly up to the end does not set the end-of-file state, so one more byte has to be
    // asked for.
    if (data.peek() != std::ifstream::traits_type::eof())
        return "bytes follow the last sector";
    return {};
}

} // namespace bench
