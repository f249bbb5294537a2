// SPDX-License-Identifier: MIT
// quorbel-data-file: creates, lists, verifies and extracts data files from the command line, on the same core
// as the window program.

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "datafile/data_file.h"
#include "datafile/write_error.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

namespace quorbel::cli {

namespace {

void add_file_arguments(CLI::App& command, FileArguments& arguments, const char* files_help) {
    command.add_option("FILE", arguments.files, files_help)->option_text("FILE...");
    command.add_option("-T,--files-from", arguments.list_path, "Read the paths from LIST, one per line (- for stdin)")
        ->option_text("LIST");
    command.add_flag("--null", arguments.null_separated, "The paths of LIST end with NUL bytes, not lines");
}

// CLI11 would only say that a command is missing; a mistyped one deserves its own name in the message.
bool unknown_command(int argc, char** argv, const CLI::App& app) {
    if (argc < 2 || argv[1][0] == '-')
        return false;
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == argv[1])
            return false;
    return true;
}

int run(int argc, char** argv) {
    CLI::App app{"Creates, lists, verifies and extracts data files of 512-byte sectors: a table sector of 64 "
                 "slots, then up to 64 files back to back.",
                 program_name};
    app.set_version_flag("--version", std::string(program_name) + " " + QUORBEL_VERSION);
    app.require_subcommand(1);

    CreateOptions create;
    CLI::App* create_command = app.add_subcommand("create", "Pack the files, in order, into a new data file");
    create_command->add_option("-o,--output", create.output, "The data file to write")
        ->required()
        ->option_text("OUTPUT");
    create_command->add_flag("-q,--quiet", create.quiet, "Show no progress");
    add_file_arguments(*create_command, create.inputs, "The files to pack, at most 64");

    ListOptions list;
    CLI::App* list_command = app.add_subcommand("list", "Print the table of a data file and check it");
    list_command->add_option("DATAFILE", list.data_file, "The data file to read")->required()->option_text("DATAFILE");
    list_command->add_flag("--json", list.json, "Print one JSON object");

    VerifyOptions verify;
    CLI::App* verify_command = app.add_subcommand("verify", "Check a data file against the files it should hold");
    verify_command->add_option("DATAFILE", verify.data_file, "The data file to check")
        ->required()
        ->option_text("DATAFILE");
    add_file_arguments(*verify_command, verify.inputs, "The files it should hold, in order");

    ExtractOptions extract;
    CLI::App* extract_command = app.add_subcommand("extract", "Write the sectors of one slot to a file");
    extract_command->add_option("DATAFILE", extract.data_file, "The data file to read")
        ->required()
        ->option_text("DATAFILE");
    extract_command->add_option("--slot", extract.slot, "The slot, 1 to 64")
        ->required()
        ->check(CLI::Range(1, slot_count))
        ->option_text("N");
    extract_command->add_option("-o,--output", extract.output, "The file to write (- for stdout)")
        ->required()
        ->option_text("OUTPUT");
    CLI::Option* size_option = extract_command->add_option(
        "--size", extract.size, "Write only the first BYTES bytes; they must end in the slot's last sector");
    size_option->option_text("BYTES");

    if (unknown_command(argc, argv, app))
        return usage_error(std::string("Unknown command \"") + argv[1] + "\"");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }

    if (create_command->parsed())
        return run_create(create);
    if (list_command->parsed())
        return run_list(list);
    if (verify_command->parsed())
        return run_verify(verify);
    extract.size_given = size_option->count() > 0;
    return run_extract(extract);
}

} // namespace

} // namespace quorbel::cli

int main(int argc, char** argv) {
    // A reader that leaves a pipe early must show up as a failed write ("Broken pipe"), not end the program
    // silently half-way through a file.
    std::signal(SIGPIPE, SIG_IGN);
    const int status = quorbel::cli::run(argc, argv);
    // What was printed must have reached standard output in full, or the status must say it did not.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return quorbel::cli::trouble(quorbel::system_error(quorbel::FileAction::write, "-", errno != 0 ? errno : EIO));
    if (status == quorbel::cli::status_interrupted) {
        quorbel::cli::end_if_interrupted();
        return quorbel::cli::status_trouble;
    }
    return status;
}
