// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/format.h"
#include "datafile/posix_io.h"
#include "datafile/unique_fd.h"
#include "datafile/writeback_pacer.h"
#include "datafile/writeback_waiter.h"

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quorbel {

// Moves the bytes of the inputs, one run at a time, to the output at its current offset. With
// CopyMethod::fastest it copies in the kernel: each run goes into a pipe of the writer's own, which takes
// references to the input's cached pages, and from there to the output, so the bytes are copied once and
// the output is written a whole run per call (copy_file_range moves 64 KiB per call, and filled an ext4
// disk's cache 1.7 times as slowly). It also copies across filesystems, which copy_file_range refuses.
// For the rest of an input it falls back on the buffer as soon as the input lends no pages or stops early;
// the buffer path then tells whether the input really ended and which side a failure belongs to. An output
// that takes nothing from a pipe gets the buffer for the rest of the export.
// It is its own hooks of write_full: every piece counts towards the write-back, and a signal asks the sink.
class RunCopier : private WriteHooks {
public:
    // sink is asked whether to stop whenever a signal interrupts a call. Every call goes through io, which must
    // outlive a flush of the disk's cache that a stopped export leaves running.
    RunCopier(FileIo& io, CopyMethod method, int out_fd, const std::string& out_path, ProgressSink& sink);
    // Waits for a flush still running, unless abandon_flush was called.
    ~RunCopier();
    RunCopier(const RunCopier&) = delete;
    RunCopier& operator=(const RunCopier&) = delete;

    // The next input, opened at its first byte.
    void begin_input(int in_fd, const std::string& in_path);
    // Copies the next length bytes of the input, then fill bytes of 0x80.
    [[nodiscard]] std::expected<void, FileError> copy(std::size_t length, std::size_t fill);
    // Succeeds only when the input holds no byte past what was copied.
    [[nodiscard]] std::expected<void, FileError> expect_end();
    // Writes bytes that come from no input (the table sector).
    [[nodiscard]] std::expected<void, FileError> write_all(const unsigned char* at, std::size_t length);
    // After the last byte: waits for the disk's flush still running, and for the waiter to tell the windows in
    // flight written, and tells whether any failed. A stop ends the wait.
    [[nodiscard]] std::expected<void, FileError> finish();
    // The export was stopped: a flush still running goes on by itself, and nothing waits for it.
    void abandon_flush() { m_flush.reset(); }
    // Whether any byte reached the output, whichever way it went.
    [[nodiscard]] bool bytes_written() const { return m_written > 0; }

private:
    [[nodiscard]] std::expected<void, FileError> copy_buffered(std::size_t length, std::size_t fill);
    // Copies what the kernel will of the next length bytes; returns how many are left for the buffer.
    [[nodiscard]] std::expected<std::size_t, FileError> copy_in_kernel(std::size_t length);
    // Moves the in_pipe bytes that the pipe holds to the output.
    [[nodiscard]] std::expected<void, FileError> send_from_pipe(std::size_t in_pipe);
    // Writes the in_pipe bytes that the pipe holds through the buffer, then closes the pipe.
    [[nodiscard]] std::expected<void, FileError> write_from_pipe(std::size_t in_pipe);
    // false when no pipe can be had.
    bool open_pipe();
    [[nodiscard]] std::expected<void, FileError> read_exact(unsigned char* at, std::size_t length);
    unsigned char* buffer();
    [[nodiscard]] std::expected<void, FileError> count_written(std::size_t length);
    [[nodiscard]] std::expected<void, FileError> follow_disk();
    // After a window was started: goes on at once, after a while, or once the disk has finished older
    // windows, as the pacer says.
    [[nodiscard]] std::expected<void, FileError> keep_pace();
    // Tells the pacer of the windows that the disk has finished, without waiting.
    [[nodiscard]] std::expected<void, FileError> note_finished_windows();
    // The same, as the waiter tells them.
    [[nodiscard]] std::expected<void, FileError> note_written_windows();
    // Where the system cannot tell which windows are finished: has a waiter wait for the windows in flight and
    // those started later, or, where none can be had, leaves the copier to wait for each window itself.
    void take_waiter();
    [[nodiscard]] std::expected<void, FileError> tell_finished();
    [[nodiscard]] std::expected<void, FileError> ask_again_for_oldest_window();
    // Waits until the oldest window in flight is on the disk, tells the pacer, and starts a flush of the disk's
    // cache when it says so.
    [[nodiscard]] std::expected<bool, FileError> wait_for_oldest_window();
    // false when the output takes no write-back requests (a pipe, a character device), so none is sent again.
    [[nodiscard]] std::expected<bool, FileError> request_writeback(off_t from, unsigned int flags);
    [[nodiscard]] std::expected<void, FileError> start_flush();
    [[nodiscard]] std::expected<void, FileError> wait_for_flush();
    // The waiter hears of a failed write-back in the system's place, which tells it only once: the export must
    // hear of it from the waiter before the output is put in place.
    [[nodiscard]] std::expected<void, FileError> wait_for_written_windows();

    // After a call that a signal interrupted: the cancellation when the sink is stopping, else nothing.
    [[nodiscard]] std::expected<void, FileError> after_interruption() const;
    std::expected<bool, FileError> written(std::size_t n) override;
    std::expected<bool, FileError> interrupted() override;

    struct Flush; // a flush of the disk's cache on its own thread

    FileIo& m_io;
    ProgressSink& m_sink;
    bool m_kernel_method;
    int m_out_fd;
    const std::string& m_out_path;
    int m_in_fd = -1;
    const std::string* m_in_path = nullptr;
    bool m_kernel_copy = false; // for the current input
    UniqueFd m_pipe_read_end;   // the pipe between an input and the output, opened at the first run
    UniqueFd m_pipe_write_end;
    std::unique_ptr<unsigned char[]> m_buffer;
    off_t m_written = 0; // bytes written to the output so far, from its start
    WritebackPacer m_pacer;
    bool m_writeback = true;        // false once the output turned out to take no write-back requests
    std::shared_ptr<Flush> m_flush; // the running flush of the disk's cache, or none
    // Where the system cannot tell the finished windows without waiting: the thread that waits for them, or none.
    std::unique_ptr<WritebackWaiter> m_waiter;
};

} // namespace quorbel
