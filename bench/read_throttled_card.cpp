// SPDX-License-Identifier: MIT
#include "read_throttled_card.h"

#include <fstream>
#include <unistd.h>

namespace bench {

namespace {

constexpr const char* throttle_file = "/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device";

} // namespace

ReadThrottledCard::~ReadThrottledCard() {
    if (m_throttled)
        write_text(throttle_file, m_disk.numbers() + " 0");
}

std::string ReadThrottledCard::set_up(std::uint64_t bytes) {
    if (::geteuid() != 0)
        return "setting up a loop device and its throttle needs root";
    if (::access(throttle_file, W_OK) != 0)
        return std::string(throttle_file) + " cannot be written";
    return m_disk.set_up(bytes);
}

std::string ReadThrottledCard::throttle(std::uint64_t bytes_per_second) {
    if (!write_text(throttle_file, m_disk.numbers() + " " + std::to_string(bytes_per_second)))
        return "the kernel refused the throttle rule";
    m_throttled = bytes_per_second != 0;
    return {};
}

std::uint64_t ReadThrottledCard::largest_request() const {
    std::ifstream limit("/sys/dev/block/" + m_disk.numbers() + "/queue/max_sectors_kb");
    std::uint64_t kib = 128;
    limit >> kib;
    return kib << 10;
}

} // namespace bench
