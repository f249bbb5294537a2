// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace bench {

// What the shell command printed, its trailing line ends and spaces cut; empty when it failed, unless any_status.
std::string run_output(const std::string& command, bool any_status = false);

// Writes text to path (a control file of the kernel's, say) and flushes it: whether the kernel took it.
bool write_text(const char* path, const std::string& text);

// An ext4 file system on a loop device over a file in /dev/shm of this process's own, mounted on a new folder
// under /tmp, as a card in a reader: the benchmarks that throttle a card set it up (as root). Everything is
// undone when it goes.
class LoopDisk {
public:
    // name ("bench_slow_card") names the file behind the device and the mount point.
    explicit LoopDisk(std::string name)
        : m_name(std::move(name)) {}
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // Makes a device of bytes (rounded up to whole sectors), its file system (mkfs.ext4 with mkfs_options), and
    // mounts it. Empty when it is set up, else why not.
    std::string set_up(std::uint64_t bytes, const std::string& mkfs_options = {});
    // Unmounts and mounts it again, so that nothing of its files stays cached. Empty when it is mounted again.
    std::string mount_again();

    const std::string& folder() const { return m_mount; }
    // The device's numbers as the kernel's control files name it: "MAJOR:MINOR".
    const std::string& numbers() const { return m_numbers; }
    // Bytes the device has read and written since it was made (the sectors of its stat).
    std::uint64_t bytes_read() const;
    std::uint64_t bytes_written() const;

private:
    std::string mount();
    std::uint64_t stat_sectors(int field) const;

    std::string m_name, m_backing, m_device, m_mount, m_numbers;
    bool m_mounted = false;
};

} // namespace bench
