// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/writeback_pacer.h"

#include <cstdint>
#include <sys/types.h>

namespace quorbel {

// Which windows of the output the disk has written, as the count of bytes that its device has written tells
// it, where the system cannot tell it of the output's own pages: the device writes the windows in the order
// they were started, so what it wrote since a moment when a known number of windows was on the disk goes to the
// next windows in turn. Other writes to the same device (the file system's journal, another program) make the
// count run ahead; a wait for a window that the count called written then tells the truth, and the count starts
// again from there.
class DeviceProgress {
public:
    // The device had written device_bytes when windows windows were on the disk.
    void count_from(std::uint64_t device_bytes, off_t windows) {
        m_bytes = device_bytes;
        m_windows = windows;
    }
    // The windows on the disk once the device has written device_bytes.
    [[nodiscard]] off_t windows_written(std::uint64_t device_bytes) const {
        if (device_bytes <= m_bytes)
            return m_windows;
        return m_windows + static_cast<off_t>((device_bytes - m_bytes) / writeback_bytes);
    }

private:
    std::uint64_t m_bytes = 0;
    off_t m_windows = 0;
};

} // namespace quorbel
