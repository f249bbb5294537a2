// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorbel::cli {

// The files a command works on: named as arguments, or read from a list file.
struct FileArguments {
    std::vector<std::string> files;
    std::string list_path; // -T; empty when not given
    std::string command;   // the command they are given to, for the hint of a usage error
    bool null_separated = false;
};

struct CreateOptions {
    std::string output;
    bool quiet = false;
    FileArguments inputs;
};

struct ListOptions {
    std::string data_file;
    bool json = false;
};

struct VerifyOptions {
    std::string data_file;
    bool verbose = false; // say so when everything matches
    FileArguments inputs;
};

struct ExtractOptions {
    std::string data_file;
    int slot = 0;
    std::string output;
    bool size_given = false;
    std::uint64_t size = 0;
};

// Each returns the program's exit status and has told the user whatever went wrong.
int run_create(const CreateOptions& options);
int run_list(const ListOptions& options);
int run_verify(const VerifyOptions& options);
int run_extract(const ExtractOptions& options);

// The paths of the files, from the arguments or the list file; false after a message, with the exit status
// in status, when there are none to take, both were given, --null came without -T or the list cannot be
// read. A list that cannot be read for the output of create (output not empty) is told with what became of
// that output.
bool collect_files(const FileArguments& arguments, std::vector<std::string>& paths, int& status,
                   const std::string& output = {});

} // namespace quorbel::cli
