// SPDX-License-Identifier: MIT
// Runs a program as on a kernel before 6.5: without_cachestat PROGRAM [ARGUMENTS...] installs the seccomp filter
// that answers cachestat with ENOSYS, then becomes the program. The filter stays across exec and goes to every
// process the program starts, so the real programs take the way they take where the system has no cachestat.
#include "no_cachestat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: without_cachestat PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (const std::string failed = bench::answer_cachestat_as_missing(); !failed.empty()) {
        std::fprintf(stderr, "without_cachestat: %s\n", failed.c_str());
        return 2;
    }
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "without_cachestat: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
