// SPDX-License-Identifier: MIT
#pragma once

#include <QProgressBar>
#include <cstdint>
#include <utility>
#include <vector>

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

    // The sectors of each file of the work in hand, in list order: a share of the whole work counts each file
    // by them. Empty, or all files empty, counts each file alike.
    void set_file_sectors(std::vector<std::uint64_t> sectors) { m_file_sectors = std::move(sectors); }
    [[nodiscard]] const std::vector<std::uint64_t>& file_sectors() const { return m_file_sectors; }

private:
    float m_precise_value = 0.0F;
    std::vector<std::uint64_t> m_file_sectors;
};

} // namespace quorbel
