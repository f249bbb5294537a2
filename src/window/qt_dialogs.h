// SPDX-License-Identifier: MIT
#pragma once

#include "window/dialogs.h"
#include "window/keys_up.h"

class QFileDialog;

namespace quorbel {

// The dialogs of the real program: the platform's file dialogs (Qt's own where it has none) and
// QMessageBox, titled with the application title. A message box opens once the keys are up (KeysUp), and
// ends as cancelled without opening where its window was hidden meanwhile. A file dialog opens at once: it
// takes longer to build than a screen reader takes for a key's release, and held back it would leave the
// focus on the list, where the disabled buttons put it, long enough to be read there first.
class QtDialogs : public Dialogs {
public:
    QByteArrayList open_files(QWidget* parent, const QString& start_folder) override;
    QByteArray save_file(QWidget* parent, const QString& folder, const QString& file_name) override;
    QByteArray open_file(QWidget* parent, const QString& start_folder, const QString& title) override;
    QByteArray save_list(QWidget* parent, const QString& folder, const QString& file_name) override;
    void warn(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& text) override;
    void report_failure(QWidget* parent, const QString& text) override;

protected:
    // Shows a set-up file dialog modally and returns how it ended (QDialog::Accepted or Rejected).
    virtual int run(QFileDialog& dialog);
    // Asks, over Qt's own save dialog, whether an existing file may be replaced; true for Yes.
    virtual bool confirm_replace(QWidget* dialog, const QString& name);

private:
    KeysUp m_keys;
    // A save dialog with the title that says what it saves.
    QByteArray save_titled(QWidget* parent, const QString& title, const QString& folder, const QString& file_name);
};

} // namespace quorbel
