// SPDX-License-Identifier: MIT
// Check a data file…: the data file compared with the list on the worker, as an export runs; and what a save of
// the list shares with it.

#include "window/dialog_folders.h"
#include "window/dialogs.h"
#include "window/file_list.h"
#include "window/form1.h"
#include "window/native_path.h"

#include <QAction>
#include <QFile>

namespace quorbel {

void Form1::check_command() {
    // The shortcut may come during an export, which does not refresh the menu.
    if (m_exporting || !m_mnuCheck->isEnabled())
        return;
    // The first check looks where the last export went: that is the data file most likely checked.
    const QString last = m_last_checked_path.isEmpty() ? m_last_export_path : m_last_checked_path;
    const QByteArray path = m_dialogs.open_file(this, existing_folder(folder_of(last)));
    if (path.isEmpty())
        return;
    m_last_checked_path = QFile::decodeName(path);

    begin_list_work();
    m_check_result.reset();
    m_progress->start();
    run_on_worker(&Form1::check_done,
                  [this, data_file = path.toStdString(), inputs = m_list.paths()](ProgressSink& sink) {
                      m_check_result = check_data_file(data_file, inputs, sink);
                  });
}

void Form1::check_done() {
    m_progress->draw_latest();
    const CheckResult result = std::move(*m_check_result);
    m_check_result.reset();
    // Stopped because the window is closing: the user asked for it, so nothing more is said.
    if (!m_close_requested) {
        if (!result)
            m_dialogs.report_failure(this, QString::fromStdString(result.error().message));
        else if (result->matches)
            m_dialogs.inform(this, QString::fromStdString(result->text));
        else
            m_dialogs.warn(this, QString::fromStdString(result->text));
    }
    end_work(&Form1::listWorkEnded);
}

void Form1::begin_list_work() {
    hold_list();
    m_checking = true;
    update_list_menu();
}

} // namespace quorbel
