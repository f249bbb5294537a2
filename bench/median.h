// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle value; for an even count the mean of the two middle values. Empty input gives 0.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) / 2.0;
}

} // namespace bench
