// SPDX-License-Identifier: MIT
#include "window/layout_pass.h"

namespace quorbel {

void layout_pass(QSize client, Placement& p) {
    const int w = client.width();
    const int h = client.height();

    p.fmeCenter.moveLeft((w - p.fmeCenter.width()) / 2);
    p.fmeRight.moveLeft(w - p.fmeRight.width());
    p.chkSI.moveLeft(w - p.chkSI.width());
    p.fmeLeft.moveTop(h - p.fmeLeft.height());
    p.fmeCenter.moveTop(h - p.fmeCenter.height());
    p.fmeRight.moveTop(h - p.fmeRight.height());

    if (const int list_width = w - 2 * p.lstFiles.left(); list_width >= 0)
        p.lstFiles.setWidth(list_width);
    if (const int column = p.lstFiles.width() - design::file_column_allowance; column >= 0)
        p.file_column_width = column;
    if (const int bar = p.lstFiles.width() - design::lblProgress.width(); bar >= 0)
        p.prgProgress.setWidth(bar);
    if (const int list_height = h - p.lstFiles.top() - p.fmeRight.height(); list_height >= 0)
        p.lstFiles.setHeight(list_height);
}

} // namespace quorbel
