// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/file_io.h"
#include "test_pipe.h"
#include "window/precise_progress_bar.h"
#include "window/progress_label.h"
#include "window/signal_bridge.h"
#include "window_fixture.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <functional>
#include <unistd.h>

// What the export tests share: the writer's reports recorded with what the display drew, a write that blocks,
// and the dialogs watched at the completion message.

// One progress report as the writer handed it over, and what the label and bar drew at that moment.
struct Report {
    QString label;
    float bar;
    QString drawn_label;
    int drawn_bar;
};

// Records every report the writer hands over, in order, with what the display drew then. At each report the
// writer waits while the window's thread reads the display and runs the action given for the report's label
// (once), so an action sees the window as it is between two reports.
class ReportRecorder {
public:
    explicit ReportRecorder(WindowFixture& f)
        : m_window(f.window.get())
        , m_label(f.control<quorbel::ProgressLabel>("lblProgress"))
        , m_bar(f.control<quorbel::PreciseProgressBar>("prgProgress")) {
        m_window->set_report_hook([this](const quorbel::ProgressSnapshot& report) { taken(report); });
    }

    void at(const QString& label, std::function<void()> action) { m_actions.insert(label, std::move(action)); }

    // Written on the writer's thread, read once the export has ended.
    QList<Report> reports;

private:
    void taken(const quorbel::ProgressSnapshot& report) {
        QMetaObject::invokeMethod(
            m_window,
            [&] {
                reports.append({report.label, report.value, m_label->text(), m_bar->value()});
                if (auto action = m_actions.take(report.label))
                    action();
            },
            Qt::BlockingQueuedConnection);
    }

    quorbel::Form1* m_window;
    quorbel::ProgressLabel* m_label;
    quorbel::PreciseProgressBar* m_bar;
    QHash<QString, std::function<void()>> m_actions;
};

// The export's system calls, where a write of the output can be made to block until a signal interrupts it (it
// then fails with EINTR, as the system call does).
class BlockingIo final : public quorbel::FileIo {
public:
    // From the next write of the output on, every write blocks until the stop interrupts it.
    void arm() { m_armed = true; }
    std::atomic<bool> blocked{false};

    ssize_t write(int fd, const void* buffer, std::size_t length) override {
        return wait() ? FileIo::write(fd, buffer, length) : -1;
    }
    ssize_t splice_from_pipe(int pipe_fd, int out_fd, std::size_t length) override {
        return wait() ? FileIo::splice_from_pipe(pipe_fd, out_fd, length) : -1;
    }

private:
    bool wait() {
        if (!m_armed)
            return true;
        blocked = true;
        char byte = 0;
        const ssize_t got = ::read(m_never_written.ends[0], &byte, 1); // EINTR when the stop interrupts it
        blocked = false;
        return got == 1;
    }
    std::atomic<bool> m_armed{false};
    Pipe m_never_written;
};

// The system calls of a job, where from arm() on every read, write and move of bytes waits until release(),
// whatever signal comes meanwhile: a call into a disk that does not answer, which the system holds in the kernel.
class StuckIo final : public quorbel::FileIo {
public:
    void arm() { m_armed = true; }
    void release() {
        m_released = true;
        m_released.notify_all();
    }
    std::atomic<bool> stuck{false}; // a call waits for the release

    ssize_t read(int fd, void* buffer, std::size_t length) override {
        hold();
        return FileIo::read(fd, buffer, length);
    }
    ssize_t write(int fd, const void* buffer, std::size_t length) override {
        hold();
        return FileIo::write(fd, buffer, length);
    }
    ssize_t splice_to_pipe(int in_fd, int pipe_fd, std::size_t length) override {
        hold();
        return FileIo::splice_to_pipe(in_fd, pipe_fd, length);
    }
    ssize_t splice_from_pipe(int pipe_fd, int out_fd, std::size_t length) override {
        hold();
        return FileIo::splice_from_pipe(pipe_fd, out_fd, length);
    }

private:
    void hold() {
        if (!m_armed || m_released)
            return;
        stuck = true;
        m_released.wait(false);
        stuck = false;
    }
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_released{false};
};

// Forwards every dialog to the fake and runs an action when the completion message is shown, so a test can
// look at the window behind it.
class DialogsWatch final : public quorbel::Dialogs {
public:
    explicit DialogsWatch(FakeDialogs& fake)
        : m_fake(fake) {}
    std::function<void()> at_inform;

    QByteArrayList open_files(QWidget* p, const QString& start) override { return m_fake.open_files(p, start); }
    QByteArray save_file(QWidget* p, const QString& folder, const QString& name) override {
        return m_fake.save_file(p, folder, name);
    }
    QByteArray open_file(QWidget* p, const QString& start, const QString& title) override {
        return m_fake.open_file(p, start, title);
    }
    QByteArray save_list(QWidget* p, const QString& folder, const QString& name) override {
        return m_fake.save_list(p, folder, name);
    }
    void warn(QWidget* p, const QString& text) override { m_fake.warn(p, text); }
    void inform(QWidget* p, const QString& text) override {
        if (at_inform)
            at_inform();
        m_fake.inform(p, text);
    }
    bool ask_yes_no(QWidget* p, const QString& text) override { return m_fake.ask_yes_no(p, text); }
    void report_failure(QWidget* p, const QString& text) override { m_fake.report_failure(p, text); }

private:
    FakeDialogs& m_fake;
};

inline QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes;
}

// A report's text and exact value, as the writer's reports give them.
struct Reported {
    QString label;
    float bar;
};

inline void compare_reports(const QList<Report>& actual, const QList<Reported>& expected) {
    QStringList a;
    QStringList e;
    for (const Report& r : actual)
        a.append(r.label + QLatin1Char(' ') + QString::number(r.bar, 'f', 2));
    for (const Reported& r : expected)
        e.append(r.label + QLatin1Char(' ') + QString::number(r.bar, 'f', 2));
    QCOMPARE(a, e);
}

// Starts the export through the save dialog; returns at once, while the writer runs.
inline void start_export(WindowFixture& f, const QString& path) {
    f.dialogs.save_answers.append(QFile::encodeName(path));
    f.button("cmdExport")->click();
}

inline const QList<bool> all_disabled{false, false, false, false, false, false};

// The signals as the program starts: SIGPIPE ignored, as it does before anything else, and, whatever started
// the tests, the signals that ask to end at their default action.
inline void set_signals_as_the_program_starts() {
    std::signal(SIGPIPE, SIG_IGN);
    for (const int s : quorbel::SignalBridge::handled)
        std::signal(s, SIG_DFL);
}
