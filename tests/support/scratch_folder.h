// SPDX-License-Identifier: MIT
#pragma once

// The one scratch-folder helper of the tests and the benchmarks: standard C++ and POSIX only, no test
// framework, so a benchmark can use it too.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quorbel::test {

// A fresh folder, removed with everything in it when this ends, also when a failure unwinds past it.
class ScratchFolder {
public:
    // Where a folder goes when the caller names no parent: the folder a test target names with
    // QUORBEL_TEST_SCRATCH (on the project's disk), else the system's temporary folder.
    static std::string default_parent() {
#ifdef QUORBEL_TEST_SCRATCH
        return QUORBEL_TEST_SCRATCH;
#else
        return std::filesystem::temp_directory_path().string();
#endif
    }

    // A new folder named prefix followed by six random characters, under parent.
    explicit ScratchFolder(const std::string& parent = default_parent(), const std::string& prefix = "scratch-") {
        std::string pattern = parent + "/" + prefix + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a folder in " + parent + ": " + std::strerror(errno));
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::string& path() const {
        return m_path;
    }
    // The path of a name in the folder; nothing is created.
    [[nodiscard]] std::string file(const std::string& name) const {
        return m_path + "/" + name;
    }
    // The names in the folder, sorted.
    [[nodiscard]] std::vector<std::string> names() const {
        return names_in(m_path);
    }
    static std::vector<std::string> names_in(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

} // namespace quorbel::test
