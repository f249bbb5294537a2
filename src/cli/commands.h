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

// The paths of the files, from the arguments or the list file; false after a message when there are none to
// take or both were given. usage_failed tells a usage error from trouble reading the list.
bool collect_files(const FileArguments& arguments, std::vector<std::string>& paths, int& status);

} // namespace quorbel::cli
