// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_error.h"
#include "datafile/file_io.h"
#include "datafile/unique_fd.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace quorbel {

// The output of one export. A regular file, or a path where nothing exists yet, is written as a new
// unnamed file in the same folder (a named temporary file where the filesystem has no unnamed ones) that
// replaces the target only at commit, once it is complete and on the disk: commit links it under a temporary
// name beside the target, then renames that name over the target. Until then the target keeps its content. A
// failure leaves nothing behind. A crash leaves the file under its temporary name (.NAME.NUMBER.part, see
// part_files.h) in two cases: when it comes between commit's link and its rename, and, on a filesystem without
// unnamed files, at any time, since the file has that name from the start; there the next write to the same name
// removes it. A symbolic link is followed, so the file it names is replaced and the link stays. A device or a pipe
// is written in place, as is a regular file whose folder takes no new file; such a file is emptied only by
// start(), and a failure or a crash after that leaves it incomplete. A file or a disk written in place is locked
// against other writers from open to commit. All names are taken relative to the folder, opened once, so a path
// that is legal is never too long for the export.
class OutputFile {
public:
    // Refuses an output that is the same file as one of the inputs. Changes nothing at the output. use
    // chooses the words of the messages.
    [[nodiscard]] static std::expected<OutputFile, FileError> open(const std::string& output_path,
                                                                   const std::vector<std::string>& input_paths,
                                                                   FileIo& io, OutputUse use = OutputUse::data_file);

    // The process's standard output, written in place as it stands, named "standard output" in messages.
    // Refuses it when it is one of the inputs.
    [[nodiscard]] static std::expected<OutputFile, FileError>
    standard_output(const std::vector<std::string>& input_paths, OutputUse use = OutputUse::data_file);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Discards whatever was not committed.
    ~OutputFile();

    [[nodiscard]] int fd() const { return m_fd.get(); }
    // Refuses, before the first byte, an output that cannot hold bytes: a device smaller than that, a file written
    // in place whose disk has less room, counting what the file holds, and a new file whose disk has less room.
    // Changes nothing.
    [[nodiscard]] std::expected<void, FileError> check_room(std::uint64_t bytes) const;
    // Readies the output for its first byte: a file written in place is emptied now.
    [[nodiscard]] std::expected<void, FileError> start();
    // Flushes the content to the disk and puts it in place of the target. A new file is not put in place when
    // stopped answers true once the flush is done (a stop that came while the disk took its time): the
    // cancellation is told, and the target keeps its content.
    [[nodiscard]] std::expected<void, FileError> commit(const std::function<bool()>& stopped = {});
    // A failure of the export, told what it leaves at the output; bytes_written: whether any byte of the
    // data file reached the output's descriptor.
    [[nodiscard]] FileError failed(FileError error, bool bytes_written) const;

private:
    enum class Kind {
        unnamed,       // an O_TMPFILE, named only at commit
        named,         // a temporary file beside the target
        in_place_file, // a regular file whose folder takes no new file
        stream,        // a device or a pipe
    };
    OutputFile(FileIo& io, std::string display_path, Kind kind, bool existed, OutputUse use);
    [[nodiscard]] std::expected<void, FileError> open_folder(const std::string& target);
    // Opens the output by its kind: a stream as it is, else a new unnamed file, a named one where the
    // filesystem has none, or the file itself where the folder takes no new file.
    [[nodiscard]] std::expected<void, FileError> create(mode_t mode, bool existed);
    [[nodiscard]] std::expected<void, FileError> open_stream();
    bool create_unnamed(mode_t mode);
    void create_named(mode_t mode);
    bool open_in_place();
    [[nodiscard]] std::expected<void, FileError> lock_in_place();
    [[nodiscard]] std::expected<void, FileError> link_unnamed();
    [[nodiscard]] std::expected<void, FileError> put_in_place();
    [[nodiscard]] std::optional<RoomShortage> shortage(std::uint64_t bytes) const;
    [[nodiscard]] FileError told(FileError error, OutputOutcome outcome) const;
    [[nodiscard]] OutputOutcome kept() const;

    FileIo* m_io;
    std::string m_display_path; // as the user named it
    Kind m_kind;
    OutputUse m_use;
    bool m_existed;              // something was at the output before
    bool m_started = false;      // a file written in place has been emptied
    UniqueFd m_folder;           // the target's folder
    bool m_folder_synced = true; // false for a folder opened only as a path, which cannot be flushed
    std::string m_name;          // the target's name in that folder
    std::string m_temp_name;     // the temporary name in that folder, while a file carries it
    UniqueFd m_fd;
};

} // namespace quorbel
