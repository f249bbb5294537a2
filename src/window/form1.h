// SPDX-License-Identifier: MIT
#pragma once

#include "datafile/data_file_writer.h"
#include "datafile/posix_io.h"
#include "entrylist/entry_list.h"
#include "window/background_run.h"
#include "window/data_file_check.h"
#include "window/export_progress.h"
#include "window/focus_return.h"
#include "window/job_state.h"
#include "window/layout_pass.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace quorbel {

class Dialogs;
class FileIo;
class FileList;
class PreciseProgressBar;
class ProgressLabel;

// The names of an opened list file, by what is at each.
struct ListedNames {
    std::string list_path;
    std::vector<std::string> present;
    std::vector<std::string> missing;
    std::vector<std::pair<std::string, PathKind>> not_files; // something else is there, or cannot be seen
};

// The program's one window: the list of files, the six command buttons, the total, the size display switch
// and the export's progress display. It owns the entry list and mirrors it; every dialog and message box it
// shows goes through the Dialogs it was given.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    [[nodiscard]] const EntryList& entry_list() const { return m_list; }
    // Whether a job (an export, a save or an opening of the list, a check) is in hand, from its dialog to its end.
    [[nodiscard]] bool exporting() const { return !m_jobs.idle(); }
    // The folder of the last confirmed open dialog followed by the all-files pattern; empty at start.
    [[nodiscard]] const QString& start_pattern() const { return m_start_pattern; }
    // The path confirmed in the last save dialog; empty at start.
    [[nodiscard]] const QString& last_export_path() const { return m_last_export_path; }
    // The list file last saved or opened; empty at start.
    [[nodiscard]] const QString& last_list_path() const { return m_last_list_path; }
    // Whether a close or a signal asked the running export to stop.
    [[nodiscard]] bool export_stop_requested() const { return m_export_run->stop_requested(); }

    // Seams for tests: the system calls the export makes, a hook on the writer's thread at each report,
    // how often the progress display draws, and a drawing now.
    void set_file_io(FileIo& io) { m_file_io = &io; }
    void set_report_hook(std::function<void(const ProgressSnapshot&)> hook) {
        m_export_run->set_report_hook(std::move(hook));
    }
    void set_draw_interval(std::chrono::milliseconds interval) { m_progress->set_draw_interval(interval); }
    void draw_progress() { m_progress->draw_latest(); }

    // The system or the terminal asks the program to end (SIGTERM, SIGINT, SIGHUP): closes the window as its
    // title bar's close button does, without the exit question. An open dialog or message box is dismissed
    // first. During a job the window is hidden at once and the job stops, leaving the previous output as it
    // was; the window closes when the job has ended. A further signal while it waits asks for the program's
    // end at once (terminationRepeated).
    void close_for_termination(int signal_number);

signals:
    // The Export command has ended (written, failed, stopped or cancelled in its dialog) and cleaned up.
    void exportEnded();
    // The window has closed, and no job of it runs any more: the program may end.
    void closed();
    // A signal to end came while the window waited for a stopped job to end (a disk that does not answer holds
    // its thread): the program is to end now, by that signal.
    void terminationRepeated(int signal_number);
    // Saving the list, opening a list or checking a data file has ended (or was cancelled in its dialog), and
    // its answer was given.
    void listWorkEnded();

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
    // A save dialog (folder, file name) -> the confirmed path, or empty when cancelled.
    using SaveDialog = std::function<QByteArray(const QString& folder, const QString& file_name)>;
    // The dialog, offering offered_path and shown again with the warning why as long as the writer would refuse
    // the chosen path. Returns the accepted path; empty when the user cancelled or the window is closing.
    [[nodiscard]] QByteArray ask_save_path(const QString& offered_path, const SaveDialog& ask);
    // Starts the writer on its thread; export_written follows with its result when it has returned.
    void write_export(const QByteArray& path);
    // The sectors of each entry, in list order, from the sizes the list holds: an export's or a check's
    // progress counts each file by them.
    [[nodiscard]] std::vector<std::uint64_t> entry_sectors() const;
    void export_written(WriteResult result);
    void exit_command();

    // The context menu of the list: save the list, open a list, check a data file against the list.
    void create_list_menu();
    void show_list_menu(const QPoint& at);
    // Which of the menu's commands the list and the job state allow now.
    void update_list_menu();
    void save_list_command();
    void list_saved(std::expected<void, FileError> saved);
    void open_list_command();
    void list_opened(std::expected<ListedNames, FileError> opened);
    void check_command();
    void check_done(CheckResult result);

    // A job's start: true, with the job asking and the list held, when the job state lets a command start now.
    [[nodiscard]] bool begin_job(Job job);
    // From a job's dialog to its end: the six buttons and the menu's commands disabled, drops refused, and the
    // entry list held still.
    void hold_list();
    // Runs work on the worker; done gets what it returned, on the window's thread, once it has returned, and
    // ends the job. A job whose window is closing ends without done: nothing more is added or said.
    template <typename Work, typename Result> void run_on_worker(Work work, void (Form1::*done)(Result)) {
        m_jobs.run();
        m_export_run->start(std::move(work), [this, done](Result result) {
            if (m_jobs.closing())
                end_job();
            else
                (this->*done)(std::move(result));
        });
    }
    // The end of a job, however it ended: hides the progress display, makes the buttons, the list and the menu
    // available again, emits the job's ended signal, and closes the window if a close was asked for meanwhile.
    void end_job();
    // What the job state answers to a close or a first signal during a job: the window is hidden at once, the
    // job stops, and the window closes once it has ended.
    void hide_and_stop();
    // Every open dialog and message box ends as if cancelled.
    static void dismiss_dialogs();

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
    QString m_last_list_path;
    QString m_last_checked_path;
    JobState m_jobs;
    bool m_showing_rows = false;
    Placement m_placement;
    FileIo* m_file_io;
    FocusReturn m_focus_return;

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
    QMenu* m_mnuList = nullptr;
    QAction* m_mnuSaveList = nullptr;
    QAction* m_mnuOpenList = nullptr;
    QAction* m_mnuCheck = nullptr;

    // Destroyed first, before anything the writer's thread may touch.
    std::unique_ptr<BackgroundRun> m_export_run;
    std::unique_ptr<ExportProgress> m_progress;
};

} // namespace quorbel
