// SPDX-License-Identifier: MIT
#include "window/precise_progress_bar.h"

#include <cmath>

namespace quorbel {

void PreciseProgressBar::draw() {
    setValue(static_cast<int>(std::lround(m_precise_value)));
}

} // namespace quorbel
