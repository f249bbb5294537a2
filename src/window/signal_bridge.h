// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <csignal>
#include <vector>

class QSocketNotifier;

namespace quorbel {

// Brings the signals that ask a program to end (a logout or shutdown sends SIGTERM or SIGHUP, Ctrl-C in the
// terminal SIGINT) into the event loop. The handler only writes the signal's number into a pipe; the window
// reads it on the user-interface thread, where it may act. A signal that was ignored when the bridge was made
// stays ignored. One bridge at a time; the previous handlers come back when it is destroyed.
class SignalBridge final : public QObject {
    Q_OBJECT

public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    static constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

    // Ends the program now, as the signal's default action does: for a request to end that came again while
    // a stopped job has not ended. Only a thread that the system holds in a call (a write to a disk that
    // does not answer) stays until that call returns, and then ends without running on.
    static void end_by(int signal_number);

signals:
    void received(int signal_number);

private:
    void read_pending();

    int m_read_end = -1;
    int m_write_end = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::pair<int, struct sigaction>> m_previous;
};

} // namespace quorbel
