// SPDX-License-Identifier: MIT
#include "datafile/name_list.h"

#include "datafile/unique_fd.h"
#include "datafile/write_error.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorbel::cli {

namespace {

std::expected<std::string, WriteError> read_all(int fd, const std::string& path) {
    std::string content;
    std::array<char, 65536> piece{};
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got > 0)
            content.append(piece.data(), static_cast<std::size_t>(got));
        else if (got == 0)
            return content;
        else if (errno != EINTR)
            return std::unexpected(system_error(FileAction::read, path, errno));
    }
}

// The folder relative paths of the list are taken from, with its slash; empty for the current folder.
std::string base_folder(const std::string& list_path) {
    if (list_path == "-")
        return {};
    const auto slash = list_path.rfind('/');
    return slash == std::string::npos ? std::string() : list_path.substr(0, slash + 1);
}

} // namespace

std::expected<std::vector<std::string>, WriteError> read_name_list(const std::string& list_path, bool null_separated) {
    std::expected<std::string, WriteError> content;
    if (list_path == "-") {
        content = read_all(STDIN_FILENO, list_path);
    } else {
        UniqueFd fd(::open(list_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd.valid())
            return std::unexpected(system_error(FileAction::open, list_path, errno));
        content = read_all(fd.get(), list_path);
    }
    if (!content)
        return std::unexpected(content.error());

    const char separator = null_separated ? '\0' : '\n';
    const std::string folder = base_folder(list_path);
    std::vector<std::string> paths;
    std::size_t begin = 0;
    while (begin < content->size()) {
        std::size_t end = content->find(separator, begin);
        if (end == std::string::npos)
            end = content->size();
        std::string name = content->substr(begin, end - begin);
        begin = end + 1;
        if (name.empty() || (!null_separated && name.front() == '#'))
            continue;
        paths.push_back(name.front() == '/' ? name : folder + name);
    }
    return paths;
}

} // namespace quorbel::cli
