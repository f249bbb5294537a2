// SPDX-License-Identifier: MIT
// Opens the program's file dialog on a folder of a card that reads slowly: an ext4 file system on a loop device
// whose reads the kernel throttles (the blkio controller's throttle.read_bps_device on the root group), holding
// files whose names say nothing of their type. While the dialog lists the folder it prints how late the window's
// thread got to a 5 ms timer, how many bytes the device read, and, for Qt's own dialog, how many entries it listed
// with a type. With --qt-types the dialog gets Qt's default provider of types, which reads the files, to show what
// the program avoids. Which dialog opens is the platform's choice: QT_QPA_PLATFORMTHEME=gtk3 gives the desktop's
// GTK dialog. It needs root; where the throttle cannot be set up it says why and skips. It prints figures; it
// never judges them.

#include "loop_disk.h"
#include "window/qt_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::write_text;

constexpr const char* throttle_file = "/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device";

// An ext4 file system on a loop device over a file in /dev/shm holding `files` files of 64 KiB, mounted again so
// that nothing of them is cached, its reads throttled to bytes_per_second. Everything is undone when it goes.
class SlowFolder {
public:
    SlowFolder() = default;
    ~SlowFolder() { tear_down(); }
    SlowFolder(const SlowFolder&) = delete;
    SlowFolder& operator=(const SlowFolder&) = delete;

    // Empty when it is set up, else why not.
    std::string set_up(int files, std::uint64_t bytes_per_second) {
        if (::geteuid() != 0)
            return "setting up a loop device and its throttle needs root";
        if (::access(throttle_file, W_OK) != 0)
            return std::string(throttle_file) + " cannot be written";
        if (std::string why = m_disk.set_up(64 << 20); !why.empty())
            return why;
        std::mt19937 bytes{7};
        for (int k = 1; k <= files; ++k) {
            std::ofstream file(m_disk.folder() + "/file" + std::to_string(k), std::ios::binary);
            for (int at = 0; at < 64 * 1024; ++at)
                file.put(static_cast<char>(bytes()));
        }
        // Mounted again: the files' content is then on the device only.
        if (std::string why = m_disk.mount_again(); !why.empty())
            return why;
        if (!write_text(throttle_file, m_disk.numbers() + " " + std::to_string(bytes_per_second)))
            return "the kernel refused the throttle rule";
        m_throttled = true;
        return {};
    }

    const std::string& folder() const { return m_disk.folder(); }
    // Bytes the device has read since it was made.
    std::uint64_t read_bytes() const { return m_disk.bytes_read(); }

private:
    // The throttle goes before the disk does.
    void tear_down() {
        if (m_throttled)
            write_text(throttle_file, m_disk.numbers() + " 0");
    }

    bench::LoopDisk m_disk{"bench_slow_folder"};
    bool m_throttled = false;
};

// The program's dialogs, with the file dialog kept open for a while and timed instead of waiting for a user.
class TimedDialogs final : public quorbel::QtDialogs {
public:
    TimedDialogs(int milliseconds, bool qt_types)
        : m_milliseconds(milliseconds)
        , m_qt_types(qt_types) {}

    qint64 most_late_ms = 0; // beyond the timer's own interval
    int late_ticks = 0;      // ticks more than 50 ms late
    int typed_entries = -1;  // files that Qt's own dialog lists with a type; -1 for the desktop's dialog

protected:
    int run(QFileDialog& dialog) override {
        static QFileIconProvider qt_default;
        if (m_qt_types)
            dialog.setIconProvider(&qt_default);
        constexpr int interval = 5;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(interval);
        QElapsedTimer since;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 late = since.restart() - interval;
            most_late_ms = std::max(most_late_ms, late);
            late_ticks += late > 50 ? 1 : 0;
        });
        QEventLoop loop;
        QTimer::singleShot(m_milliseconds, &loop, &QEventLoop::quit);
        dialog.show();
        since.start();
        tick.start();
        loop.exec();
        tick.stop();
        if (auto* model = dialog.findChild<QFileSystemModel*>()) {
            const QModelIndex folder = model->index(dialog.directory().absolutePath());
            typed_entries = 0;
            for (int row = 0; row < model->rowCount(folder); ++row) {
                const QModelIndex entry = model->index(row, 0, folder);
                typed_entries += !model->isDir(entry) && !model->type(entry).isEmpty() ? 1 : 0;
            }
        }
        dialog.reject();
        return QDialog::Rejected;
    }

private:
    int m_milliseconds;
    bool m_qt_types;
};

} // namespace

int main(int argc, char** argv) {
    bool qt_types = false;
    int files = 50;
    std::uint64_t rate = 64 * 1024;
    int seconds = 10;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--qt-types") {
            qt_types = true;
        } else if (argument.starts_with("--rate=")) {
            rate = std::stoull(argument.substr(7));
        } else if (argument.starts_with("--files=")) {
            files = std::stoi(argument.substr(8));
        } else if (argument.starts_with("--seconds=")) {
            seconds = std::stoi(argument.substr(10));
        } else {
            std::fprintf(stderr, "usage: %s [--qt-types] [--rate=BYTES_PER_SECOND] [--files=N] [--seconds=S]\n",
                         argv[0]);
            return 2;
        }
    }
    if (qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SlowFolder folder;
    if (const std::string why = folder.set_up(files, rate); !why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    QApplication app(argc, argv);
    TimedDialogs dialogs(seconds * 1000, qt_types);
    const std::uint64_t read_before = folder.read_bytes();
    dialogs.open_files(nullptr, QString::fromStdString(folder.folder()));
    const std::uint64_t read = folder.read_bytes() - read_before;
    std::printf("%s, %s types, %d files of 64 KiB on a card reading %llu B/s, %d s open:\n",
                dialogs.typed_entries < 0 ? "the desktop's dialog" : "Qt's own dialog",
                qt_types ? "Qt's default" : "the program's", files, static_cast<unsigned long long>(rate), seconds);
    std::printf("  window's thread at most %lld ms late (%d ticks more than 50 ms late)\n",
                static_cast<long long>(dialogs.most_late_ms), dialogs.late_ticks);
    std::printf("  the device read %llu bytes\n", static_cast<unsigned long long>(read));
    if (dialogs.typed_entries >= 0)
        std::printf("  files listed with a type: %d of %d\n", dialogs.typed_entries, files);
    return 0;
}
