#include "datafile/data_file.h"

#include "datafile/file_io.h"
#include "datafile/layout_writer.h"
#include "datafile/output_file.h"

namespace quorbel {

WriteResult write_data_file(const std::string& output_path, const std::vector<std::string>& input_paths,
                            ProgressSink& sink, CopyMethod method, FileIo& io) {
    auto output = OutputFile::open(output_path, input_paths);
    if (!output)
        return std::unexpected(output.error());
    auto written = lay_out_data_file(output->fd(), output_path, input_paths, sink, method, io);
    if (!written)
        return written; // the output's destructor removes the temporary file
    if (auto committed = output->commit(); !committed)
        return std::unexpected(committed.error());
    return written;
}

WriteResult write_data_file(const std::string& output_path, const std::vector<std::string>& input_paths,
                            ProgressSink& sink, CopyMethod method) {
    return write_data_file(output_path, input_paths, sink, method, system_file_io());
}

} // namespace quorbel
