// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>
#include <chrono>

class QEventLoop;
class QWidget;

namespace quorbel {

// A window that opens while a key is still down can go unheard: Orca, taking in that key's release, makes the
// new window its active one before it has seen the window open, and then says only the control with the
// focus ("OK push button", not the message). This happens where a key starts something that ends at once, as
// Return on a name in the Check dialog does with a small data file. So a message waits until the keys are up,
// as the screen reader had them: with Qt's bridge on, a key reaches the window only once the screen reader
// has answered, sent again by the bridge, no longer spontaneous.
class KeysUp final : public QObject {
public:
    // Watches the application's keys from now on.
    KeysUp();
    ~KeysUp() override;
    KeysUp(const KeysUp&) = delete;
    KeysUp& operator=(const KeysUp&) = delete;

    [[nodiscard]] bool any_down() const { return !m_down.isEmpty(); }
    // Returns once no key is down: at once when none is, else at the last release, or cap after the last press
    // for a release that never reaches the window (a screen reader keeps the keys of its own commands). Events
    // run meanwhile, as in a dialog. False when it waited and window is no longer shown then (the program is
    // closing).
    bool wait(const QWidget* window, std::chrono::milliseconds cap = std::chrono::milliseconds(500));

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<quint32> m_down;
    std::chrono::steady_clock::time_point m_last_press;
    QEventLoop* m_waiting = nullptr;
};

} // namespace quorbel
