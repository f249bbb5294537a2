// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace bench {

// The arguments every benchmark takes: the folder its files go to and the number of interleaved rounds.
struct FolderAndRounds {
    std::string folder;
    int rounds = 5;
};

enum class Argument { taken, help, bad };

// Takes one command-line argument: a number of rounds (1 to 99999), -h or --help, or a folder (anything
// else that does not begin with '-').
Argument take_argument(const std::string& argument, FolderAndRounds& into);

} // namespace bench
