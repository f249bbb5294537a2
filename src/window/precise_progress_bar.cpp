#include "window/precise_progress_bar.h"

#include <cmath>

namespace quorbel {

void PreciseProgressBar::set_precise_value(float value) {
    m_precise_value = value;
    setValue(static_cast<int>(std::lround(value)));
}

} // namespace quorbel
