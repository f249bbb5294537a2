// SPDX-License-Identifier: MIT
#include "datafile/name_list_writer.h"

#include "datafile/file_error.h"
#include "datafile/file_io.h"
#include "datafile/output_file.h"
#include "datafile/posix_io.h"
#include "datafile/printable_name.h"

#include <algorithm>
#include <cerrno>

namespace quorbel {

namespace {

constexpr const char* first_line =
    "# Files to pack, one per line in slot order; a relative path is taken from this list's folder. "
    "Built with: " QUORBEL_CLI_NAME " create -o OUTPUT -T THIS-LIST\n";

} // namespace

std::string name_list_line(const std::string& list_path, const std::string& path) {
    const std::string folder = folder_prefix(list_path);
    if (folder.empty() || !path.starts_with(folder) || path.size() == folder.size())
        return path;
    std::string relative = path.substr(folder.size());
    return relative.front() == '#' ? "./" + relative : relative;
}

namespace {

// A write that a signal cuts short asks the sink whether to stop: a list written to a pipe that nobody reads
// must not hold its caller for good.
class StopOnRequest final : public WriteHooks {
public:
    StopOnRequest(ProgressSink* progress, const std::string& list_path)
        : m_progress(progress)
        , m_list_path(list_path) {}
    std::expected<bool, FileError> interrupted() override {
        if (m_progress != nullptr && m_progress->stopping())
            return std::unexpected(cancelled_error(m_list_path, OutputUse::name_list));
        return true;
    }

private:
    ProgressSink* m_progress;
    const std::string& m_list_path;
};

} // namespace

std::expected<void, FileError> write_name_list(const std::string& list_path, const std::vector<std::string>& paths,
                                               ProgressSink* progress) {
    const auto with_line_end = std::find_if(
        paths.begin(), paths.end(), [](const std::string& path) { return path.find('\n') != std::string::npos; });
    if (with_line_end != paths.end()) {
        FileError refused = reason_error(FileAction::write, list_path,
                                         "the name of " + quoted_name(*with_line_end) +
                                             " holds a line end, which a line of the list cannot hold");
        tell_outcome(refused, OutputOutcome::unchanged, {}, OutputUse::name_list);
        return std::unexpected(refused);
    }
    std::string text = first_line;
    for (const std::string& path : paths)
        text += name_list_line(list_path, path) + '\n';

    FileIo& io = system_file_io();
    auto output = OutputFile::open(list_path, paths, io, OutputUse::name_list);
    if (!output)
        return std::unexpected(output.error());
    if (auto started = output->start(); !started)
        return std::unexpected(started.error());
    StopOnRequest hooks(progress, list_path);
    if (auto written = write_full(io, output->fd(), text.data(), text.size(), list_path, hooks); !written)
        return std::unexpected(output->failed(written.error(), true));
    // A stop that came while the disk took the list keeps the earlier list.
    if (auto committed = output->commit([&] { return progress != nullptr && progress->stopping(); }); !committed)
        return std::unexpected(committed.error());
    return {};
}

} // namespace quorbel
