// SPDX-License-Identifier: MIT
// Check a data file…: the data file compared with the list on the worker, as an export runs.

#include "window/dialog_folders.h"
#include "window/dialogs.h"
#include "window/file_list.h"
#include "window/form1.h"
#include "window/native_path.h"

#include <QAction>
#include <QFile>

namespace quorbel {

void Form1::check_command() {
    if (!begin_job(Job::check))
        return;
    // The first check looks where the last export went: that is the data file most likely checked.
    const QString last = m_last_checked_path.isEmpty() ? m_last_export_path : m_last_checked_path;
    const QByteArray path =
        m_dialogs.open_file(this, existing_folder(folder_of(last)), QStringLiteral("Check a data file"));
    if (path.isEmpty() || m_jobs.closing()) {
        end_job();
        return;
    }
    m_last_checked_path = QFile::decodeName(path);
    m_progress->start(entry_sectors());
    run_on_worker([data_file = path.toStdString(),
                   inputs = m_list.paths()](ProgressSink& sink) { return check_data_file(data_file, inputs, sink); },
                  &Form1::check_done);
}

void Form1::check_done(CheckResult result) {
    m_progress->draw_latest();
    if (!result)
        m_dialogs.report_failure(this, QString::fromStdString(result.error().message));
    else if (result->matches)
        m_dialogs.inform(this, QString::fromStdString(result->text));
    else
        m_dialogs.warn(this, QString::fromStdString(result->text));
    end_job();
}

} // namespace quorbel
