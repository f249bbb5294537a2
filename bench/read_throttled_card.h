// SPDX-License-Identifier: MIT
#pragma once

#include "loop_disk.h"

#include <cstdint>
#include <string>
#include <utility>

namespace bench {

// A card that reads slowly: a LoopDisk whose reads the kernel holds to a rate (the blkio controller's
// throttle.read_bps_device on the root group). Writes go at the machine's speed. It needs root; the throttle
// goes before the disk does.
class ReadThrottledCard {
public:
    explicit ReadThrottledCard(std::string name)
        : m_disk(std::move(name)) {}
    ~ReadThrottledCard();
    ReadThrottledCard(const ReadThrottledCard&) = delete;
    ReadThrottledCard& operator=(const ReadThrottledCard&) = delete;

    // Makes and mounts the disk of bytes, not yet throttled; empty when it is set up, else why not.
    std::string set_up(std::uint64_t bytes);
    // Holds the device's reads to bytes_per_second; 0 lifts the throttle. Empty, or why not.
    std::string throttle(std::uint64_t bytes_per_second);

    [[nodiscard]] const std::string& folder() const { return m_disk.folder(); }
    [[nodiscard]] const std::string& numbers() const { return m_disk.numbers(); }
    [[nodiscard]] std::uint64_t bytes_read() const { return m_disk.bytes_read(); }
    // The most bytes one request to the device may ask for (its queue's max_sectors_kb): the throttle holds such a
    // request whole, so the device's count stands still that long while the request waits.
    [[nodiscard]] std::uint64_t largest_request() const;

private:
    LoopDisk m_disk;
    bool m_throttled = false;
};

} // namespace bench
