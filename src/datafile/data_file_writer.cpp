// SPDX-License-Identifier: MIT
#include "datafile/data_file_writer.h"

#include "datafile/broken_pipe.h"
#include "datafile/file_error.h"
#include "datafile/file_io.h"
#include "datafile/format.h"
#include "datafile/layout_writer.h"
#include "datafile/output_file.h"

namespace quorbel {

// Everything that can be checked is checked before the first byte is written or an output written in
// place is emptied: the output against the inputs, their count, and every input measured and opened.
WriteResult write_data_file(const std::string& output_path, const std::vector<std::string>& input_paths,
                            ProgressSink& sink, CopyMethod method, FileIo& io) {
    // A reader of a pipe that goes away makes the write fail instead of ending the program.
    const BrokenPipeGuard broken_pipe;
    auto output = OutputFile::open(output_path, input_paths, io);
    if (!output)
        return std::unexpected(output.error());
    bool bytes_written = false;
    const auto fail = [&](FileError error) { return std::unexpected(output->failed(std::move(error), bytes_written)); };

    if (input_paths.size() > static_cast<std::size_t>(slot_count))
        return fail(problem_error(FileAction::write, output_path, FileProblem::too_many_inputs,
                                  std::to_string(input_paths.size())));
    if (!sink.measuring())
        return fail(cancelled_error(output_path));
    auto inputs = measure_inputs(input_paths, io);
    if (!inputs)
        return fail(inputs.error());
    std::uint64_t sectors = 1;
    for (const MeasuredInput& input : *inputs)
        sectors += sector_count(input.size);
    if (auto room = output->check_room(sectors * sector_size); !room)
        return std::unexpected(room.error());
    if (auto started = output->start(); !started)
        return std::unexpected(started.error());

    auto written = lay_out_data_file(output->fd(), output_path, input_paths, *inputs, sink, method, io, bytes_written);
    if (!written)
        return fail(written.error()); // the output's destructor discards the new file
    // A stop that came during the last flush still keeps the earlier data file.
    if (auto committed = output->commit([&] { return sink.stopping(); }); !committed)
        return std::unexpected(committed.error());
    return written;
}

WriteResult write_data_file(const std::string& output_path, const std::vector<std::string>& input_paths,
                            ProgressSink& sink, CopyMethod method) {
    return write_data_file(output_path, input_paths, sink, method, system_file_io());
}

} // namespace quorbel
