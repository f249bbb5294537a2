// SPDX-License-Identifier: MIT
#pragma once

#include "data_file_reader.h"
#include "datafile/data_file_writer.h"
#include "scratch_folder.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace quorbel {
inline void PrintTo(CopyMethod method, std::ostream* out) {
    *out << (method == CopyMethod::fastest ? "fastest" : "buffered");
}
} // namespace quorbel

namespace quorbel::test {

// One progress report as the writer sent it.
struct Report {
    enum Kind { measuring, file_start, sector } kind;
    std::uint32_t a = 0; // k, or j
    std::uint32_t b = 0; // N, or count
    bool operator==(const Report&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Report& report);

// Records every report; a hook may act on the files at a report and return false to stop the export.
class RecordingSink : public ProgressSink {
public:
    std::vector<Report> reports;
    std::function<bool(const Report&)> hook;

    bool measuring() override { return record({Report::measuring}); }
    bool file_start(int k, int n) override {
        return record({Report::file_start, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n)});
    }
    bool sector(std::uint32_t j, std::uint32_t count) override { return record({Report::sector, j, count}); }

    // What stopping() answers when a signal interrupted a call, and how often it was asked.
    bool stop_when_interrupted = false;
    int stop_questions = 0;
    bool stopping() override {
        ++stop_questions;
        return stop_when_interrupted;
    }

private:
    bool record(const Report& report) {
        reports.push_back(report);
        return hook ? hook(report) : true;
    }
};

// The symbolic name of a test's errno parameter ("EIO"), for the name of its case.
std::string errno_param_name(const ::testing::TestParamInfo<int>& error);

// Makes a file or a folder unwritable for as long as it lives: without write permission for an ordinary
// user, immutable for root (whom modes do not stop). A folder then takes no new file.
class Sealed {
public:
    explicit Sealed(const std::string& path);
    ~Sealed();
    Sealed(const Sealed&) = delete;
    Sealed& operator=(const Sealed&) = delete;
    // False when this system let the test seal nothing (root on a file system without the immutable flag).
    [[nodiscard]] bool sealed() const { return m_sealed; }

private:
    std::string m_path;
    unsigned m_mode = 0;
    bool m_sealed = false;
};

// A loop device over a new file of the given size in folder, for as long as it lives: a real block device
// for the tests of disks. path() is empty where this system makes none (no root, no loop driver).
class LoopDevice {
public:
    LoopDevice(const std::string& folder, std::size_t bytes);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A small filesystem (a tmpfs of the given size) mounted on a new folder named name in folder, for as long as it
// lives: a disk whose free room a test knows. path() is empty where this system mounts none (no root).
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const std::string& name, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    [[nodiscard]] const std::string& path() const { return m_path; }
    // The bytes its free blocks hold now, as the system counts them for root.
    [[nodiscard]] std::uint64_t free_bytes() const;

private:
    std::string m_path;
};

// The unnamed files (O_TMPFILE) that this process holds open in folder, as /proc/self/fd paths to read them by.
std::vector<std::string> unnamed_files_in(const std::string& folder);

// The descriptors this process holds open.
std::size_t open_descriptors();

// The last sentence of a failure's message: what became of the output.
std::string kept_sentence(const std::string& output);        // an earlier file is unchanged
std::string not_created_sentence(const std::string& output); // nothing was there, nothing is
std::string emptied_sentence(const std::string& output);     // emptied to be written in place
std::string stream_sentence(const std::string& output);      // part of it went to a pipe or device

// Bytes in which every value occurs, different for every seed.
Bytes pattern(std::size_t length, std::uint32_t seed);
void write_file(const std::string& path, const Bytes& content);
Bytes read_file(const std::string& path);

} // namespace quorbel::test
