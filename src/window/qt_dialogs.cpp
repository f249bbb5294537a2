#include "window/qt_dialogs.h"

#include "window/app_title.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quorbel {

namespace {

QString all_files_filter() {
    return QStringLiteral("All files (*)");
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, application_title(), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

QStringList QtDialogs::open_files(QWidget* parent, const QString& start_folder) {
    QFileDialog dialog(parent, QString(), start_folder, all_files_filter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::save_file(QWidget* parent, const QString& initial_file) {
    QFileDialog dialog(parent, QString(), QString(), all_files_filter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The path is used exactly as confirmed: no suffix is added.
    dialog.setDefaultSuffix(QString());
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!initial_file.isEmpty())
        dialog.selectFile(initial_file);
    if (dialog.exec() != QDialog::Accepted)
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
