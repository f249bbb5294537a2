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
    bool verify = false; // read the data file back from the medium once it is in place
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

// What a check of a data file shows besides the slots that differ.
struct CheckShown {
    bool progress = false;     // the bar on standard error
    bool verbose = false;      // "matches: N files, S sectors" when everything matches
    std::string title;         // before the bar
    bool just_written = false; // create --verify: the data file was put in place just before
};

// The check of verify: the data file read back from the medium and compared with the inputs, a file that is no
// data file told as such, each slot that differs printed on standard output. Returns the exit status
// (status_interrupted after a stop request).
int check_read_back(const std::string& data_file, const std::vector<std::string>& inputs, const CheckShown& shown);

// The paths of the files, from the arguments or the list file; false after a message, with the exit status
// in status, when there are none to take, both were given, --null came without -T or the list cannot be
// read. A list that cannot be read for the output of create (output not empty) is told with what became of
// that output.
bool collect_files(const FileArguments& arguments, std::vector<std::string>& paths, int& status,
                   const std::string& output = {});

} // namespace quorbel::cli
