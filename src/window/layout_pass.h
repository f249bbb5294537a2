// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>

namespace quorbel {

// The designed places of the window's controls, in pixels at 96 dots per inch, relative to the parent's
// client area (the window, or the panel that holds the control).
namespace design {
inline constexpr QSize client{512, 251};
inline constexpr QRect lblProgress{8, 4, 41, 17};
inline constexpr QRect prgProgress{48, 4, 265, 17};
inline constexpr QRect chkSI{424, 4, 65, 17};
inline constexpr QRect lstFiles{8, 24, 473, 145};
inline constexpr QRect fmeLeft{8, 192, 161, 41};
inline constexpr QRect cmdAdd{0, 8, 73, 25};
inline constexpr QRect cmdDelete{80, 8, 73, 25};
inline constexpr QRect fmeCenter{168, 192, 153, 41};
inline constexpr QRect cmdUp{0, 8, 73, 25};
inline constexpr QRect cmdDown{80, 8, 73, 25};
inline constexpr QRect fmeRight{320, 168, 169, 65};
inline constexpr QRect Label1{8, 4, 49, 17};
inline constexpr QRect lblTotal{43, 4, 89, 17};
inline constexpr QRect cmdExport{8, 32, 73, 25};
inline constexpr QRect cmdExit{88, 32, 73, 25};

inline constexpr int number_column_width = 30;
inline constexpr int size_column_width = 90;
// The file column is this much narrower than the list: the other two columns and room for the scroll bar.
inline constexpr int file_column_allowance = 146;
// The smallest client area: wide enough for fmeRight at its designed place, as high as designed.
inline constexpr QSize minimum_client{fmeRight.x() + fmeRight.width(), client.height()};
} // namespace design

// The places that the layout pass moves; everything else keeps its designed place.
struct Placement {
    QRect prgProgress = design::prgProgress;
    QRect chkSI = design::chkSI;
    QRect lstFiles = design::lstFiles;
    QRect fmeLeft = design::fmeLeft;
    QRect fmeCenter = design::fmeCenter;
    QRect fmeRight = design::fmeRight;
    int file_column_width = 100;
    bool operator==(const Placement&) const = default;
};

// Anchors the controls to the right and bottom edges of a client area of the given size. A step whose
// result would be a negative length (a minimised window's client area) leaves its value as it was.
void layout_pass(QSize client, Placement& placement);

} // namespace quorbel
