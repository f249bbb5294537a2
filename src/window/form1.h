// SPDX-License-Identifier: MIT
#pragma once

#include "entrylist/entry_list.h"
#include "window/export_progress.h"
#include "window/layout_pass.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quorbel {

class Dialogs;
class FileList;
class PreciseProgressBar;
class ProgressLabel;

// The program's one window: the list of files, the six command buttons, the total, the size display switch
// and the export's progress display. It owns the entry list and mirrors it; every dialog and message box it
// shows goes through the Dialogs it was given.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    [[nodiscard]] const EntryList& entry_list() const { return m_list; }
    [[nodiscard]] bool exporting() const { return m_exporting; }
    // The folder of the last confirmed open dialog followed by the all-files pattern; empty at start.
    [[nodiscard]] const QString& start_pattern() const { return m_start_pattern; }
    // The path confirmed in the last save dialog; empty at start.
    [[nodiscard]] const QString& last_export_path() const { return m_last_export_path; }
    // The clock that paces the progress display's drawing during an export (the steady clock unless a test
    // sets its own).
    void set_progress_clock(ProgressClock clock) { m_progress_clock = std::move(clock); }

    // The system or the terminal asks the program to end: closes the window as its title bar's close button
    // does, without the exit question. An open dialog or message box is dismissed first, and a running
    // export stops at its next report and leaves the previous output as it was.
    void close_for_termination();

signals:
    // The progress display took an export report (it draws at most every ExportProgress::draw_interval);
    // pending events are handled right after.
    void progressShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void create_controls();
    void set_tab_order();
    void connect_controls();
    void load();
    // Outer size two thirds of the screen (at least the minimum), centred, for the given window frame.
    void fit_to_screen(const QMargins& frame);
    void run_layout_pass();

    // list_update, mirrored into the list, the total and (outside an export) the buttons.
    void refresh();
    void show_rows(const ListView& view);
    // Scrolls the current entry into view; only after an edit that moved or added it.
    void reveal_current();
    void take_selection_from_view();

    void add_command();
    void drop_files(const QByteArrayList& paths);
    void delete_command();
    void up_command();
    void down_command();
    void export_command();
    // The save dialog, shown again with the warning why as long as the export would refuse the chosen path.
    // Returns the accepted path, which becomes the last export path; empty when the user cancelled.
    [[nodiscard]] QByteArray ask_export_path();
    void write_export(const QByteArray& path);
    void exit_command();

    // Shows the capacity warning and returns true when k more files would not fit.
    bool refuse_over_capacity(qsizetype k);
    // add_file for each path in order, then the refresh, the changed flag and the warning about files that
    // are too large to be packed.
    void add_batch(const QByteArrayList& paths);
    [[nodiscard]] QString start_folder() const;

    Dialogs& m_dialogs;
    EntryList m_list;
    QString m_start_pattern;
    QString m_last_export_path;
    bool m_exporting = false;
    bool m_close_requested = false;
    bool m_showing_rows = false;
    Placement m_placement;
    ProgressClock m_progress_clock = std::chrono::steady_clock::now;

    ProgressLabel* m_lblProgress = nullptr;
    PreciseProgressBar* m_prgProgress = nullptr;
    QCheckBox* m_chkSI = nullptr;
    FileList* m_lstFiles = nullptr;
    QWidget* m_fmeLeft = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QWidget* m_fmeCenter = nullptr;
    QPushButton* m_cmdUp = nullptr;
    QPushButton* m_cmdDown = nullptr;
    QWidget* m_fmeRight = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_lblTotal = nullptr;
    QPushButton* m_cmdExport = nullptr;
    QPushButton* m_cmdExit = nullptr;
};

} // namespace quorbel
