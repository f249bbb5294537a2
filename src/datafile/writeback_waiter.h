// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <sys/types.h>

namespace quorbel {

class FileIo;

// Tells which windows of the output the disk has written where the system cannot tell it without waiting (a
// kernel before cachestat): a thread of the writer's own waits for each window in turn, the oldest first, so that
// the copy and its progress never stand still behind one wait, and a stop is never held in a wait that no
// signal ends. Its wait asks the system for the window's pages too, so a start of a window's write-back that left
// a page out does not leave it to the system's own flush.
class WritebackWaiter {
public:
    virtual ~WritebackWaiter() = default;
    // The write-back of the next window, length bytes from offset, was started.
    virtual void started(off_t offset, off_t length) = 0;
    // How many of the windows started the disk has written, from the first, without waiting; -1 with errno once
    // the wait for a window failed (its write-back failed: EIO, ENOSPC...), which the system tells only once.
    [[nodiscard]] virtual off_t written() = 0;
};

// A waiter whose thread waits through io on out_fd; none when no thread can be had. Going, it waits for the
// window in hand (which a stopped export waits for anyway, as the system lets go of the output only once its
// pages are written) and no other.
[[nodiscard]] std::unique_ptr<WritebackWaiter> start_writeback_waiter(FileIo& io, int out_fd);

} // namespace quorbel
