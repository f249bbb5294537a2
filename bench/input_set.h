// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::uint64_t mib = 1 << 20;

// A folder of generated input files, all on one filesystem with the outputs.
struct InputSet {
    std::string label;                // "large set", "small set"
    std::string folder;               // holds the files, named 01, 02 and so on
    std::vector<std::string> names;   // file names relative to folder, in packing order
    std::vector<std::string> paths;   // the same files as full paths
    std::vector<std::uint64_t> sizes; // bytes of each file
    std::uint64_t total_bytes = 0;
    std::uint64_t data_sectors = 0; // what the writer must report: the sum of every file's sector count
};

// Creates count files in folder (which must not exist yet), file k of size_of(k) bytes of pseudo-random content,
// and flushes them to disk so their write-back cannot disturb a timed run. made(k) runs after file k was made.
InputSet make_input_set(std::string label, const std::string& folder, int count, std::uint64_t (*size_of)(int k),
                        const std::function<void(int k)>& made = {});

// The size of file k of a set whose files are about base bytes, step bytes apart: never a whole number of
// sectors, so every file ends in a partial sector with fill.
std::uint64_t partial_sector_size(std::uint64_t base, int k, std::uint64_t step);

// The size of file k of the large set: about 32 MiB, never a whole number of sectors.
std::uint64_t large_set_size(int k);

// The bytes of the data file that holds the set: its table sector and every file's sectors.
std::uint64_t data_file_bytes(const InputSet& set);

// Throws, naming the folder and both figures, when the folder's filesystem has fewer than needed bytes free.
void require_free_space(const std::string& folder, std::uint64_t needed);

// Whether the folder lies on a tmpfs, where no copy reaches a disk.
bool on_tmpfs(const std::string& folder);

// What the data file at data_path does not hold of the set, by the program's own check (verify_data_file), so
// that a time is never reported for a wrong output: empty when it holds the set exactly.
std::string data_file_differences(const std::string& data_path, const InputSet& set);

// Reads every file of the set to its end, so the next contender finds them in the page cache. Stops at once
// on an interrupt.
void warm_page_cache(const InputSet& set);

} // namespace bench
