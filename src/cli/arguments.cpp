// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

#include "cli/messages.h"
#include "datafile/format.h"
#include "datafile/printable_name.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace quorbel::cli {

std::expected<std::uint64_t, NumberRefusal> decimal_argument(std::string_view text, std::uint64_t largest) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::unexpected(NumberRefusal::not_decimal);
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (largest - digit) / 10)
            return std::unexpected(NumberRefusal::too_large);
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// The help or the version, as CLI11 words it, put out through standard output's buffer: CLI11 ends them with
// std::endl, whose flush would fail on a full disk before the program's check of standard output, which would
// then know no reason.
int print_for(CLI::App& app, const CLI::Error& request) {
    std::ostringstream text;
    const int status = app.exit(request, text);
    std::fputs(text.str().c_str(), stdout);
    return status;
}

// A flag given a value that is no truth value ("--json=maybe") is refused in the program's own words; CLI11
// would report a failed conversion in its own.
CLI::Validator takes_no_value(std::string& refusal, const std::string& flag) {
    return CLI::Validator(
        [&refusal, flag](const std::string& value) {
            try {
                CLI::detail::to_flag_value(value);
                return std::string();
            } catch (const std::exception&) {
                refusal = flag + " takes no value, not " + quoted_name(value);
                return refusal;
            }
        },
        "");
}

void add_flag(CLI::App& command, const std::string& names, bool& value, const std::string& help, std::string& refusal) {
    CLI::Option* flag = command.add_flag(names, value, help);
    flag->check(takes_no_value(refusal, flag->get_name()));
}

void add_file_arguments(CLI::App& command, FileArguments& arguments, const std::string& files_help,
                        std::string& refusal) {
    arguments.command = command.get_name();
    command.add_option("FILE", arguments.files, files_help)->option_text("FILE...");
    command.add_option("-T,--files-from", arguments.list_path, "Read the paths from LIST, one per line (- for stdin)")
        ->option_text("LIST");
    add_flag(command, "--null", arguments.null_separated, "The paths of LIST end with NUL bytes, not lines", refusal);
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

// What CLI11's ArgumentMismatch stands for, told from the parse's state instead of the error's English text:
// an option that takes one value and was given again (it holds two), or else an option that ran out of
// arguments before its value, which is then named by the last argument ("-o", "--output=", "-qo").
std::string mismatch_text(const CLI::App& command, std::string_view last_argument) {
    for (const CLI::Option* option : command.get_options())
        if (option->get_items_expected_max() == 1 && option->count() > 1)
            return option->get_name() + " may be given only once";
    std::string name(last_argument.substr(0, last_argument.find('=')));
    if (!name.starts_with("--") && name.size() > 2)
        name = std::string("-") + name.back(); // of a cluster of short options, the last takes the value
    const CLI::Option* option = command.get_option_no_throw(name);
    return (option != nullptr ? option->get_name() : name) + " needs a value";
}

// The argument as it was typed that CLI11 kept as `kept`. Of a cluster of short options ("-qx", "-q=2") CLI11
// keeps only what follows the options it knew, as an option of its own ("-x", "-=2"), which nobody typed.
std::string as_typed(const std::string& kept, int argc, char** argv) {
    if (kept.size() < 2 || !kept.starts_with('-') || kept.starts_with("--"))
        return kept;
    const std::string_view rest = std::string_view(kept).substr(1);
    std::string_view cluster;
    for (int i = 1; i < argc; ++i) {
        const std::string_view typed = argv[i];
        if (typed == kept)
            return kept;
        if (typed == "--")
            break;
        if (cluster.empty() && typed.size() > kept.size() && typed.starts_with('-') && !typed.starts_with("--") &&
            typed.ends_with(rest))
            cluster = typed;
    }
    return cluster.empty() ? kept : std::string(cluster);
}

// An argument that no option of the command takes, named as it was typed: the first of those CLI11 kept.
std::string extra_text(const std::string& kept, int argc, char** argv) {
    const std::string argument = as_typed(kept, argc, argv);
    if (argument.starts_with('-') && argument != "-")
        return "Unknown option " + quoted_name(argument);
    return "Unexpected argument " + quoted_name(argument);
}

// What a command needs and was not given, in the program's own words: the first of its required options that
// is missing.
std::string required_text(const CLI::App& command) {
    static const std::map<std::string, std::string, std::less<>> missing{
        {"--output", "No output given: name it with -o OUTPUT"},
        {"DATAFILE", "No data file given: name it as DATAFILE"},
        {"--slot", "No slot given: name it with --slot N"},
    };
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_required() || option->count() > 0)
            continue;
        const auto found = missing.find(option->get_name());
        return found != missing.end() ? found->second : "No " + option->get_name() + " given";
    }
    return "A required argument is missing";
}

// The arguments that no option of the command (or of the program) took, first the program's; CLI11 keeps the
// "--" that ends the options among them.
std::vector<std::string> extras(const CLI::App& app, const CLI::App* command) {
    std::vector<std::string> left = app.remaining();
    if (command != nullptr)
        for (std::string& argument : command->remaining())
            left.push_back(std::move(argument));
    std::erase(left, "--");
    return left;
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
    if (!bytes && bytes.error() == NumberRefusal::too_large)
        return "--size " + quoted_name(size) + " is too large: the largest is " + std::to_string(UINT64_MAX);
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
    // Arguments that no option takes are kept and named in the program's own words (see parse).
    m_app.allow_extras();
    m_app.set_version_flag("--version", std::string(program_name) + " " + QUORBEL_VERSION);

    m_create_command = m_app.add_subcommand("create", "Pack the files, in order, into a new data file");
    m_create_command->allow_extras();
    m_create_command->add_option("-o,--output", m_create.output, "The data file to write")
        ->required()
        ->option_text("OUTPUT");
    add_flag(*m_create_command, "-q,--quiet", m_create.quiet, "Show no progress", m_refusal);
    add_flag(*m_create_command, "--verify", m_create.verify,
             "Then read the data file back from the disk and compare it with the files, as verify does", m_refusal);
    add_file_arguments(*m_create_command, m_create.inputs, "The files to pack, at most " + std::to_string(slot_count),
                       m_refusal);

    m_list_command = m_app.add_subcommand("list", "Print the table of a data file and check it");
    m_list_command->allow_extras();
    m_list_command->add_option("DATAFILE", m_list.data_file, "The data file to read")
        ->required()
        ->option_text("DATAFILE");
    add_flag(*m_list_command, "--json", m_list.json, "Print one JSON object", m_refusal);

    m_verify_command = m_app.add_subcommand("verify", "Check a data file against the files it should hold");
    m_verify_command->allow_extras();
    m_verify_command->add_option("DATAFILE", m_verify.data_file, "The data file to check")
        ->required()
        ->option_text("DATAFILE");
    add_flag(*m_verify_command, "-v,--verbose", m_verify.verbose,
             "When everything matches, say so: \"matches: N files, S sectors\"", m_refusal);
    add_file_arguments(*m_verify_command, m_verify.inputs, "The files it should hold, in order", m_refusal);

    m_extract_command = m_app.add_subcommand("extract", "Write the sectors of one slot to a file");
    m_extract_command->allow_extras();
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
    const auto refuse = [&](const std::string& text) {
        status = usage_error(text, attempted);
        return nullptr;
    };
    // Every refusal is told from what CLI11 found (the error's type and the parse's state), never from the
    // English of its messages, which a new CLI11 may word otherwise.
    try {
        m_app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        status = print_for(m_app, e);
        return nullptr;
    } catch (const CLI::CallForVersion& e) {
        status = print_for(m_app, e);
        return nullptr;
    } catch (const CLI::ArgumentMismatch&) {
        return refuse(mismatch_text(given_command(), argv[argc - 1]));
    } catch (const CLI::RequiredError&) {
        return refuse(required_text(given_command()));
    } catch (const CLI::ValidationError&) {
        return refuse(m_refusal);
    } catch (const CLI::ParseError& e) {
        return refuse("The arguments could not be read (" + e.get_name() + ")");
    }
    const std::vector<CLI::App*> given = m_app.get_subcommands();
    if (const auto left = extras(m_app, given.empty() ? nullptr : given.front()); !left.empty())
        return refuse(extra_text(left.front(), argc, argv));
    if (given.empty()) {
        status = usage_error("No command given: name one of create, list, verify or extract", {});
        return nullptr;
    }
    return given.front();
}

const CLI::App& CommandLine::given_command() const {
    const std::vector<CLI::App*> given = m_app.get_subcommands();
    return given.empty() ? m_app : *given.front();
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
