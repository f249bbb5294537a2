// SPDX-License-Identifier: MIT
#pragma once

#include "entrylist/entry_list.h"
#include "scratch_folder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace quorbel::testing_support {

using test::ScratchFolder;

// A regular file of the given number of bytes in the folder; returns its path.
inline std::string make_file(const ScratchFolder& dir, const std::string& name, std::size_t bytes) {
    const std::string p = dir.file(name);
    std::ofstream out(p, std::ios::binary);
    out << std::string(bytes, 'x');
    if (!out) {
        throw std::runtime_error("cannot write " + p);
    }
    return p;
}

// A file whose length is set without writing its bytes, for lengths around 2^31; returns its path.
inline std::string make_sparse_file(const ScratchFolder& dir, const std::string& name, off_t length) {
    const std::string p = dir.file(name);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, length) != 0) {
        throw std::runtime_error("cannot make sparse file " + p);
    }
    ::close(fd);
    return p;
}

// The name of test file k: "f1", "f2"... Built by appending: at -O3, g++ 12 misreports "f" + std::to_string(k)
// as an overlapping copy (-Wrestrict, a known false positive of its std::string operator+).
inline std::string numbered_name(long long k) {
    std::string name = "f";
    name += std::to_string(k);
    return name;
}

// A list of n entries whose sizes are their first positions (entry k is k bytes long), so that the sizes in
// list order tell where each entry came from. Nothing selected; current as given; changed flag clear.
inline EntryList numbered_list(const ScratchFolder& dir, int n, int current) {
    EntryList list;
    for (int k = 1; k <= n; ++k) {
        const auto result = list.add_file(make_file(dir, numbered_name(k), static_cast<std::size_t>(k)));
        if (result != AddResult::added) {
            throw std::runtime_error("cannot add test file");
        }
    }
    for (int p = 1; p <= n; ++p) {
        list.set_selected(p, false);
    }
    if (n > 0) {
        list.set_current(current);
    }
    return list;
}

// The first positions in list order.
inline std::vector<int> order(const EntryList& list) {
    std::vector<int> result;
    for (int p = 1; p <= list.count(); ++p) {
        result.push_back(list.size(p));
    }
    return result;
}

inline std::vector<int> selected_positions(const EntryList& list) {
    std::vector<int> result;
    for (int p = 1; p <= list.count(); ++p) {
        if (list.is_selected(p)) {
            result.push_back(p);
        }
    }
    return result;
}

} // namespace quorbel::testing_support
