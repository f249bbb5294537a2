// SPDX-License-Identifier: MIT
#include "input_set.h"

#include "datafile/data_file_writer.h"
#include "datafile/format.h"
#include "datafile/verify.h"
#include "interrupt.h"
#include "system_error.h"

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// Makes the input files for timed runs and provides the measurements and checks around them.
// make_input_set creates the files through write_file and records their paths, sizes and sector
// counts in an InputSet, which the cache warming and the comparison with a data file then work
// from. The content comes from a ByteSource seeded by file number and size, so the same sizes give
// the same bytes on every run.
constexpr std::size_t chunk_size = 1 << 20;

// xorshift64*: fast, and its bytes defeat any compression or deduplication below the filesystem.
class ByteSource {
public:
    // Seed 0 gives state 1. A state of 0 would stay 0 through every shift and yield nothing but
    // zero bytes.
    explicit ByteSource(std::uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // Hands out each 64-bit word lowest byte first. A length that is not a multiple of 8 drops the
    // rest of its last word, so the bytes depend on how a file is cut into pieces; write_file's
    // full pieces of 1 MiB are multiples of 8, so only a file's last piece can drop any.
    void fill(unsigned char* data, std::size_t length) {
        std::size_t i = 0;
        while (i < length) {
            m_state ^= m_state >> 12;
            m_state ^= m_state << 25;
            m_state ^= m_state >> 27;
            std::uint64_t word = m_state * 0x2545F4914F6CDD1Dull;
            for (int b = 0; b < 8 && i < length; ++b, ++i) {
                data[i] = static_cast<unsigned char>(word);
                word >>= 8;
            }
        }
    }

private:
    std::uint64_t m_state;
};

// O_EXCL makes an existing file an error instead of overwriting it. The buffer's size sets the
// piece length, so it must not be empty, and its content is overwritten.
void write_file(const std::string& path, std::uint64_t size, std::uint64_t seed, std::vector<unsigned char>& buffer) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw_system_error("cannot create", path);
    ByteSource source(seed);
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t piece = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
        source.fill(buffer.data(), piece);
        std::size_t done = 0;
        // write may take fewer bytes than it was given, so the rest is offered again from where it
        // stopped.
        while (done < piece) {
            const ssize_t n = ::write(fd, buffer.data() + done, piece - done);
            if (n < 0) {
                // Kept before close, which may change errno.
                const int error = errno;
                ::close(fd);
                throw_system_error("cannot write", path, error);
            }
            done += static_cast<std::size_t>(n);
        }
        left -= piece;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw_system_error("cannot flush", path, error);
    }
    ::close(fd);
}

} // namespace

InputSet make_input_set(std::string label, const std::string& folder, int count, std::uint64_t (*size_of)(int k),
                        const std::function<void(int k)>& made) {
    // mkdir fails on a folder that exists, so files from elsewhere never mix with the set.
    if (::mkdir(folder.c_str(), 0755) != 0)
        throw_system_error("cannot create folder", folder);
    InputSet set;
    set.label = std::move(label);
    set.folder = folder;
    std::vector<unsigned char> buffer(chunk_size);
    for (int k = 1; k <= count; ++k) {
        // Appended, not "0" + std::to_string(k): at -O3 g++ 12 misreports that operator+ as an overlapping copy.
        std::string name = k < 10 ? "0" : "";
        name += std::to_string(k);
        const std::string path = folder + "/" + name;
        const std::uint64_t size = size_of(k);
        // For k below 256 the low byte of the seed is k and the size sits above it, so files of
        // equal size still get different seeds.
        write_file(path, size, static_cast<std::uint64_t>(k) + (size << 8), buffer);
        set.names.push_back(name);
        set.paths.push_back(path);
        set.sizes.push_back(size);
        set.total_bytes += size;
        set.data_sectors += quorbel::sector_count(size);
        if (made)
            made(k);
        stop_if_interrupted();
    }
    return set;
}

// What is read is thrown away; reading is what brings the pages in. One buffer serves all files,
// and the interrupt test comes before each file, not within one.
void warm_page_cache(const InputSet& set) {
    std::vector<unsigned char> buffer(chunk_size);
    for (const std::string& path : set.paths) {
        stop_if_interrupted();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw_system_error("cannot open", path);
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                throw_system_error("cannot read", path, error);
            }
        }
        ::close(fd);
    }
}

// Adding 1 to a whole number of sectors always leaves a partial one, as a sector is longer than a
// byte.
std::uint64_t partial_sector_size(std::uint64_t base, int k, std::uint64_t step) {
    std::uint64_t size = base + static_cast<std::uint64_t>(k) * step + 1;
    if (size % quorbel::sector_size == 0)
        ++size;
    return size;
}

// File 1 has 33,423,360 + 4,099 + 1 = 33,427,460 bytes, give or take the sector adjustment. The
// 128 KiB taken off are used up by k = 32, the first file above 32 MiB.
std::uint64_t large_set_size(int k) {
    return partial_sector_size(32 * (std::uint64_t{1} << 20) - 128 * 1024, k, 4099);
}

std::uint64_t data_file_bytes(const InputSet& set) {
    return std::uint64_t{quorbel::sector_size} * (1 + set.data_sectors);
}

void require_free_space(const std::string& folder, std::uint64_t needed) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0)
        throw_system_error("cannot measure the free space of", folder);
    // f_bavail counts the blocks an unprivileged user may still take, in units of f_frsize. It is
    // widened first so that the product is formed in 64 bits.
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (free_bytes < needed)
        throw std::runtime_error(folder + " has " + std::to_string(free_bytes / mib) + " MiB free, the run needs " +
                                 std::to_string(needed / mib) + " MiB");
}

// A folder that cannot be examined counts as not on a tmpfs.
bool on_tmpfs(const std::string& folder) {
    constexpr long tmpfs_magic = 0x01021994;
    struct statfs kind {};
    return ::statfs(folder.c_str(), &kind) == 0 && kind.f_type == tmpfs_magic;
}

std::string data_file_differences(const std::string& data_path, const InputSet& set) {
    auto reader = quorbel::DataFileReader::open(data_path);
    if (!reader)
        return reader.error().message;
    // The table is judged before any content is compared, and a reason found here is returned
    // alone.
    if (std::string why = quorbel::not_a_data_file(data_path, reader->table()); !why.empty())
        return why;
    std::string differences;
    // The callback joins the differences into one line with "; " between them. An error from the
    // check itself replaces whatever was gathered until then.
    const auto found = quorbel::verify_data_file(*reader, set.paths, [&](const quorbel::SlotDifference& difference) {
        differences += (differences.empty() ? "" : "; ") + quorbel::difference_line(difference);
    });
    if (!found)
        return found.error().message;
    return differences;
}

} // namespace bench
