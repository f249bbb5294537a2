// SPDX-License-Identifier: MIT
// quorbel-data-file: creates, lists, verifies and extracts data files from the command line, on the same core
// as the window program.

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/messages.h"
#include "datafile/data_file.h"
#include "datafile/printable_name.h"
#include "datafile/write_error.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorbel::cli {

namespace {

void add_file_arguments(CLI::App& command, FileArguments& arguments, const char* files_help) {
    arguments.command = command.get_name();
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

// The program's own words for what CLI11 found wrong with an option's values: "-o needs a value".
std::string mismatch_text(const CLI::ArgumentMismatch& error) {
    const std::string text = error.what();
    const std::string name = text.substr(0, text.find(':'));
    if (text.find("At Most") != std::string::npos)
        return name + " may be given only once";
    return name + " needs a value";
}

// An argument that no option of the command takes, named as it was typed: CLI11 lists them after a colon,
// one (which may hold spaces) or several, last first and separated by spaces, of which the last is named.
std::string extra_text(const CLI::ExtrasError& error) {
    const std::string text = error.what();
    const std::size_t colon = text.find(": ");
    std::string argument = colon == std::string::npos ? text : text.substr(colon + 2);
    if (text.starts_with("The following arguments"))
        argument = argument.substr(0, argument.find(' '));
    if (argument.starts_with('-'))
        return "Unknown option " + quoted_name(argument);
    return "Unexpected argument " + quoted_name(argument);
}

// What a command needs and was not given, in the program's own words; empty when all is there.
std::string missing_text(const CLI::App& command, const std::vector<std::string>& needed) {
    static const std::map<std::string, std::string, std::less<>> missing{
        {"-o", "No output given: name it with -o OUTPUT"},
        {"DATAFILE", "No data file given: name it as DATAFILE"},
        {"--slot", "No slot given: name it with --slot N"},
    };
    for (const std::string& name : needed)
        if (command.get_option(name)->count() == 0)
            return missing.at(name);
    return {};
}

// The slot and the byte count of extract, read from what was typed.
std::string read_extract_numbers(const std::string& slot, const CLI::Option& size_option, const std::string& size,
                                 ExtractOptions& extract) {
    const auto slot_number = decimal_argument(slot, slot_count);
    if (!slot_number || *slot_number == 0)
        return "--slot takes a slot number from 1 to " + std::to_string(slot_count) + ", not " + quoted_name(slot);
    extract.slot = static_cast<int>(*slot_number);
    extract.size_given = size_option.count() > 0;
    if (!extract.size_given)
        return {};
    const auto bytes = decimal_argument(size, UINT64_MAX);
    if (!bytes)
        return "--size takes a number of bytes in decimal digits, not " + quoted_name(size);
    extract.size = *bytes;
    return {};
}

int run(int argc, char** argv) {
    CLI::App app{"Creates, lists, verifies and extracts data files of 512-byte sectors: a table sector of 64 "
                 "slots, then up to 64 files back to back.",
                 program_name};
    app.set_version_flag("--version", std::string(program_name) + " " + QUORBEL_VERSION);

    CreateOptions create;
    CLI::App* create_command = app.add_subcommand("create", "Pack the files, in order, into a new data file");
    create_command->add_option("-o,--output", create.output, "The data file to write")->option_text("OUTPUT");
    create_command->add_flag("-q,--quiet", create.quiet, "Show no progress");
    add_file_arguments(*create_command, create.inputs, "The files to pack, at most 64");

    ListOptions list;
    CLI::App* list_command = app.add_subcommand("list", "Print the table of a data file and check it");
    list_command->add_option("DATAFILE", list.data_file, "The data file to read")->option_text("DATAFILE");
    list_command->add_flag("--json", list.json, "Print one JSON object");

    VerifyOptions verify;
    CLI::App* verify_command = app.add_subcommand("verify", "Check a data file against the files it should hold");
    verify_command->add_option("DATAFILE", verify.data_file, "The data file to check")->option_text("DATAFILE");
    add_file_arguments(*verify_command, verify.inputs, "The files it should hold, in order");

    ExtractOptions extract;
    std::string slot_text;
    std::string size_text;
    CLI::App* extract_command = app.add_subcommand("extract", "Write the sectors of one slot to a file");
    extract_command->add_option("DATAFILE", extract.data_file, "The data file to read")->option_text("DATAFILE");
    extract_command->add_option("--slot", slot_text, "The slot, 1 to 64")->option_text("N");
    extract_command->add_option("-o,--output", extract.output, "The file to write (- for stdout)")
        ->option_text("OUTPUT");
    CLI::Option* size_option = extract_command->add_option(
        "--size", size_text, "Write only the first BYTES bytes; they must end in the slot's last sector");
    size_option->option_text("BYTES");

    if (unknown_command(argc, argv, app))
        return usage_error("Unknown command " + quoted_name(argv[1]), {});
    const std::string attempted = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
    CLI::App* given = nullptr;
    try {
        app.parse(argc, argv);
        for (CLI::App* command : app.get_subcommands())
            given = command;
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ArgumentMismatch& e) {
        return usage_error(mismatch_text(e), attempted);
    } catch (const CLI::ExtrasError& e) {
        return usage_error(extra_text(e), attempted);
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what(), attempted);
    }
    if (given == nullptr)
        return usage_error("No command given: name one of create, list, verify or extract", {});
    const std::string& name = given->get_name();

    if (given == create_command) {
        if (auto missing = missing_text(*given, {"-o"}); !missing.empty())
            return usage_error(missing, name);
        return run_create(create);
    }
    if (given == list_command) {
        if (auto missing = missing_text(*given, {"DATAFILE"}); !missing.empty())
            return usage_error(missing, name);
        return run_list(list);
    }
    if (given == verify_command) {
        if (auto missing = missing_text(*given, {"DATAFILE"}); !missing.empty())
            return usage_error(missing, name);
        return run_verify(verify);
    }
    if (auto missing = missing_text(*given, {"DATAFILE", "--slot", "-o"}); !missing.empty())
        return usage_error(missing, name);
    if (auto wrong = read_extract_numbers(slot_text, *size_option, size_text, extract); !wrong.empty())
        return usage_error(wrong, name);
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
        return quorbel::cli::trouble(quorbel::system_error(quorbel::FileAction::write, quorbel::standard_output_path(),
                                                           errno != 0 ? errno : EIO));
    if (status == quorbel::cli::status_interrupted) {
        quorbel::cli::end_if_interrupted();
        return quorbel::cli::status_trouble;
    }
    return status;
}
