// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAbstractButton;

namespace quorbel {

// Return and Enter press the button that has the keyboard focus, as Space does and as desktop toolkits do.
// The window has no default button, and a button only takes Return itself as an automatic default button,
// which its style may draw with a frame of its own and give another size; this leaves the buttons as they are.
class ReturnPressesButton final : public QObject {
    Q_OBJECT

public:
    explicit ReturnPressesButton(QObject* parent = nullptr)
        : QObject(parent) {}

    // Watches button; the filter is shared by all the buttons it watches.
    void watch(QAbstractButton& button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quorbel
