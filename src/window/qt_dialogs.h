// SPDX-License-Identifier: MIT
#pragma once

#include "window/dialogs.h"

class QFileDialog;

namespace quorbel {

// The dialogs of the real program: Qt's own file dialogs and QMessageBox, titled with the application title.
class QtDialogs : public Dialogs {
public:
    QStringList open_files(QWidget* parent, const QString& start_folder) override;
    QString save_file(QWidget* parent, const QString& folder, const QString& file_name) override;
    QString open_file(QWidget* parent, const QString& start_folder) override;
    QString save_list(QWidget* parent, const QString& folder, const QString& file_name) override;
    void warn(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& text) override;
    void report_failure(QWidget* parent, const QString& text) override;

protected:
    // Shows a set-up file dialog modally and returns how it ended (QDialog::Accepted or Rejected).
    virtual int run(QFileDialog& dialog);
    // Tells the user, over the save dialog, why the path cannot be chosen; the dialog stays open.
    virtual void refuse(QWidget* dialog, const QString& reason);
    // Asks, over the save dialog, whether an existing file may be replaced; true for Yes.
    virtual bool confirm_replace(QWidget* dialog, const QString& name);
};

} // namespace quorbel
