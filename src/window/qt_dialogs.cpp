// SPDX-License-Identifier: MIT
#include "window/qt_dialogs.h"

#include "datafile/output_path_check.h"
#include "window/app_title.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <functional>
#include <utility>

namespace quorbel {

namespace {

QString all_files_filter() {
    return QStringLiteral("All files (*)");
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, application_title(), text, QMessageBox::Ok, parent);
    box.exec();
}

// Qt's own dialog, never the desktop's: only it can stay open on a refused path, and it keeps no state of
// its own beyond the settings that the program points at a folder of its own run.
void use_own_dialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
}

// A save dialog that does not close on a path the export would refuse.
class SaveDialog final : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& folder, std::function<void(QWidget*, const QString&)> refuse)
        : QFileDialog(parent, QString(), folder, all_files_filter())
        , m_refuse(std::move(refuse)) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        // A folder is opened by the dialog itself; anything else is checked before the replace question.
        if (chosen.size() == 1 && !QFileInfo(chosen.first()).isDir()) {
            if (const auto why = output_path_refusal(QFile::encodeName(chosen.first()).toStdString())) {
                m_refuse(this, QFile::decodeName(QByteArray::fromStdString(*why)));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    std::function<void(QWidget*, const QString&)> m_refuse;
};

} // namespace

int QtDialogs::run(QFileDialog& dialog) {
    return dialog.exec();
}

void QtDialogs::refuse(QWidget* dialog, const QString& reason) {
    show_message(dialog, QMessageBox::Warning, reason);
}

QStringList QtDialogs::open_files(QWidget* parent, const QString& start_folder) {
    QFileDialog dialog(parent, QString(), start_folder, all_files_filter());
    use_own_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (run(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::save_file(QWidget* parent, const QString& folder, const QString& file_name) {
    SaveDialog dialog(parent, folder, [this](QWidget* shown, const QString& reason) { refuse(shown, reason); });
    use_own_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The path is used exactly as confirmed: no suffix is added.
    dialog.setDefaultSuffix(QString());
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The name alone, in the folder given: the dialog never has to split a path itself.
    if (!file_name.isEmpty())
        dialog.selectFile(file_name);
    if (run(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void QtDialogs::warn(QWidget* parent, const QString& text) {
    show_message(parent, QMessageBox::Warning, text);
}

void QtDialogs::inform(QWidget* parent, const QString& text) {
    show_message(parent, QMessageBox::Information, text);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, application_title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::report_failure(QWidget* parent, const QString& text) {
    show_message(parent, QMessageBox::Warning, text);
}

} // namespace quorbel
