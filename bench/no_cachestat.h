// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace bench {

// From now on the system answers cachestat(2) with ENOSYS in this process and every thread it starts, as a
// kernel before 6.5 does: a seccomp filter of the benchmark's own, never installed by the programs. Empty when
// it is in place, else why not.
[[nodiscard]] std::string answer_cachestat_as_missing();

} // namespace bench
