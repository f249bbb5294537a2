#include "datafile/output_file.h"

#include "datafile/write_error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorbel {

namespace {

constexpr int max_link_hops = 40;

std::string parent_folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path that writing through `path` really changes: symbolic links followed, up to a file that may not
// exist yet.
std::expected<std::string, int> follow_links(std::string path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return errno == ENOENT ? std::expected<std::string, int>(path) : std::unexpected(errno);
        if (!S_ISLNK(status.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return std::unexpected(errno);
        if (static_cast<std::size_t>(length) >= link.size())
            return std::unexpected(ENAMETOOLONG);
        link.resize(static_cast<std::size_t>(length));
        path = link.starts_with('/') ? link : parent_folder(path) + "/" + link;
    }
    return std::unexpected(ELOOP);
}

std::expected<void, WriteError> refuse_inputs(const struct stat& target, const std::string& output_path,
                                              const std::vector<std::string>& input_paths) {
    for (const std::string& input : input_paths) {
        struct stat status {};
        // An input that cannot be found now fails later, when it is measured.
        if (::stat(input.c_str(), &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino)
            return std::unexpected(problem_error(FileAction::write, output_path, FileProblem::same_as_input, input));
    }
    return {};
}

// Creates a new file beside target under a name nobody uses; -1 with errno when the folder refuses.
int create_temp(const std::string& target, mode_t mode, std::string& temp_path) {
    static std::mt19937_64 names{std::random_device{}()};
    const std::string stem = parent_folder(target) + "/." + base_name(target).substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = stem + std::to_string(names() % 1000000000U) + ".part";
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

// A device or a pipe, written as it stands. A pipe is opened without waiting: with nothing reading it, a
// plain open would block the window for good, so that is a failure the user is told about instead.
std::expected<OutputFile, WriteError> OutputFile::open_in_place(const std::string& output_path,
                                                                const std::string& target, const struct stat& status) {
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENXIO && S_ISFIFO(status.st_mode))
            return std::unexpected(problem_error(FileAction::open, output_path, FileProblem::no_reader));
        return std::unexpected(system_error(FileAction::open, output_path, errno));
    }
    // From here on writes wait for the reader, as for any pipe or device.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(system_error(FileAction::open, output_path, errno));
    return OutputFile(output_path, target, {}, std::move(fd), S_ISBLK(status.st_mode));
}

OutputFile::OutputFile(std::string display_path, std::string target_path, std::string temp_path, UniqueFd fd, bool sync)
    : m_display_path(std::move(display_path))
    , m_target_path(std::move(target_path))
    , m_temp_path(std::move(temp_path))
    , m_fd(std::move(fd))
    , m_sync(sync) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_display_path(std::move(other.m_display_path))
    , m_target_path(std::move(other.m_target_path))
    , m_temp_path(std::exchange(other.m_temp_path, {}))
    , m_fd(std::move(other.m_fd))
    , m_sync(other.m_sync) {}

OutputFile::~OutputFile() {
    m_fd.reset();
    if (!m_temp_path.empty())
        ::unlink(m_temp_path.c_str());
}

std::expected<OutputFile, WriteError> OutputFile::open(const std::string& output_path,
                                                       const std::vector<std::string>& input_paths) {
    if (output_path.empty())
        return std::unexpected(system_error(FileAction::create, output_path, ENOENT));
    auto target = follow_links(output_path);
    if (!target)
        return std::unexpected(system_error(FileAction::create, output_path, target.error()));
    if (base_name(*target).empty())
        return std::unexpected(system_error(FileAction::create, output_path, EISDIR));

    struct stat status {};
    const bool exists = ::stat(target->c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        return std::unexpected(system_error(FileAction::create, output_path, errno));
    if (exists) {
        if (S_ISDIR(status.st_mode))
            return std::unexpected(system_error(FileAction::create, output_path, EISDIR));
        if (auto refused = refuse_inputs(status, output_path, input_paths); !refused)
            return std::unexpected(refused.error());
        if (!S_ISREG(status.st_mode))
            return open_in_place(output_path, *target, status);
        // Renaming over a file needs only the folder's permission; a file the user may not write stays as
        // it is.
        if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
            return std::unexpected(system_error(FileAction::write, output_path, errno));
    }

    // A new file gets the mode any new file would get here; a replaced one keeps its permissions.
    std::string temp_path;
    UniqueFd fd(create_temp(*target, exists ? S_IRUSR | S_IWUSR : 0666, temp_path));
    if (!fd.valid()) {
        const int refused = errno;
        // Only a folder that forbids new files sends the export in place; a full disk must not empty the
        // file it would then fail to fill.
        if (exists && (refused == EACCES || refused == EPERM)) {
            UniqueFd in_place(::open(target->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
            if (in_place.valid())
                return OutputFile(output_path, *target, {}, std::move(in_place), true);
        }
        return std::unexpected(system_error(FileAction::create, output_path, refused));
    }
    OutputFile output(output_path, *target, std::move(temp_path), std::move(fd), true);
    if (exists)
        ::fchmod(output.fd(), status.st_mode & 0777); // best effort: some filesystems keep no modes
    return output;
}

std::expected<OutputFile, WriteError> OutputFile::standard_output(const std::string& display_path,
                                                                  const std::vector<std::string>& input_paths) {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0)
        return std::unexpected(system_error(FileAction::open, display_path, errno));
    if (auto refused = refuse_inputs(status, display_path, input_paths); !refused)
        return std::unexpected(refused.error());
    // A copy of the descriptor, so that committing closes only the copy.
    UniqueFd fd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid())
        return std::unexpected(system_error(FileAction::open, display_path, errno));
    return OutputFile(display_path, display_path, {}, std::move(fd),
                      S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

std::expected<void, WriteError> OutputFile::commit() {
    if (m_sync && ::fsync(m_fd.get()) != 0)
        return std::unexpected(system_error(FileAction::write, m_display_path, errno));
    if (m_fd.close_checked() != 0)
        return std::unexpected(system_error(FileAction::write, m_display_path, errno));
    if (m_temp_path.empty())
        return {};
    if (::rename(m_temp_path.c_str(), m_target_path.c_str()) != 0)
        return std::unexpected(system_error(FileAction::replace, m_display_path, errno));
    m_temp_path.clear();
    // The new name lasts a crash only once the folder is on the disk too; the data already is.
    UniqueFd folder(::open(parent_folder(m_target_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
    return {};
}

} // namespace quorbel
