// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// A card that reads slowly: an ext4 file system on a loop device over a file in /dev/shm, mounted on a folder of
// /tmp, whose reads the kernel holds to a rate (the blkio controller's throttle.read_bps_device on the root
// group). Writes go at the machine's speed. It needs root; the throttle, the mount, the device and the file are
// undone when it goes.
class ReadThrottledCard {
public:
    ReadThrottledCard() = default;
    ~ReadThrottledCard();
    ReadThrottledCard(const ReadThrottledCard&) = delete;
    ReadThrottledCard& operator=(const ReadThrottledCard&) = delete;

    // Makes and mounts the file system of image_bytes, named after label; empty when it is set up, else why not.
    std::string set_up(const std::string& label, std::uint64_t image_bytes);
    // Holds the device's reads to bytes_per_second; 0 lifts the throttle. Empty, or why not.
    std::string throttle(std::uint64_t bytes_per_second);
    // Mounts the file system again, so that nothing of its files or folders is cached. Empty, or why not.
    std::string remount();

    [[nodiscard]] const std::string& folder() const { return m_mount; }
    [[nodiscard]] const std::string& device() const { return m_device; }
    // Bytes the device has read since it was made (its stat's sectors read).
    [[nodiscard]] std::uint64_t read_bytes() const;
    // The most bytes one request to the device may ask for (its queue's max_sectors_kb): the throttle holds such a
    // request whole, so the device's count stands still that long while the request waits.
    [[nodiscard]] std::uint64_t largest_request() const;

private:
    std::string mount();

    std::string m_backing, m_device, m_mount, m_numbers;
    bool m_mounted = false, m_throttled = false;
};

} // namespace bench
