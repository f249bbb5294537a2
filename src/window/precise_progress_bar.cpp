// SPDX-License-Identifier: MIT
#include "window/precise_progress_bar.h"

#include <cmath>

namespace quorbel {

void PreciseProgressBar::draw() {
    const int rounded = static_cast<int>(std::lround(m_precise_value));
    if (rounded == value())
        return;
    // QProgressBar::setValue repaints at once, a paint and a flush to the display of its own. With updates
    // held, the new value is painted with the label at the next round of events instead, in one paint.
    setUpdatesEnabled(false);
    setValue(rounded);
    setUpdatesEnabled(true);
}

} // namespace quorbel
