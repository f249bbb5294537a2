// SPDX-License-Identifier: MIT
#pragma once

#include "input_set.h"

#include <string>

namespace bench {

// Reads the data file back and compares its table, every input's bytes and every fill byte with the set, so
// that a time is never reported for a wrong output. Returns an empty text when it matches, else what differs.
std::string check_data_file(const std::string& data_path, const InputSet& set);

} // namespace bench
