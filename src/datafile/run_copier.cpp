// SPDX-License-Identifier: MIT
#include "datafile/run_copier.h"

#include "datafile/file_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quorbel {

namespace {

constexpr std::array<unsigned char, sector_size> fill_bytes = [] {
    std::array<unsigned char, sector_size> bytes{};
    bytes.fill(fill_byte);
    return bytes;
}();

} // namespace

struct RunCopier::Flush {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int error = 0; // errno of a failed flush
};

RunCopier::RunCopier(FileIo& io, CopyMethod method, int out_fd, const std::string& out_path, ProgressSink& sink)
    : m_io(io)
    , m_sink(sink)
    , m_kernel_method(method == CopyMethod::fastest)
    , m_out_fd(out_fd)
    , m_out_path(out_path) {}

RunCopier::~RunCopier() {
    if (m_flush) {
        std::unique_lock lock(m_flush->mutex);
        m_flush->ended.wait(lock, [this] { return m_flush->done; });
    }
}

void RunCopier::begin_input(int in_fd, const std::string& in_path) {
    m_in_fd = in_fd;
    m_in_path = &in_path;
    m_kernel_copy = m_kernel_method;
}

std::expected<void, FileError> RunCopier::copy(std::size_t length, std::size_t fill) {
    if (m_kernel_copy) {
        auto left = copy_in_kernel(length);
        if (!left)
            return std::unexpected(left.error());
        length = *left;
    }
    if (length > 0)
        return copy_buffered(length, fill);
    return write_all(fill_bytes.data(), fill);
}

std::expected<std::size_t, FileError> RunCopier::copy_in_kernel(std::size_t length) {
    while (length > 0) {
        if (!open_pipe()) {
            m_kernel_method = m_kernel_copy = false;
            break;
        }
        const ssize_t taken = m_io.splice_to_pipe(m_in_fd, m_pipe_write_end.get(), std::min(length, run_bytes));
        if (taken < 0 && errno == EINTR) {
            if (auto going_on = after_interruption(); !going_on)
                return std::unexpected(going_on.error());
            continue;
        }
        if (taken <= 0) {
            // Refused (a file that lends no pages, EINVAL...) or ended early: the buffer takes over this input
            // and either finds the bytes or tells which file failed and why.
            m_kernel_copy = false;
            break;
        }
        length -= static_cast<std::size_t>(taken);
        if (auto sent = send_from_pipe(static_cast<std::size_t>(taken)); !sent)
            return std::unexpected(sent.error());
    }
    return length;
}

std::expected<void, FileError> RunCopier::send_from_pipe(std::size_t in_pipe) {
    while (in_pipe > 0) {
        const ssize_t put = m_io.splice_from_pipe(m_pipe_read_end.get(), m_out_fd, in_pipe);
        if (put > 0) {
            in_pipe -= static_cast<std::size_t>(put);
            if (auto counted = count_written(static_cast<std::size_t>(put)); !counted)
                return counted;
        } else if (put < 0 && errno == EINTR) {
            if (auto going_on = after_interruption(); !going_on)
                return going_on;
        } else {
            // The output takes nothing from a pipe (a device, a file opened to append), or failed (full, gone):
            // what the pipe holds goes through the buffer, whose write either succeeds or tells why not, and
            // the kernel is not asked again in this export.
            m_kernel_method = m_kernel_copy = false;
            return write_from_pipe(in_pipe);
        }
    }
    return {};
}

std::expected<void, FileError> RunCopier::write_from_pipe(std::size_t in_pipe) {
    unsigned char* const at = buffer();
    while (in_pipe > 0) {
        const ssize_t got = ::read(m_pipe_read_end.get(), at, std::min(in_pipe, run_bytes));
        if (got < 0 && errno == EINTR) {
            if (auto going_on = after_interruption(); !going_on)
                return going_on;
            continue;
        }
        if (got <= 0) // the writer's own pipe lost what it held: not a fault of any file's
            return std::unexpected(system_error(FileAction::write, m_out_path, got < 0 ? errno : EIO));
        in_pipe -= static_cast<std::size_t>(got);
        if (auto written = write_all(at, static_cast<std::size_t>(got)); !written)
            return written;
    }
    m_pipe_read_end.reset();
    m_pipe_write_end.reset();
    return {};
}

bool RunCopier::open_pipe() {
    if (m_pipe_read_end.valid())
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false; // no descriptor to spare: the buffer copies instead
    m_pipe_read_end = UniqueFd(ends[0]);
    m_pipe_write_end = UniqueFd(ends[1]);
    // One run fits, so each run crosses in one pair of calls. Where the system allows less, the pipe keeps
    // its default size and a run crosses in more pieces.
    (void)::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(run_bytes));
    return true;
}

std::expected<void, FileError> RunCopier::copy_buffered(std::size_t length, std::size_t fill) {
    unsigned char* const at = buffer();
    while (length > 0) {
        const std::size_t piece = std::min(length, run_bytes);
        if (auto read = read_exact(at, piece); !read)
            return read;
        length -= piece;
        std::size_t out = piece;
        if (length == 0 && piece + fill <= run_bytes) {
            // The tail of the last sector and its fill leave in one write.
            std::fill_n(at + piece, fill, fill_byte);
            out += fill;
            fill = 0;
        }
        if (auto written = write_all(at, out); !written)
            return written;
    }
    return write_all(fill_bytes.data(), fill);
}

std::expected<void, FileError> RunCopier::expect_end() {
    unsigned char probe = 0;
    for (;;) {
        const ssize_t got = m_io.read(m_in_fd, &probe, 1);
        if (got == 0)
            return {};
        if (got > 0)
            return std::unexpected(problem_error(FileAction::read, *m_in_path, FileProblem::became_longer));
        if (errno != EINTR)
            return std::unexpected(system_error(FileAction::read, *m_in_path, errno));
        if (auto going_on = after_interruption(); !going_on)
            return going_on;
    }
}

std::expected<void, FileError> RunCopier::read_exact(unsigned char* at, std::size_t length) {
    while (length > 0) {
        const ssize_t got = m_io.read(m_in_fd, at, length);
        if (got > 0) {
            at += got;
            length -= static_cast<std::size_t>(got);
        } else if (got == 0) {
            return std::unexpected(ended_early_error(m_in_fd, *m_in_path));
        } else if (errno != EINTR) {
            return std::unexpected(system_error(FileAction::read, *m_in_path, errno));
        } else if (auto going_on = after_interruption(); !going_on) {
            return going_on;
        }
    }
    return {};
}

std::expected<void, FileError> RunCopier::write_all(const unsigned char* at, std::size_t length) {
    return write_full(m_io, m_out_fd, at, length, m_out_path, *this);
}

std::expected<bool, FileError> RunCopier::written(std::size_t n) {
    if (auto counted = count_written(n); !counted)
        return std::unexpected(counted.error());
    return true;
}

std::expected<bool, FileError> RunCopier::interrupted() {
    if (auto going_on = after_interruption(); !going_on)
        return std::unexpected(going_on.error());
    return true;
}

std::expected<void, FileError> RunCopier::count_written(std::size_t length) {
    m_written += static_cast<off_t>(length);
    return follow_disk();
}

// For each window that became complete: start its write-back, then keep to the disk's pace.
std::expected<void, FileError> RunCopier::follow_disk() {
    constexpr auto window = static_cast<off_t>(writeback_bytes);
    while (m_writeback && m_written >= (m_pacer.started() + 1) * window) {
        auto begun = request_writeback(m_pacer.started() * window, SYNC_FILE_RANGE_WRITE);
        if (!begun)
            return std::unexpected(begun.error());
        if (!*begun)
            return {};
        m_pacer.window_started(m_io.now());
        if (m_waiter)
            m_waiter->started((m_pacer.started() - 1) * window, window);
        if (auto paced = keep_pace(); !paced)
            return paced;
    }
    return {};
}

std::expected<void, FileError> RunCopier::keep_pace() {
    for (;;) {
        if (auto noted = note_finished_windows(); !noted)
            return noted;
        if (!m_writeback)
            return {};
        const WritebackPacer::Answer answer = m_pacer.next(m_io.now());
        switch (answer.step) {
        case WritebackPacer::Step::copy_on:
            return {};
        case WritebackPacer::Step::wait_for_oldest: {
            if (m_waiter) {
                // The waiter is waiting for the oldest window already: the copier looks again after a while.
                if (m_io.sleep_until(m_io.now() + look_time) != 0) {
                    if (auto going_on = after_interruption(); !going_on)
                        return going_on;
                }
                break;
            }
            auto waited = wait_for_oldest_window();
            if (!waited)
                return std::unexpected(waited.error());
            if (!*waited)
                return {};
            break;
        }
        case WritebackPacer::Step::sleep_until:
            if (m_io.sleep_until(answer.until) != 0) {
                if (auto going_on = after_interruption(); !going_on)
                    return going_on;
            }
            break;
        }
    }
}

std::expected<void, FileError> RunCopier::note_finished_windows() {
    constexpr auto window = static_cast<off_t>(writeback_bytes);
    while (m_pacer.disk_seen() && m_pacer.in_flight() > 0) {
        if (m_waiter)
            return note_written_windows();
        const int pending = m_io.writeback_pending(m_out_fd, m_pacer.finished() * window, window);
        if (pending < 0) {
            take_waiter();
            continue;
        }
        if (pending > 0)
            return ask_again_for_oldest_window();
        // Returns at once, and hears of a failed write-back of the window.
        auto waited = wait_for_oldest_window();
        if (!waited)
            return std::unexpected(waited.error());
        if (!*waited)
            return {};
    }
    return {};
}

void RunCopier::take_waiter() {
    constexpr auto window = static_cast<off_t>(writeback_bytes);
    m_waiter = m_io.writeback_waiter(m_out_fd);
    if (!m_waiter) {
        m_pacer.disk_unseen();
        return;
    }
    for (off_t i = m_pacer.finished(); i < m_pacer.started(); ++i)
        m_waiter->started(i * window, window);
}

std::expected<void, FileError> RunCopier::note_written_windows() {
    const off_t written = m_waiter->written();
    if (written < 0) // as with a wait of the copier's own, a failed write-back fails the export
        return std::unexpected(system_error(FileAction::write, m_out_path, errno));
    while (m_pacer.finished() < written) {
        if (auto told = tell_finished(); !told)
            return told;
    }
    return {};
}

// Tells the pacer that the oldest window in flight is on the disk, and starts a flush of the disk's cache when it
// says so.
std::expected<void, FileError> RunCopier::tell_finished() {
    if (m_pacer.window_finished(m_io.now()))
        return start_flush();
    return {};
}

// A start of a window's write-back leaves out the pages that were under write-back then: the file system may have
// written a page with the window before, while the copy was still filling it. Such a page would wait for the
// system's own flush, half a minute later, so the copier asks again for the window it looks at.
std::expected<void, FileError> RunCopier::ask_again_for_oldest_window() {
    constexpr auto window = static_cast<off_t>(writeback_bytes);
    auto asked = request_writeback(m_pacer.finished() * window, SYNC_FILE_RANGE_WRITE);
    if (!asked)
        return std::unexpected(asked.error());
    return {};
}

std::expected<bool, FileError> RunCopier::wait_for_oldest_window() {
    constexpr auto window = static_cast<off_t>(writeback_bytes);
    auto waited = request_writeback(m_pacer.finished() * window,
                                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    if (!waited || !*waited)
        return waited;
    if (auto told = tell_finished(); !told)
        return std::unexpected(told.error());
    return true;
}

std::expected<void, FileError> RunCopier::start_flush() {
    if (auto flushed = wait_for_flush(); !flushed)
        return flushed;
    // The flush has a descriptor of its own, so that a stopped export may close the output while it runs.
    const int fd = m_io.duplicate(m_out_fd);
    auto flush = std::make_shared<Flush>();
    if (fd >= 0) {
        try {
            std::thread([flush, &io = m_io, fd] {
                const int error = io.fdatasync(fd) == 0 ? 0 : errno;
                ::close(fd);
                const std::lock_guard lock(flush->mutex);
                flush->error = error;
                flush->done = true;
                flush->ended.notify_all();
            }).detach();
            m_flush = std::move(flush);
            return {};
        } catch (const std::system_error&) {
            ::close(fd); // no thread to spare: the flush runs here instead
        }
    }
    if (m_io.fdatasync(m_out_fd) != 0)
        return std::unexpected(system_error(FileAction::write, m_out_path, errno));
    return {};
}

std::expected<void, FileError> RunCopier::finish() {
    if (auto written = wait_for_written_windows(); !written)
        return written;
    return wait_for_flush();
}

std::expected<void, FileError> RunCopier::wait_for_written_windows() {
    while (m_waiter) {
        if (auto noted = note_written_windows(); !noted)
            return noted;
        if (m_pacer.in_flight() == 0)
            return {};
        if (m_io.sleep_until(m_io.now() + look_time) != 0) {
            if (auto going_on = after_interruption(); !going_on)
                return going_on;
        }
    }
    return {};
}

std::expected<void, FileError> RunCopier::wait_for_flush() {
    if (!m_flush)
        return {};
    const std::shared_ptr<Flush> flush = std::move(m_flush);
    std::unique_lock lock(flush->mutex);
    while (!flush->ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return flush->done; })) {
        // A stop does not wait for the rest of the flush, which goes on by itself.
        if (m_sink.stopping())
            return std::unexpected(cancelled_error(m_out_path));
    }
    // As with a write-back, a failed flush is told only once, so it fails the export here.
    if (flush->error != 0)
        return std::unexpected(system_error(FileAction::write, m_out_path, flush->error));
    return {};
}

std::expected<bool, FileError> RunCopier::request_writeback(off_t from, unsigned int flags) {
    for (;;) {
        if (m_io.sync_file_range(m_out_fd, from, static_cast<off_t>(writeback_bytes), flags) == 0)
            return true;
        switch (errno) {
        case EINTR:
            if (auto going_on = after_interruption(); !going_on)
                return std::unexpected(going_on.error());
            continue;
        case ESPIPE:     // a pipe, a socket or a character device: the system holds no page cache for it
        case EINVAL:     // a filesystem that offers no such request
        case ENOSYS:     // a kernel without the call
        case EOPNOTSUPP: // refused as a whole: the output is left to the final flush
            m_writeback = false;
            return false;
        default:
            // The system tells an open file of a failed write-back (EIO, ENOSPC...) only once, to the first
            // call that waits for it: the final fsync would not hear of it again, so it fails the export here.
            return std::unexpected(system_error(FileAction::write, m_out_path, errno));
        }
    }
}

std::expected<void, FileError> RunCopier::after_interruption() const {
    if (m_sink.stopping())
        return std::unexpected(cancelled_error(m_out_path));
    return {};
}

unsigned char* RunCopier::buffer() {
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<unsigned char[]>(run_bytes);
    return m_buffer.get();
}

} // namespace quorbel
