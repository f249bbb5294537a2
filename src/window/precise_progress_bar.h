#pragma once

#include <QProgressBar>

namespace quorbel {

// A progress bar whose value is a float, as the export computes it (j × 32767 ÷ count). QProgressBar holds
// whole numbers only, so the bar draws the rounded value and keeps the exact one for whoever asks.
class PreciseProgressBar final : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(float preciseValue READ precise_value)

public:
    using QProgressBar::QProgressBar;

    void set_precise_value(float value);
    [[nodiscard]] float precise_value() const { return m_precise_value; }

private:
    float m_precise_value = 0.0F;
};

} // namespace quorbel
