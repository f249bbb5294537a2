#pragma once

#include "datafile/data_file.h"
#include "datafile/unique_fd.h"

#include <expected>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace quorbel {

// The output of one export. A regular file, or a path where nothing exists yet, is written as a temporary
// file in the same folder that replaces the target only at commit; until then the target keeps its
// content, and a temporary file that is not committed is removed. A symbolic link is followed, so the file
// it names is replaced and the link stays. A device or a pipe is written in place, as is a regular file
// whose folder takes no new file.
class OutputFile {
public:
    // Refuses an output that is the same file as one of the inputs before anything is written.
    [[nodiscard]] static std::expected<OutputFile, WriteError> open(const std::string& output_path,
                                                                    const std::vector<std::string>& input_paths);

    // The process's standard output, written in place as it stands, under the name display_path in messages.
    // Refuses it when it is one of the inputs.
    [[nodiscard]] static std::expected<OutputFile, WriteError>
    standard_output(const std::string& display_path, const std::vector<std::string>& input_paths);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    [[nodiscard]] int fd() const { return m_fd.get(); }
    // Flushes the content to the disk and puts it in place of the target.
    [[nodiscard]] std::expected<void, WriteError> commit();

private:
    [[nodiscard]] static std::expected<OutputFile, WriteError>
    open_in_place(const std::string& output_path, const std::string& target, const struct stat& status);
    OutputFile(std::string display_path, std::string target_path, std::string temp_path, UniqueFd fd, bool sync);

    std::string m_display_path; // as the user named it
    std::string m_target_path;  // with symbolic links followed
    std::string m_temp_path;    // empty when written in place or once committed
    UniqueFd m_fd;
    bool m_sync; // fsync before closing: a file on a disk, not a pipe or a character device
};

} // namespace quorbel
