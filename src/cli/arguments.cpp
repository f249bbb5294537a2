// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include "cli/messages.h"
#include "datafile/data_file_writer.h"
#include "datafile/printable_name.h"

#include <functional>
#include <map>
#include <vector>

namespace quorbel::cli {

std::optional<std::uint64_t> decimal_argument(std::string_view text, std::uint64_t largest) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (largest - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

void add_file_arguments(CLI::App& command, FileArguments& arguments, const std::string& files_help) {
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

// What a command needs and was not given, in the program's own words: CLI11 says "--output is required".
std::string required_text(const CLI::RequiredError& error) {
    static const std::map<std::string, std::string, std::less<>> missing{
        {"--output", "No output given: name it with -o OUTPUT"},
        {"DATAFILE", "No data file given: name it as DATAFILE"},
        {"--slot", "No slot given: name it with --slot N"},
    };
    const std::string text = error.what();
    const auto found = missing.find(text.substr(0, text.find(' ')));
    return found != missing.end() ? found->second : text;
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

} // namespace

CommandLine::CommandLine()
    : m_app{"Creates, lists, verifies and extracts data files of " + std::to_string(sector_size) +
                "-byte sectors: a table sector of " + std::to_string(slot_count) + " slots, then up to " +
                std::to_string(slot_count) + " files back to back.",
            program_name} {
    m_app.set_version_flag("--version", std::string(program_name) + " " + QUORBEL_VERSION);

    m_create_command = m_app.add_subcommand("create", "Pack the files, in order, into a new data file");
    m_create_command->add_option("-o,--output", m_create.output, "The data file to write")
        ->required()
        ->option_text("OUTPUT");
    m_create_command->add_flag("-q,--quiet", m_create.quiet, "Show no progress");
    add_file_arguments(*m_create_command, m_create.inputs, "The files to pack, at most " + std::to_string(slot_count));

    m_list_command = m_app.add_subcommand("list", "Print the table of a data file and check it");
    m_list_command->add_option("DATAFILE", m_list.data_file, "The data file to read")
        ->required()
        ->option_text("DATAFILE");
    m_list_command->add_flag("--json", m_list.json, "Print one JSON object");

    m_verify_command = m_app.add_subcommand("verify", "Check a data file against the files it should hold");
    m_verify_command->add_option("DATAFILE", m_verify.data_file, "The data file to check")
        ->required()
        ->option_text("DATAFILE");
    m_verify_command->add_flag("-v,--verbose", m_verify.verbose,
                               "When everything matches, say so: \"matches: N files, S sectors\"");
    add_file_arguments(*m_verify_command, m_verify.inputs, "The files it should hold, in order");

    m_extract_command = m_app.add_subcommand("extract", "Write the sectors of one slot to a file");
    m_extract_command->add_option("DATAFILE", m_extract.data_file, "The data file to read")
        ->required()
        ->option_text("DATAFILE");
    m_extract_command->add_option("--slot", m_slot_text, "The slot, 1 to " + std::to_string(slot_count))
        ->required()
        ->option_text("N");
    m_extract_command->add_option("-o,--output", m_extract.output, "The file to write (- for stdout)")
        ->required()
        ->option_text("OUTPUT");
    m_size_option = m_extract_command->add_option(
        "--size", m_size_text, "Write only the first BYTES bytes; they must end in the slot's last sector");
    m_size_option->option_text("BYTES");
}

int CommandLine::run(int argc, char** argv) {
    int status = status_success;
    CLI::App* given = parse(argc, argv, status);
    return given == nullptr ? status : run_given(*given);
}

CLI::App* CommandLine::parse(int argc, char** argv, int& status) {
    if (unknown_command(argc, argv, m_app)) {
        status = usage_error("Unknown command " + quoted_name(argv[1]), {});
        return nullptr;
    }
    const std::string attempted = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
    try {
        m_app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        status = m_app.exit(e);
        return nullptr;
    } catch (const CLI::CallForVersion& e) {
        status = m_app.exit(e);
        return nullptr;
    } catch (const CLI::ArgumentMismatch& e) {
        status = usage_error(mismatch_text(e), attempted);
        return nullptr;
    } catch (const CLI::ExtrasError& e) {
        status = usage_error(extra_text(e), attempted);
        return nullptr;
    } catch (const CLI::RequiredError& e) {
        status = usage_error(required_text(e), attempted);
        return nullptr;
    } catch (const CLI::ParseError& e) {
        status = usage_error(e.what(), attempted);
        return nullptr;
    }
    const std::vector<CLI::App*> given = m_app.get_subcommands();
    if (given.empty()) {
        status = usage_error("No command given: name one of create, list, verify or extract", {});
        return nullptr;
    }
    return given.front();
}

int CommandLine::run_given(const CLI::App& given) {
    if (&given == m_create_command)
        return run_create(m_create);
    if (&given == m_list_command)
        return run_list(m_list);
    if (&given == m_verify_command)
        return run_verify(m_verify);
    if (auto wrong = read_extract_numbers(m_slot_text, *m_size_option, m_size_text, m_extract); !wrong.empty())
        return usage_error(wrong, given.get_name());
    return run_extract(m_extract);
}

} // namespace quorbel::cli
