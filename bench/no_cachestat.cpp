// SPDX-License-Identifier: MIT
#include "no_cachestat.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bench {

namespace {

#if defined(__x86_64__)
constexpr unsigned int native_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned int native_arch = AUDIT_ARCH_AARCH64;
#endif

// cachestat's number is the same on every architecture but alpha.
constexpr unsigned int cachestat_number = 451;

sock_filter statement(unsigned short code, unsigned int k) {
    return sock_filter{code, 0, 0, k};
}

sock_filter jump(unsigned short code, unsigned int k, unsigned char if_true, unsigned char if_false) {
    return sock_filter{code, if_true, if_false, k};
}

} // namespace

std::string answer_cachestat_as_missing() {
#if defined(__x86_64__) || defined(__aarch64__)
    sock_filter program[] = {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 1, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW), // another architecture's calls are left alone
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, cachestat_number, 0, 1),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("prctl(PR_SET_NO_NEW_PRIVS): ") + std::strerror(errno);
    // Every thread of the process, also those already running, gets the filter.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0)
        return std::string("seccomp: ") + std::strerror(errno);
    return {};
#else
    return "no seccomp filter for this architecture";
#endif
}

} // namespace bench
