// SPDX-License-Identifier: MIT
// The commands behind the buttons and the drop onto the list.

#include "datafile/data_file_writer.h"
#include "datafile/file_io.h"
#include "datafile/format.h"
#include "window/dialog_folders.h"
#include "window/dialogs.h"
#include "window/export_path.h"
#include "window/export_progress.h"
#include "window/file_list.h"
#include "window/form1.h"
#include "window/not_added_message.h"
#include "window/precise_progress_bar.h"
#include "window/progress_label.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace quorbel {

namespace {

QString capacity_warning(qsizetype k) {
    return QStringLiteral("Adding ") + QString::number(k) + QStringLiteral(" files would cause list to exceed ") +
           QString::number(EntryList::capacity) + QStringLiteral(" entries.");
}

} // namespace

QString Form1::start_folder() const {
    QString folder = m_start_pattern;
    folder.chop(1); // the all-files pattern
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return existing_folder(folder);
}

bool Form1::refuse_over_capacity(qsizetype k) {
    if (m_list.has_room_for(static_cast<std::size_t>(k)))
        return false;
    m_dialogs.warn(this, capacity_warning(k));
    return true;
}

void Form1::add_batch(const QByteArrayList& paths) {
    std::vector<std::string> too_large;
    for (const QByteArray& path : paths) {
        if (m_list.add_file(path.toStdString()) == AddResult::too_large)
            too_large.push_back(path.toStdString());
    }
    refresh();
    reveal_current();
    m_list.set_changed(true);
    if (!too_large.empty())
        m_dialogs.warn(this, too_large_warning(*this, too_large));
}

void Form1::add_command() {
    const QByteArrayList chosen = m_dialogs.open_files(this, start_folder());
    if (chosen.isEmpty())
        return;
    // Set before the capacity test: a refused batch still moves the next dialog to its folder.
    const QString folder = folder_of(QFile::decodeName(chosen.first()));
    m_start_pattern = folder + (folder.endsWith(QLatin1Char('/')) ? QStringLiteral("*") : QStringLiteral("/*"));
    // The button is unavailable at 64 entries, so a single file always fits; testing every batch keeps the
    // limit even if something else filled the list while the dialog was open.
    if (refuse_over_capacity(chosen.size()))
        return;
    add_batch(chosen);
}

void Form1::drop_files(const QByteArrayList& paths) {
    // The list refuses drops during a job; this guards the entry list all the same.
    if (m_jobs.answer(JobState::Request::drop) != JobState::Answer::go || paths.isEmpty())
        return;
    if (refuse_over_capacity(paths.size()))
        return;
    add_batch(paths);
}

void Form1::delete_command() {
    m_list.cmd_delete();
    refresh();
    reveal_current();
}

void Form1::up_command() {
    if (!m_list.cmd_up())
        return;
    refresh();
    reveal_current();
}

void Form1::down_command() {
    if (!m_list.cmd_down())
        return;
    refresh();
    reveal_current();
}

void Form1::hold_list() {
    m_focus_return.note();
    for (QPushButton* b : {m_cmdAdd, m_cmdDelete, m_cmdUp, m_cmdDown, m_cmdExport, m_cmdExit})
        b->setEnabled(false);
    m_lstFiles->set_refusing_drops(true);
    update_list_menu();
}

bool Form1::begin_job(Job job) {
    if (m_jobs.answer(JobState::Request::command) != JobState::Answer::go)
        return false;
    m_jobs.ask(job);
    hold_list();
    return true;
}

void Form1::export_command() {
    if (!begin_job(Job::export_file))
        return;
    if (const QByteArray path = ask_export_path(); !path.isEmpty()) {
        write_export(path);
        return; // export_written ends the job
    }
    end_job();
}

QByteArray Form1::ask_export_path() {
    const QByteArray path = ask_save_path(m_last_export_path, [this](const QString& folder, const QString& name) {
        return m_dialogs.save_file(this, folder, name);
    });
    if (!path.isEmpty())
        m_last_export_path = QFile::decodeName(path);
    return path;
}

QByteArray Form1::ask_save_path(const QString& offered_path, const SaveDialog& ask) {
    QString offered = offered_path;
    for (;;) {
        const QByteArray path = ask(existing_folder(folder_of(offered)), file_name_of(offered));
        // The window was asked to close while the dialog showed: nobody is there to go on.
        if (path.isEmpty() || m_jobs.closing())
            return {};
        const QString refusal = export_path_refusal(path, m_list.paths());
        if (refusal.isEmpty())
            return path;
        // A desktop's dialog cannot be kept open: the same folder and name again, once the user knows why.
        m_dialogs.warn(this, refusal);
        // The window was asked to close while the warning showed: nobody is there to answer again.
        if (m_jobs.closing())
            return {};
        offered = QFile::decodeName(path);
    }
}

std::vector<std::uint64_t> Form1::entry_sectors() const {
    std::vector<std::uint64_t> sectors;
    for (int pos = 1; pos <= m_list.count(); ++pos)
        sectors.push_back(sector_count(static_cast<std::uint32_t>(m_list.size(pos))));
    return sectors;
}

void Form1::write_export(const QByteArray& path) {
    m_progress->start(entry_sectors());
    run_on_worker([output = path.toStdString(), inputs = m_list.paths(), io = m_file_io](
                      ProgressSink& sink) { return write_data_file(output, inputs, sink, CopyMethod::fastest, *io); },
                  &Form1::export_written);
}

void Form1::export_written(WriteResult result) {
    m_progress->draw_latest();
    if (result) {
        m_list.set_changed(false);
        m_dialogs.inform(this, QStringLiteral("Export complete, ") + QString::number(*result) +
                                   QStringLiteral(" sectors written."));
    } else {
        m_dialogs.report_failure(this, QString::fromStdString(result.error().message));
    }
    end_job();
}

void Form1::end_job() {
    const bool close_now = m_jobs.closing();
    const Job job = m_jobs.job();
    m_jobs.end();
    m_progress->stop();
    m_lstFiles->set_refusing_drops(false);
    refresh();
    m_focus_return.give_back();
    if (job == Job::export_file)
        emit exportEnded();
    else
        emit listWorkEnded();
    if (close_now)
        close();
}

void Form1::exit_command() {
    if (m_list.changed() &&
        !m_dialogs.ask_yes_no(this, QStringLiteral("Changes were made since last export! Really exit?")))
        return;
    close();
}

} // namespace quorbel
