// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace quorbel {

// Says a short text to a screen reader without moving the focus: Qt 6.4 has no announcement, and its bridge
// sends a change of a control's name or description without the new text, so a screen reader cannot speak
// those. A notification that appears is spoken wherever the focus is; this one takes no room, draws nothing and
// takes no input, so nothing on the screen changes.
class Announcer final : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* window);

    void announce(const QString& text);
    // The window's announcer, if it has one.
    [[nodiscard]] static Announcer* of(const QWidget& window);
};

} // namespace quorbel
