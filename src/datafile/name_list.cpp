// SPDX-License-Identifier: MIT
#include "datafile/name_list.h"

#include "datafile/file_error.h"
#include "datafile/file_io.h"
#include "datafile/format.h"
#include "datafile/posix_io.h"
#include "datafile/printable_name.h"
#include "datafile/standard_descriptors.h"
#include "datafile/unique_fd.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <utility>

namespace quorbel {

namespace {

// Takes the list's bytes one piece at a time and keeps only the names: never more than slot_count of them, none
// longer than a path can be.
class NameListParser {
public:
    NameListParser(const std::string& list_path, bool null_separated)
        : m_list_path(list_path)
        , m_null_separated(null_separated)
        , m_folder(base_folder(list_path)) {}

    // Whatever stops the list at these bytes.
    std::optional<FileError> take(const char* bytes, std::size_t length);
    // The last name, which needs no separator after it, and what the whole list tells.
    std::optional<FileError> finish();

    std::vector<std::string> paths;

private:
    // The folder relative paths of the list are taken from, with its slash; empty for the current folder. A list
    // read through a descriptor (/dev/stdin, /dev/fd/63 of a shell's <(...)) is standard input by another name:
    // the folder of the system's link to it is no folder of the list's.
    static std::string base_folder(const std::string& list_path) {
        if (list_path == "-" || descriptor_behind(list_path))
            return {};
        return folder_prefix(list_path);
    }
    std::optional<FileError> end_name();
    std::optional<FileError> crlf_problem(const std::string& path) const;
    [[nodiscard]] FileError refused(const std::string& reason) const {
        return reason_error(FileAction::read, m_list_path, reason);
    }
    [[nodiscard]] FileError looks_line_separated() const {
        return refused("It holds line ends and no NUL byte, so it looks like a list of one name per line; such a "
                       "list is read without --null");
    }

    std::string m_list_path;
    bool m_null_separated;
    std::string m_folder;
    std::string m_name; // the name being read
    std::size_t m_bytes = 0;
    std::size_t m_line = 1; // of a list of lines
    bool m_in_comment = false;
    bool m_saw_nul = false;
    bool m_saw_line_end = false;
};

std::optional<FileError> NameListParser::take(const char* bytes, std::size_t length) {
    m_bytes += length;
    if (m_bytes > max_name_list_bytes)
        return refused("It is longer than " + std::to_string(max_name_list_bytes >> 20) +
                       " MiB, more than any list of " + std::to_string(slot_count) + " files");
    const char separator = m_null_separated ? '\0' : '\n';
    for (std::size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        m_saw_nul = m_saw_nul || c == '\0';
        m_saw_line_end = m_saw_line_end || c == '\n';
        if (c == '\0' && !m_null_separated)
            return refused("It holds NUL bytes, so it looks NUL-separated; such a list is read with --null");
        if (c == separator) {
            m_in_comment = false;
            if (auto stop = end_name())
                return stop;
            ++m_line;
            continue;
        }
        // A comment is skipped as it comes, whatever its length: only names are held.
        m_in_comment = m_in_comment || (!m_null_separated && m_name.empty() && c == '#');
        if (m_in_comment)
            continue;
        m_name += c;
        if (m_name.size() >= PATH_MAX) {
            if (m_null_separated && !m_saw_nul && m_saw_line_end)
                return looks_line_separated();
            return refused("Name " + std::to_string(paths.size() + 1) + " in it is longer than the system's limit of " +
                           std::to_string(PATH_MAX - 1) + " bytes for a path");
        }
    }
    return std::nullopt;
}

std::optional<FileError> NameListParser::finish() {
    if (m_null_separated && !m_saw_nul && m_saw_line_end)
        return looks_line_separated();
    return end_name();
}

std::optional<FileError> NameListParser::end_name() {
    std::string name = std::exchange(m_name, {});
    if (name.empty())
        return std::nullopt;
    if (paths.size() == static_cast<std::size_t>(slot_count))
        return refused(too_many_files_text() + ", and it names more");
    std::string path = name.front() == '/' ? std::move(name) : m_folder + name;
    if (auto problem = crlf_problem(path))
        return problem;
    paths.push_back(std::move(path));
    return std::nullopt;
}

// A carriage return at the end of a line is part of the name, as every byte is; but when only the name
// without it is a file, the list was written with CR LF line ends, and taking it as it stands would fail
// later with a name that a terminal shows as the right one.
std::optional<FileError> NameListParser::crlf_problem(const std::string& path) const {
    if (m_null_separated || !path.ends_with('\r') || ::access(path.c_str(), F_OK) == 0)
        return std::nullopt;
    const std::string without = path.substr(0, path.size() - 1);
    if (::access(without.c_str(), F_OK) != 0)
        return std::nullopt;
    return refused("Line " + std::to_string(m_line) + " ends in a carriage return, and only " + quoted_name(without) +
                   " without it exists: the list has CR LF line ends; convert them to LF (dos2unix does)");
}

std::expected<std::vector<std::string>, FileError> read_names(FileIo& io, int fd, NameListParser& parser,
                                                              const std::string& path) {
    std::array<char, 65536> piece{};
    for (;;) {
        const auto got = read_full(io, fd, piece.data(), piece.size());
        if (!got && path == "-" && closed_at_start(fd))
            return std::unexpected(problem_error(FileAction::read, path, FileProblem::closed_at_start));
        if (!got)
            return std::unexpected(system_error(FileAction::read, path, got.error()));
        if (auto stop = parser.take(piece.data(), *got))
            return std::unexpected(*stop);
        if (*got < piece.size()) {
            if (auto stop = parser.finish())
                return std::unexpected(*stop);
            return std::move(parser.paths);
        }
    }
}

} // namespace

std::expected<std::vector<std::string>, FileError> read_name_list(const std::string& list_path, bool null_separated) {
    NameListParser parser(list_path, null_separated);
    if (list_path == "-")
        return read_names(system_file_io(), STDIN_FILENO, parser, list_path);
    if (closed_descriptor_behind(list_path))
        return std::unexpected(problem_error(FileAction::read, list_path, FileProblem::closed_at_start));
    UniqueFd fd(::open(list_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return std::unexpected(system_error(FileAction::open, list_path, errno));
    return read_names(system_file_io(), fd.get(), parser, list_path);
}

std::expected<std::vector<std::string>, FileError> read_regular_name_list(const std::string& list_path, FileIo& io) {
    NameListParser parser(list_path, false);
    auto fd = open_for_reading(list_path);
    if (!fd)
        return std::unexpected(fd.error());
    return read_names(io, fd->get(), parser, list_path);
}

} // namespace quorbel
