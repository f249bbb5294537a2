// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/fs.h>
#include <ostream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorbel::test {

std::ostream& operator<<(std::ostream& out, const Report& report) {
    switch (report.kind) {
    case Report::measuring:
        return out << "measuring";
    case Report::file_start:
        return out << "file " << report.a << "/" << report.b;
    case Report::sector:
        return out << "sector " << report.a << " of " << report.b;
    }
    return out;
}

namespace {

bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = false;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

Sealed::Sealed(const std::string& path)
    : m_path(path) {
    if (::geteuid() == 0) {
        m_sealed = set_immutable(path, true);
        return;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return;
    m_mode = status.st_mode & 07777;
    m_sealed = ::chmod(path.c_str(), m_mode & ~0222U) == 0;
}

Sealed::~Sealed() {
    if (!m_sealed)
        return;
    if (::geteuid() == 0)
        set_immutable(m_path, false);
    else
        ::chmod(m_path.c_str(), m_mode);
}

LoopDevice::LoopDevice(const std::string& folder, std::size_t bytes) {
    const std::string backing = folder + "/loop-backing";
    if (::truncate(backing.c_str(), 0) != 0) {
        const int fd = ::open(backing.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        ::close(fd);
    }
    if (::truncate(backing.c_str(), static_cast<off_t>(bytes)) != 0)
        return;
    const std::string command = "losetup --find --show '" + backing + "' 2>/dev/null";
    std::FILE* shown = ::popen(command.c_str(), "r");
    if (shown == nullptr)
        return;
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, shown) != nullptr;
    if (::pclose(shown) != 0 || !got)
        return;
    m_path = line;
    while (!m_path.empty() && m_path.back() == '\n')
        m_path.pop_back();
}

LoopDevice::~LoopDevice() {
    if (m_path.empty())
        return;
    const std::string command = "losetup --detach '" + m_path + "'";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

SmallDisk::SmallDisk(const std::string& folder, const std::string& name, std::size_t bytes) {
    const std::string mount_point = folder + "/" + name;
    if (::mkdir(mount_point.c_str(), 0755) != 0)
        return;
    const std::string command =
        "mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + mount_point + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0)
        m_path = mount_point;
}

SmallDisk::~SmallDisk() {
    if (m_path.empty())
        return;
    const std::string command = "umount '" + m_path + "'";
    [[maybe_unused]] const int status = std::system(command.c_str());
}

std::uint64_t SmallDisk::free_bytes() const {
    struct statvfs disk {};
    if (::statvfs(m_path.c_str(), &disk) != 0)
        return 0;
    return std::uint64_t{disk.f_bfree} * disk.f_frsize;
}

std::string errno_param_name(const ::testing::TestParamInfo<int>& error) {
    switch (error.param) {
    case EXDEV:
        return "EXDEV";
    case EINVAL:
        return "EINVAL";
    case ENOSYS:
        return "ENOSYS";
    case EOPNOTSUPP:
        return "EOPNOTSUPP";
    case EPERM:
        return "EPERM";
    case ESPIPE:
        return "ESPIPE";
    case EIO:
        return "EIO";
    case ENOSPC:
        return "ENOSPC";
    default:
        return "errno" + std::to_string(error.param);
    }
}

std::vector<std::string> unnamed_files_in(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        // The system names an unnamed file "#<inode> (deleted)" in its folder.
        if (!unreadable && target.starts_with(folder + "/#") && target.ends_with(" (deleted)"))
            files.push_back(entry.path().string());
    }
    return files;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

std::string kept_sentence(const std::string& output) {
    return " The data file was not written and \"" + output + "\" is unchanged.";
}

std::string not_created_sentence(const std::string& output) {
    return " The data file was not written and \"" + output + "\" was not created.";
}

std::string emptied_sentence(const std::string& output) {
    return " \"" + output + "\" is now incomplete: it was emptied to be written in place.";
}

std::string stream_sentence(const std::string& output) {
    return " \"" + output + "\" received an incomplete data file.";
}

Bytes pattern(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    std::uint32_t state = seed * 2654435761U + 1;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1664525U + 1013904223U;
        bytes[i] = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

void write_file(const std::string& path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace quorbel::test
