// SPDX-License-Identifier: MIT
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "datafile/file_error.h"
#include "datafile/file_io.h"
#include "datafile/output_file.h"
#include "datafile/posix_io.h"
#include "datafile/printable_name.h"
#include "datafile/reader.h"
#include "datafile/stop_request.h"

#include <atomic>
#include <cerrno>
#include <span>
#include <unistd.h>
#include <vector>

namespace quorbel::cli {

namespace {

constexpr std::size_t largest_piece = std::size_t{1} << 20;

// A stop that cut a write short ends the copy there, before the rest of the piece waits again.
class StopAtRequest : public WriteHooks {
public:
    explicit StopAtRequest(const StopRequest& stop)
        : m_stop(stop) {}
    std::expected<bool, FileError> written(std::size_t) override { return !m_stop.requested(); }
    std::expected<bool, FileError> interrupted() override { return !m_stop.requested(); }

private:
    const StopRequest& m_stop;
};

// The first length bytes of the slot's sectors onto the output; true when a stop ended it first, before the
// next piece is read. The pieces are sized by what the card delivers, so that a stop waits for one short read at
// most. reading tells, while it runs, whether it waits for the data file or for the output.
std::expected<bool, FileError> copy_slot(const DataFileReader& reader, const SlotEntry& entry, std::uint64_t length,
                                         OutputFile& output, const std::string& output_path, const StopRequest& stop,
                                         std::atomic<bool>& reading, bool& written) {
    if (stop.requested())
        return true;
    std::vector<unsigned char> buffer(largest_piece);
    StopAtRequest hooks(stop);
    const auto put = [&](std::span<const unsigned char> piece, std::uint64_t) -> std::expected<bool, FileError> {
        reading = false;
        written = true; // a failed write may still have put some of its bytes out
        if (auto out = write_full(system_file_io(), output.fd(), piece.data(), piece.size(), output_path, hooks); !out)
            return std::unexpected(out.error());
        reading = true;
        return !stop.requested();
    };
    reading = true;
    auto copied = reader.read_slot_pieces(entry, length, buffer, put);
    reading = false;
    if (!copied)
        return std::unexpected(copied.error());
    return stop.requested();
}

// Opens the output, copies the slot onto it and puts it in place, or tells why not; the exit status.
int write_slot(const ExtractOptions& options, const DataFileReader& reader, const SlotEntry& entry,
               std::uint64_t length, const StopRequest& stop, std::atomic<bool>& reading) {
    const std::vector<std::string> inputs{options.data_file};
    const bool to_standard_output = options.output == "-";
    const std::string& output_path = to_standard_output ? standard_output_path() : options.output;
    auto output = to_standard_output
                      ? OutputFile::standard_output(inputs, OutputUse::extracted_slot)
                      : OutputFile::open(options.output, inputs, system_file_io(), OutputUse::extracted_slot);
    if (!output)
        return trouble(output.error());
    if (auto room = output->check_room(length); !room)
        return trouble(room.error());
    if (auto started = output->start(); !started)
        return trouble(started.error());
    bool written = false;
    auto stopped = copy_slot(reader, entry, length, *output, output_path, stop, reading, written);
    if (!stopped)
        return trouble(output->failed(stopped.error(), written));
    const auto stopped_now = [&] { return stop.requested(); };
    if (*stopped) {
        // Says what became of the output: unchanged, or part of a slot when it was written in place.
        tell(output->failed(cancelled_error(output_path, OutputUse::extracted_slot), written).message);
        return status_interrupted;
    }
    if (auto committed = output->commit(stopped_now); !committed) {
        if (committed.error().cancelled) {
            tell(committed.error().message);
            return status_interrupted;
        }
        return trouble(committed.error());
    }
    return status_success;
}

// With --size, the bytes must end in the slot's last sector: a shorter or longer piece is another layout.
bool size_allowed(const ExtractOptions& options, const SlotEntry& entry, int& status) {
    if (!options.size_given)
        return true;
    const std::uint64_t last = std::uint64_t{entry.count} * sector_size;
    const std::uint64_t first = entry.count == 0 ? 0 : last - sector_size + 1;
    if (options.size >= first && options.size <= last)
        return true;
    const std::string allowed = entry.count == 0
                                    ? "slot " + std::to_string(entry.slot) + " holds no sector, so BYTES must be 0"
                                    : "BYTES must be from " + std::to_string(first) + " to " + std::to_string(last);
    status = usage_error("--size " + std::to_string(options.size) + " does not end in the last sector of slot " +
                             std::to_string(entry.slot) + ": " + allowed,
                         "extract");
    return false;
}

} // namespace

int run_extract(const ExtractOptions& options) {
    auto reader = DataFileReader::open(options.data_file);
    if (!reader)
        return trouble(reader.error());
    // A table that breaks the format may point anywhere: nothing is taken from it.
    if (const std::string why = not_a_data_file(options.data_file, reader->table()); !why.empty()) {
        tell(why);
        return status_differences;
    }
    if (const std::string note = device_note(reader->table()); !note.empty())
        tell(quoted_name(options.data_file) + " " + note);
    const std::optional<SlotEntry> entry = reader->slot(options.slot);
    if (!entry) {
        tell("Slot " + std::to_string(options.slot) + " of " + quoted_name(options.data_file) +
             " is vacant: nothing was extracted");
        return status_trouble;
    }
    int status = status_success;
    if (!size_allowed(options, *entry, status))
        return status;
    const std::uint64_t length = options.size_given ? options.size : std::uint64_t{entry->count} * sector_size;

    catch_interrupts();
    // On a thread of its own, so that an interrupt ends even a write that blocks, and is heard while the
    // device does not answer at all.
    std::atomic<bool> reading = false;
    auto work = [&] { return write_slot(options, *reader, *entry, length, interrupt_stop_request(), reading); };
    // A slow card may hold the data file's read as well as the output's write: the one waited for is named.
    const std::string reading_text = still_waiting_text(options.data_file);
    const std::string writing_text =
        still_waiting_text(options.output == "-" ? standard_output_path() : options.output);
    return run_stopping(work, [&] { return reading ? reading_text : writing_text; });
}

} // namespace quorbel::cli
