// SPDX-License-Identifier: MIT
#include "window/qt_dialogs.h"

#include "datafile/output_path_check.h"
#include "window/app_title.h"
#include "window/native_path.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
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

bool names_an_entry(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// A name the dialog shows with replacement characters, because its bytes are not UTF-8.
bool shown_with_replacements(const QString& path) {
    return path.contains(QChar::ReplacementCharacter);
}

// A save dialog that does not close on a path the export would refuse.
class SaveDialog final : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& folder, std::function<void(QWidget*, const QString&)> refuse,
               std::function<bool(QWidget*, const QString&)> confirm_replace)
        : QFileDialog(parent, QString(), folder, all_files_filter())
        , m_refuse(std::move(refuse))
        , m_confirm_replace(std::move(confirm_replace)) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        // A folder is opened by the dialog itself; anything else is checked before the replace question.
        if (chosen.size() != 1 || QFileInfo(chosen.first()).isDir()) {
            QFileDialog::accept();
            return;
        }
        const QString& text = chosen.first();
        const QByteArray bytes = chosen_file_bytes(text);
        if (bytes.isEmpty()) {
            m_refuse(this, QStringLiteral("Several files in this folder are shown as \"") + QFileInfo(text).fileName() +
                               QStringLiteral("\". Rename one of them to choose it."));
            return;
        }
        if (const auto why = output_path_refusal(bytes.toStdString())) {
            m_refuse(this, QFile::decodeName(QByteArray::fromStdString(*why)));
            return;
        }
        if (shown_with_replacements(text) && names_an_entry(bytes)) {
            // The dialog looks for the file under its text, does not find it, and would not ask.
            if (m_confirm_replace(this, QFileInfo(text).fileName()))
                QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    std::function<void(QWidget*, const QString&)> m_refuse;
    std::function<bool(QWidget*, const QString&)> m_confirm_replace;
};

// An open dialog that also takes files whose names are not UTF-8: the dialog looks for them under their text
// and would say they do not exist.
class OpenDialog final : public QFileDialog {
public:
    OpenDialog(QWidget* parent, const QString& folder)
        : QFileDialog(parent, QString(), folder, all_files_filter()) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        const bool some_not_utf8 = std::any_of(chosen.begin(), chosen.end(), shown_with_replacements);
        const bool all_found = std::all_of(chosen.begin(), chosen.end(), [](const QString& path) {
            const QByteArray bytes = chosen_file_bytes(path);
            return !bytes.isEmpty() && names_an_entry(bytes);
        });
        if (!chosen.isEmpty() && some_not_utf8 && all_found) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

int QtDialogs::run(QFileDialog& dialog) {
    return dialog.exec();
}

void QtDialogs::refuse(QWidget* dialog, const QString& reason) {
    show_message(dialog, QMessageBox::Warning, reason);
}

bool QtDialogs::confirm_replace(QWidget* dialog, const QString& name) {
    // The dialog's own question, with No as its default.
    QMessageBox box(QMessageBox::Warning, application_title(),
                    name + QStringLiteral(" already exists.\nDo you want to replace it?"),
                    QMessageBox::Yes | QMessageBox::No, dialog);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QStringList QtDialogs::open_files(QWidget* parent, const QString& start_folder) {
    OpenDialog dialog(parent, start_folder);
    use_own_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (run(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::save_file(QWidget* parent, const QString& folder, const QString& file_name) {
    SaveDialog dialog(
        parent, folder, [this](QWidget* shown, const QString& reason) { refuse(shown, reason); },
        [this](QWidget* shown, const QString& name) { return confirm_replace(shown, name); });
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

QString QtDialogs::open_file(QWidget* parent, const QString& start_folder) {
    OpenDialog dialog(parent, start_folder);
    use_own_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (run(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

// A list file is refused, asked about and written exactly as a data file is.
QString QtDialogs::save_list(QWidget* parent, const QString& folder, const QString& file_name) {
    return save_file(parent, folder, file_name);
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
