// SPDX-License-Identifier: MIT
#include "datafile/output_file.h"

#include "datafile/output_path_check.h"
#include "datafile/part_files.h"
#include "datafile/posix_io.h"
#include "datafile/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace quorbel {

namespace {

constexpr int name_attempts = 100;

FileError same_as_input_error(const std::string& output_path, const std::string& input, OutputUse use) {
    const FileProblem same =
        use == OutputUse::extracted_slot ? FileProblem::same_as_data_file : FileProblem::same_as_input;
    return problem_error(FileAction::write, output_path, same, input);
}

FileError outcome_told(FileError error, OutputOutcome outcome, const std::string& output_path, OutputUse use) {
    tell_outcome(error, outcome, output_path, use);
    return error;
}

} // namespace

OutputFile::OutputFile(FileIo& io, std::string display_path, Kind kind, bool existed, OutputUse use)
    : m_io(&io)
    , m_display_path(std::move(display_path))
    , m_kind(kind)
    , m_use(use)
    , m_existed(existed) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_io(other.m_io)
    , m_display_path(std::move(other.m_display_path))
    , m_kind(other.m_kind)
    , m_use(other.m_use)
    , m_existed(other.m_existed)
    , m_started(other.m_started)
    , m_folder(std::move(other.m_folder))
    , m_folder_synced(other.m_folder_synced)
    , m_name(std::move(other.m_name))
    , m_temp_name(std::exchange(other.m_temp_name, {}))
    , m_fd(std::move(other.m_fd)) {}

OutputFile::~OutputFile() {
    // A named file is removed while its lock is held; an unnamed file that is closed is gone.
    if (!m_temp_name.empty())
        m_io->unlinkat(m_folder.get(), m_temp_name.c_str(), 0);
    if (m_fd.valid())
        m_io->close(m_fd.release());
}

std::expected<OutputFile, FileError> OutputFile::open(const std::string& output_path,
                                                      const std::vector<std::string>& input_paths, FileIo& io,
                                                      OutputUse use) {
    const auto refused = [&](FileAction action, int error, bool existed) {
        return std::unexpected(outcome_told(system_error(action, output_path, error),
                                            existed ? OutputOutcome::unchanged : OutputOutcome::not_created,
                                            output_path, use));
    };
    if (output_path.empty())
        return refused(FileAction::create, ENOENT, false);
    auto target = check_output_target(output_path, input_paths);
    if (!target) {
        const OutputRefusal& why = target.error();
        switch (why.kind) {
        case OutputRefusal::Kind::lookup_failed:
            return refused(FileAction::create, why.error_number, false);
        case OutputRefusal::Kind::is_folder:
            return refused(FileAction::create, why.error_number, true);
        case OutputRefusal::Kind::same_as_input:
            return std::unexpected(outcome_told(same_as_input_error(output_path, why.input, use),
                                                OutputOutcome::unchanged, output_path, use));
        case OutputRefusal::Kind::not_writable:
            return refused(FileAction::write, why.error_number, true);
        case OutputRefusal::Kind::closed_at_start:
            return std::unexpected(
                outcome_told(problem_error(FileAction::write, output_path, FileProblem::closed_at_start),
                             OutputOutcome::unchanged, output_path, use));
        }
    }
    const bool exists = target->exists;
    const struct stat& status = target->status;
    const Kind kind = !exists || S_ISREG(status.st_mode) ? Kind::unnamed : Kind::stream;
    OutputFile output(io, output_path, kind, exists, use);
    if (auto folder = output.open_folder(target->path); !folder)
        return std::unexpected(folder.error());
    // A new file gets the mode any new file would get here; a replaced one keeps its permissions.
    if (auto created = output.create(exists ? status.st_mode & 0777 : 0666, exists); !created)
        return std::unexpected(created.error());
    return output;
}

std::expected<OutputFile, FileError> OutputFile::standard_output(const std::vector<std::string>& input_paths,
                                                                 OutputUse use) {
    const std::string& display_path = standard_output_path();
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0)
        return std::unexpected(outcome_told(system_error(FileAction::open, display_path, errno),
                                            OutputOutcome::unchanged, display_path, use));
    if (closed_at_start(STDOUT_FILENO))
        return std::unexpected(
            outcome_told(problem_error(FileAction::write, display_path, FileProblem::closed_at_start),
                         OutputOutcome::unchanged, display_path, use));
    if (auto input = same_input(status, input_paths))
        return std::unexpected(
            outcome_told(same_as_input_error(display_path, *input, use), OutputOutcome::unchanged, display_path, use));
    OutputFile output(system_file_io(), display_path, Kind::stream, true, use);
    // A copy of the descriptor, so that committing closes only the copy.
    output.m_fd = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!output.m_fd.valid())
        return std::unexpected(output.told(system_error(FileAction::open, display_path, errno), output.kept()));
    return output;
}

std::expected<void, FileError> OutputFile::open_folder(const std::string& target) {
    auto [folder, name] = split_path(target);
    m_name = std::move(name);
    m_folder = UniqueFd(m_io->openat(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!m_folder.valid() && errno == EACCES) {
        // A folder the user may search but not list still takes new names; it only cannot be flushed.
        m_folder = UniqueFd(m_io->openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
        m_folder_synced = false;
    }
    if (!m_folder.valid())
        return std::unexpected(told(system_error(FileAction::create, m_display_path, errno), kept()));
    return {};
}

std::expected<void, FileError> OutputFile::create(mode_t mode, bool existed) {
    if (m_kind == Kind::stream)
        return open_stream();
    if (!create_unnamed(mode))
        create_named(mode);
    if (!m_fd.valid()) {
        const int refused = errno;
        m_temp_name.clear();
        // Only a folder that forbids new files sends the export in place; a full disk must not empty the
        // file it would then fail to fill.
        if (existed && (refused == EACCES || refused == EPERM) && open_in_place())
            return lock_in_place();
        return std::unexpected(told(system_error(FileAction::create, m_display_path, refused), kept()));
    }
    if (existed)
        ::fchmod(m_fd.get(), mode); // best effort: some filesystems keep no modes; the umask must not apply
    return {};
}

std::expected<void, FileError> OutputFile::open_stream() {
    // A pipe is opened without waiting: with nothing reading it, a plain open would block the window
    // for good, so that is a failure the user is told about instead.
    struct stat status {};
    m_fd = UniqueFd(m_io->openat(m_folder.get(), m_name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!m_fd.valid()) {
        const int error = errno;
        if (error == ENXIO && ::fstatat(m_folder.get(), m_name.c_str(), &status, 0) == 0 && S_ISFIFO(status.st_mode))
            return std::unexpected(
                told(problem_error(FileAction::open, m_display_path, FileProblem::no_reader), kept()));
        return std::unexpected(told(system_error(FileAction::open, m_display_path, error), kept()));
    }
    // From here on writes wait for the reader, as for any pipe or device.
    if (!clear_nonblocking(m_fd.get()))
        return std::unexpected(told(system_error(FileAction::open, m_display_path, errno), kept()));
    if (::fstat(m_fd.get(), &status) == 0 && S_ISBLK(status.st_mode))
        return lock_in_place();
    return {};
}

bool OutputFile::create_unnamed(mode_t mode) {
    m_fd = UniqueFd(m_io->openat(m_folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    return m_fd.valid();
}

void OutputFile::create_named(mode_t mode) {
    // Some filesystems have no unnamed files: a named one then does, at the price of being left behind by a crash
    // or a power cut. Its lock, held for its life, tells the next write to this name that it is stale.
    m_kind = Kind::named;
    remove_stale_part_files(m_folder.get(), m_name, *m_io);
    for (int attempt = 0; attempt < name_attempts && !m_fd.valid(); ++attempt) {
        m_temp_name = part_file_name(m_name);
        m_fd =
            UniqueFd(m_io->openat(m_folder.get(), m_temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!m_fd.valid() && errno != EEXIST)
            break;
        if (m_fd.valid() && !hold_part_file(m_fd.get()))
            m_fd.reset(); // taken for a stale one by another write to this name, which removes it
    }
}

bool OutputFile::open_in_place() {
    m_kind = Kind::in_place_file;
    m_fd = UniqueFd(m_io->openat(m_folder.get(), m_name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0));
    return m_fd.valid();
}

// A file or a disk written in place is held with an exclusive lock until it is closed, so that two exports
// to it cannot mix their bytes: the second is refused before it has changed anything. The lock is the
// open file's own (flock), the one that the system's disk tools also take on a disk they write.
std::expected<void, FileError> OutputFile::lock_in_place() {
    if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0)
        return {};
    const int error = errno;
    m_fd.reset();
    if (error == EWOULDBLOCK)
        return std::unexpected(
            told(problem_error(FileAction::write, m_display_path, FileProblem::being_written), kept()));
    return std::unexpected(told(system_error(FileAction::write, m_display_path, error), kept()));
}

std::expected<void, FileError> OutputFile::check_room(std::uint64_t bytes) const {
    if (const std::optional<RoomShortage> short_of = shortage(bytes))
        return std::unexpected(told(room_error(m_display_path, *short_of, m_use), kept()));
    return {};
}

// The room the output has, where the system tells it and it is less than bytes.
std::optional<RoomShortage> OutputFile::shortage(std::uint64_t bytes) const {
    using Where = RoomShortage::Where;
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0)
        return std::nullopt;
    if (m_kind == Kind::stream) {
        std::uint64_t size = 0;
        if (!S_ISBLK(status.st_mode) || ::ioctl(m_fd.get(), BLKGETSIZE64, &size) != 0 || size >= bytes)
            return std::nullopt;
        return RoomShortage{Where::device, size, bytes};
    }
    // A filesystem that tells no size knows no room; one that compresses (btrfs) may hold the bytes in less.
    struct statfs disk {};
    if (::fstatfs(m_fd.get(), &disk) != 0 || disk.f_blocks == 0 || disk.f_type == BTRFS_SUPER_MAGIC)
        return std::nullopt;
    // The blocks kept for root are root's to write.
    const std::uint64_t free_blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    std::uint64_t room = free_blocks * static_cast<std::uint64_t>(disk.f_frsize);
    // A file written in place gives its blocks back when it is emptied; a new file must fit beside the old one.
    const bool in_place = m_kind == Kind::in_place_file;
    if (in_place)
        room += static_cast<std::uint64_t>(status.st_blocks) * 512;
    if (room >= bytes)
        return std::nullopt;
    return RoomShortage{in_place ? Where::disk_with_file : Where::disk, room, bytes};
}

std::expected<void, FileError> OutputFile::start() {
    if (m_kind != Kind::in_place_file)
        return {};
    if (m_io->ftruncate(m_fd.get(), 0) != 0)
        return std::unexpected(told(system_error(FileAction::write, m_display_path, errno), kept()));
    m_started = true;
    return {};
}

std::expected<void, FileError> OutputFile::commit(const std::function<bool()>& stopped) {
    struct stat status {};
    const bool on_disk = m_kind != Kind::stream || (::fstat(m_fd.get(), &status) == 0 && S_ISBLK(status.st_mode));
    const OutputOutcome failure = m_kind == Kind::in_place_file ? OutputOutcome::incomplete_in_place
                                  : m_kind == Kind::stream      ? OutputOutcome::incomplete_stream
                                                                : kept();
    if (on_disk && m_io->fsync(m_fd.get()) != 0)
        return std::unexpected(told(system_error(FileAction::write, m_display_path, errno), failure));
    const bool replaces = m_kind == Kind::unnamed || m_kind == Kind::named;
    if (replaces && stopped && stopped())
        return std::unexpected(told(cancelled_error(m_display_path, m_use), kept()));
    if (m_kind == Kind::unnamed) {
        if (auto linked = link_unnamed(); !linked)
            return linked;
    }
    // A named file keeps its lock through a copy of the descriptor until it is renamed, so that no other write to
    // the name takes it for a stale part file in between.
    const UniqueFd lock_kept(m_kind == Kind::named ? ::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (m_io->close(m_fd.release()) != 0)
        return std::unexpected(told(system_error(FileAction::write, m_display_path, errno), failure));
    if (m_kind == Kind::unnamed || m_kind == Kind::named)
        return put_in_place();
    return {};
}

// The unnamed file gets a temporary name beside the target, through /proc as any user may, or by its
// descriptor where /proc is missing and the user is allowed that.
std::expected<void, FileError> OutputFile::link_unnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
    int error = EEXIST;
    for (int attempt = 0; attempt < name_attempts && error == EEXIST; ++attempt) {
        const std::string name = part_file_name(m_name);
        int linked = m_io->linkat(AT_FDCWD, self.c_str(), m_folder.get(), name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)
            linked = m_io->linkat(m_fd.get(), "", m_folder.get(), name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            m_temp_name = name;
            return {};
        }
        error = errno;
    }
    return std::unexpected(told(system_error(FileAction::replace, m_display_path, error), kept()));
}

std::expected<void, FileError> OutputFile::put_in_place() {
    if (m_io->renameat(m_folder.get(), m_temp_name.c_str(), m_folder.get(), m_name.c_str()) != 0)
        return std::unexpected(told(system_error(FileAction::replace, m_display_path, errno), kept()));
    m_temp_name.clear();
    // The new name lasts a crash only once the folder is on the disk too; the data already is, and the
    // target holds it whatever this answers.
    if (m_folder_synced)
        m_io->fsync(m_folder.get());
    return {};
}

FileError OutputFile::failed(FileError error, bool bytes_written) const {
    OutputOutcome outcome = kept();
    if (m_kind == Kind::in_place_file && m_started)
        outcome = OutputOutcome::incomplete_in_place;
    if (m_kind == Kind::stream && bytes_written)
        outcome = OutputOutcome::incomplete_stream;
    return told(std::move(error), outcome);
}

FileError OutputFile::told(FileError error, OutputOutcome outcome) const {
    return outcome_told(std::move(error), outcome, m_display_path, m_use);
}

OutputOutcome OutputFile::kept() const {
    return m_existed ? OutputOutcome::unchanged : OutputOutcome::not_created;
}

} // namespace quorbel
