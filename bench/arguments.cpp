// SPDX-License-Identifier: MIT
#include "arguments.h"

namespace bench {

// Goes by form alone: one to five digits are a round count, so 0 is refused, while 123456 is too
// long for a number and becomes a folder. A later argument replaces an earlier one.
Argument take_argument(const std::string& argument, FolderAndRounds& into) {
    if (argument == "-h" || argument == "--help")
        return Argument::help;
    const bool number =
        !argument.empty() && argument.size() < 6 && argument.find_first_not_of("0123456789") == std::string::npos;
    if (number && std::stoi(argument) >= 1) {
        into.rounds = std::stoi(argument);
        return Argument::taken;
    }
    if (number || argument.empty() || argument[0] == '-')
        return Argument::bad;
    into.folder = argument;
    return Argument::taken;
}

} // namespace bench
