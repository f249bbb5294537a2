#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <stdexcept>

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
