// SPDX-License-Identifier: MIT
#include "read_throttled_card.h"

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

constexpr const char* throttle_file = "/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device";

std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        if (::pclose(pipe) != 0)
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

} // namespace

ReadThrottledCard::~ReadThrottledCard() {
    if (m_throttled)
        write_text(throttle_file, m_numbers + " 0");
    if (m_mounted)
        ::umount2(m_mount.c_str(), MNT_DETACH);
    if (!m_mount.empty())
        ::rmdir(m_mount.c_str());
    if (!m_device.empty())
        std::system(("losetup -d " + m_device).c_str());
    if (!m_backing.empty())
        ::unlink(m_backing.c_str());
}

std::string ReadThrottledCard::set_up(const std::string& label, std::uint64_t image_bytes) {
    if (::geteuid() != 0)
        return "setting up a loop device and its throttle needs root";
    if (::access(throttle_file, W_OK) != 0)
        return std::string(throttle_file) + " cannot be written";
    m_backing = "/dev/shm/" + label + "." + std::to_string(::getpid()) + ".img";
    if (std::FILE* f = std::fopen(m_backing.c_str(), "w"); f != nullptr)
        std::fclose(f);
    if (::truncate(m_backing.c_str(), static_cast<off_t>(image_bytes)) != 0)
        return "cannot make " + m_backing;
    m_device = run_output("losetup --find --show " + m_backing);
    if (m_device.empty())
        return "losetup found no free loop device";
    if (std::system(("mkfs.ext4 -q -F " + m_device + " >/dev/null 2>&1").c_str()) != 0)
        return "mkfs.ext4 failed on " + m_device;
    std::string folder = "/tmp/" + label + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return "no mount point";
    m_mount = folder;
    struct stat status {};
    if (::stat(m_device.c_str(), &status) != 0)
        return "cannot stat " + m_device;
    m_numbers = std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
    return mount();
}

std::string ReadThrottledCard::throttle(std::uint64_t bytes_per_second) {
    if (!write_text(throttle_file, m_numbers + " " + std::to_string(bytes_per_second)))
        return "the kernel refused the throttle rule";
    m_throttled = bytes_per_second != 0;
    return {};
}

std::string ReadThrottledCard::remount() {
    if (m_mounted && ::umount(m_mount.c_str()) != 0)
        return "cannot unmount " + m_mount + ": " + std::strerror(errno);
    m_mounted = false;
    return mount();
}

std::uint64_t ReadThrottledCard::read_bytes() const {
    std::ifstream stat("/sys/block/" + m_device.substr(m_device.rfind('/') + 1) + "/stat");
    std::uint64_t field[3] = {};
    for (auto& f : field)
        stat >> f;
    return field[2] * 512;
}

std::uint64_t ReadThrottledCard::largest_request() const {
    std::ifstream limit("/sys/block/" + m_device.substr(m_device.rfind('/') + 1) + "/queue/max_sectors_kb");
    std::uint64_t kib = 128;
    limit >> kib;
    return kib << 10;
}

std::string ReadThrottledCard::mount() {
    if (::mount(m_device.c_str(), m_mount.c_str(), "ext4", 0, nullptr) != 0)
        return "cannot mount " + m_device + ": " + std::strerror(errno);
    m_mounted = true;
    return {};
}

} // namespace bench
