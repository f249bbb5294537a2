// SPDX-License-Identifier: MIT
#include "loop_disk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace bench {

namespace {

// The kernel counts a block device's size and its stat in units of 512 bytes, whatever its own sectors are.
constexpr std::uint64_t kernel_sector_bytes = 512;

} // namespace

std::string run_output(const std::string& command, bool any_status) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        if (::pclose(pipe) != 0 && !any_status)
            return {};
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool write_text(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text << std::flush;
    return static_cast<bool>(out);
}

LoopDisk::~LoopDisk() {
    // Detached where a plain unmount is refused, so that the device still goes.
    if (m_mounted && ::umount(m_mount.c_str()) != 0)
        ::umount2(m_mount.c_str(), MNT_DETACH);
    if (!m_mount.empty())
        ::rmdir(m_mount.c_str());
    if (!m_device.empty())
        std::system(("losetup -d " + m_device).c_str());
    if (!m_backing.empty())
        ::unlink(m_backing.c_str());
}

std::string LoopDisk::set_up(std::uint64_t bytes, const std::string& mkfs_options) {
    // One of this run's own: another run may be measuring beside it.
    m_backing = "/dev/shm/" + m_name + "." + std::to_string(::getpid()) + ".img";
    if (std::FILE* f = std::fopen(m_backing.c_str(), "w"); f != nullptr)
        std::fclose(f);
    // A whole number of sectors, or losetup leaves the tail out and says so.
    bytes = (bytes + kernel_sector_bytes - 1) / kernel_sector_bytes * kernel_sector_bytes;
    if (::truncate(m_backing.c_str(), static_cast<off_t>(bytes)) != 0)
        return "cannot make " + m_backing;
    m_device = run_output("losetup --find --show " + m_backing);
    if (m_device.empty())
        return "losetup found no free loop device";
    if (std::system(("mkfs.ext4 -q -F " + mkfs_options + " " + m_device + " >/dev/null 2>&1").c_str()) != 0)
        return "mkfs.ext4 failed on " + m_device;
    std::string folder = "/tmp/" + m_name + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return "no mount point";
    m_mount = folder;
    if (std::string why = mount(); !why.empty())
        return why;
    struct stat status {};
    if (::stat(m_device.c_str(), &status) != 0)
        return "cannot stat " + m_device;
    m_numbers = std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
    return {};
}

std::string LoopDisk::mount_again() {
    ::umount(m_mount.c_str());
    m_mounted = false;
    return mount();
}

std::string LoopDisk::mount() {
    if (::mount(m_device.c_str(), m_mount.c_str(), "ext4", 0, nullptr) != 0)
        return "cannot mount " + m_device + ": " + std::strerror(errno);
    m_mounted = true;
    return {};
}

std::uint64_t LoopDisk::bytes_read() const {
    return stat_sectors(3) * kernel_sector_bytes;
}

std::uint64_t LoopDisk::bytes_written() const {
    return stat_sectors(7) * kernel_sector_bytes;
}

// Field `field` (from 1) of the device's stat, a count of sectors.
std::uint64_t LoopDisk::stat_sectors(int field) const {
    std::ifstream stat("/sys/block/" + m_device.substr(m_device.rfind('/') + 1) + "/stat");
    std::uint64_t value = 0;
    for (int k = 1; k <= field; ++k)
        stat >> value;
    return value;
}

} // namespace bench
