// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

class QWidget;

namespace quorbel {

// Every modal dialog and message box the window shows goes through this one seam, so that tests can answer
// them and read exactly what the user would have been told.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The two file dialogs are the desktop's own where it has one (Qt's own otherwise), and they give paths as
    // their exact bytes, so that a name that is not UTF-8 reaches the core unchanged: the bytes a dialog passes
    // on where it keeps them, else the one name in its folder that reads as the dialog's text. Where several
    // names read alike, the path is the text's own bytes, which name none of them.

    // A file-open dialog choosing one or more existing files, starting in start_folder (always a folder that
    // exists). Returns the full paths in the dialog's order; empty when the user cancelled.
    virtual QByteArrayList open_files(QWidget* parent, const QString& start_folder) = 0;

    // A file-save dialog starting in folder (always a folder that exists) with file_name filled in (empty:
    // none). The dialog shown asks, once, before an existing file is replaced; it checks nothing else, since a
    // desktop's dialog cannot be kept open: the caller checks the path and opens the dialog again. Returns the
    // confirmed path; empty when the user cancelled.
    virtual QByteArray save_file(QWidget* parent, const QString& folder, const QString& file_name) = 0;

    // A file-open dialog choosing one existing file (a list file, a data file to check), starting in
    // start_folder (always a folder that exists), with the title that says what the file is chosen for.
    // Returns its full path; empty when the user cancelled.
    virtual QByteArray open_file(QWidget* parent, const QString& start_folder, const QString& title) = 0;

    // The save dialog of a list file: as save_file, for the list of the window.
    virtual QByteArray save_list(QWidget* parent, const QString& folder, const QString& file_name) = 0;

    // A message box with the warning icon and one OK button.
    virtual void warn(QWidget* parent, const QString& text) = 0;

    // A message box with the information icon and one OK button.
    virtual void inform(QWidget* parent, const QString& text) = 0;

    // A message box with the question icon and the buttons Yes and No, Yes being the default.
    // True when the user answered Yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& text) = 0;

    // A message box with the warning icon telling why an operation failed (the message names the file and
    // the reason).
    virtual void report_failure(QWidget* parent, const QString& text) = 0;
};

} // namespace quorbel
