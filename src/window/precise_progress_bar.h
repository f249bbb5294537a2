// SPDX-License-Identifier: MIT
#pragma once

#include <QProgressBar>

namespace quorbel {

// A progress bar whose value is a float, as the worker's reports give it (j × 32767 ÷ count). QProgressBar holds
// whole numbers only, so the bar keeps the exact value of every report and draws its rounded value only
// when asked: drawing costs a repaint, and reports can come faster than a screen shows them.
class PreciseProgressBar final : public QProgressBar {
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

    void set_precise_value(float value) { m_precise_value = value; }
    [[nodiscard]] float precise_value() const { return m_precise_value; }
    // Shows the last exact value, rounded to the bar's whole steps.
    void draw();

private:
    float m_precise_value = 0.0F;
};

} // namespace quorbel
