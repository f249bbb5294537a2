// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorbel::cli {

// Why a number typed on the command line was not taken.
enum class NumberRefusal { not_decimal, too_large };

// A number as a user types it on the command line: decimal digits only, no sign, no spaces, no base
// prefix, and no larger than largest. Anything else is refused, so a typo is never read as another number.
[[nodiscard]] std::expected<std::uint64_t, NumberRefusal> decimal_argument(std::string_view text,
                                                                           std::uint64_t largest);

// The program's command line, read by CLI11, with every refusal told in the program's own words and
// followed by the line that points to the command's help.
class CommandLine {
public:
    CommandLine();
    // Runs the command that the arguments name, or tells what is wrong with them; returns the exit status.
    int run(int argc, char** argv);

private:
    // The command that was parsed, or nothing after a usage error (or the help) with its status in status.
    CLI::App* parse(int argc, char** argv, int& status);
    int run_given(const CLI::App& given);
    // The command being parsed (the program itself before one is named).
    [[nodiscard]] const CLI::App& given_command() const;

    CLI::App m_app;
    CreateOptions m_create;
    ListOptions m_list;
    VerifyOptions m_verify;
    ExtractOptions m_extract;
    std::string m_slot_text;
    std::string m_size_text;
    std::string m_refusal; // what a validator refused, in the program's words
    CLI::App* m_create_command = nullptr;
    CLI::App* m_list_command = nullptr;
    CLI::App* m_verify_command = nullptr;
    CLI::App* m_extract_command = nullptr;
    CLI::Option* m_size_option = nullptr;
};

} // namespace quorbel::cli
