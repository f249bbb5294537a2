// SPDX-License-Identifier: MIT
#include "window/qt_dialogs.h"

#include "window/app_title.h"
#include "window/name_icon_provider.h"
#include "window/native_path.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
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

// The desktop's dialog where the platform offers one: Qt then makes none of its own widgets. Only Qt's own
// dialog needs the program's help with names that are not UTF-8.
bool shows_own_widgets(const QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) != nullptr &&
           !dialog.testAttribute(Qt::WA_DontShowOnScreen);
}

// Every file dialog alike: types from names, and the one filter shown by its name alone ("All files").
void set_up(QFileDialog& dialog, QFileDialog::AcceptMode mode, QFileDialog::FileMode files) {
    // Before the window's thread takes in the listing of the dialog's folder: types from names, never from the
    // files' content.
    dialog.setIconProvider(&name_icon_provider());
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(files);
}

QByteArrayList chosen_bytes(const QFileDialog& dialog) {
    QByteArrayList paths;
    for (const QUrl& url : dialog.selectedUrls())
        paths.append(dialog_path_bytes(url));
    return paths;
}

bool names_an_entry(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

bool names_a_folder(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A name the dialog shows with replacement characters, because its bytes are not UTF-8.
bool shown_with_replacements(const QString& path) {
    return path.contains(QChar::ReplacementCharacter);
}

// A save dialog that asks before any existing file is replaced, also one whose name is not UTF-8: Qt's own
// dialog looks for the file under its text, does not find such a one, and would not ask. The desktop's
// dialog asks by itself.
class SaveDialog final : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& title, const QString& folder,
               std::function<bool(QWidget*, const QString&)> confirm_replace)
        : QFileDialog(parent, title, folder, all_files_filter())
        , m_confirm_replace(std::move(confirm_replace)) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        // A folder is opened by the dialog itself.
        if (!shows_own_widgets(*this) || chosen.size() != 1 || QFileInfo(chosen.first()).isDir()) {
            QFileDialog::accept();
            return;
        }
        const QString& text = chosen.first();
        const QByteArray bytes = chosen_file_bytes(text);
        // A folder whose name is not UTF-8 is not replaced either: the export refuses it.
        if (!bytes.isEmpty() && names_an_entry(bytes) && !names_a_folder(bytes)) {
            if (m_confirm_replace(this, QFileInfo(text).fileName()))
                QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    std::function<bool(QWidget*, const QString&)> m_confirm_replace;
};

// An open dialog that also takes files whose names are not UTF-8: Qt's own dialog looks for them under their
// text and would say they do not exist.
class OpenDialog final : public QFileDialog {
public:
    OpenDialog(QWidget* parent, const QString& title, const QString& folder)
        : QFileDialog(parent, title, folder, all_files_filter()) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        const bool some_not_utf8 = std::any_of(chosen.begin(), chosen.end(), shown_with_replacements);
        const bool all_found = std::all_of(chosen.begin(), chosen.end(), [](const QString& path) {
            const QByteArray bytes = chosen_file_bytes(path);
            return !bytes.isEmpty() && names_an_entry(bytes);
        });
        if (shows_own_widgets(*this) && !chosen.isEmpty() && some_not_utf8 && all_found) {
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

bool QtDialogs::confirm_replace(QWidget* dialog, const QString& name) {
    if (!m_keys.wait(dialog))
        return false;
    // The words of Qt's own question, with No as its default.
    QMessageBox box(QMessageBox::Warning, application_title(),
                    name + QStringLiteral(" already exists.\nDo you want to replace it?"),
                    QMessageBox::Yes | QMessageBox::No, dialog);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QByteArrayList QtDialogs::open_files(QWidget* parent, const QString& start_folder) {
    // The title Qt's own dialog has by itself; the desktop's dialog would have none.
    OpenDialog dialog(parent, QStringLiteral("Open"), start_folder);
    set_up(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    if (run(dialog) != QDialog::Accepted)
        return {};
    return chosen_bytes(dialog);
}

QByteArray QtDialogs::save_file(QWidget* parent, const QString& folder, const QString& file_name) {
    // The title Qt's own dialog has by itself; the desktop's dialog would have none.
    return save_titled(parent, QStringLiteral("Save As"), folder, file_name);
}

QByteArray QtDialogs::save_titled(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& file_name) {
    SaveDialog dialog(parent, title, folder,
                      [this](QWidget* shown, const QString& name) { return confirm_replace(shown, name); });
    set_up(dialog, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    // The path is used exactly as confirmed: no suffix is added.
    dialog.setDefaultSuffix(QString());
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The name alone, in the folder given: the dialog never has to split a path itself.
    if (!file_name.isEmpty())
        dialog.selectFile(file_name);
    if (run(dialog) != QDialog::Accepted)
        return {};
    const QByteArrayList chosen = chosen_bytes(dialog);
    return chosen.isEmpty() ? QByteArray() : chosen.first();
}

QByteArray QtDialogs::open_file(QWidget* parent, const QString& start_folder, const QString& title) {
    OpenDialog dialog(parent, title, start_folder);
    set_up(dialog, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    if (run(dialog) != QDialog::Accepted)
        return {};
    const QByteArrayList chosen = chosen_bytes(dialog);
    return chosen.isEmpty() ? QByteArray() : chosen.first();
}

// A list file is asked about before it is replaced, exactly as a data file is.
QByteArray QtDialogs::save_list(QWidget* parent, const QString& folder, const QString& file_name) {
    return save_titled(parent, QStringLiteral("Save list as"), folder, file_name);
}

void QtDialogs::warn(QWidget* parent, const QString& text) {
    if (m_keys.wait(parent))
        show_message(parent, QMessageBox::Warning, text);
}

void QtDialogs::inform(QWidget* parent, const QString& text) {
    if (m_keys.wait(parent))
        show_message(parent, QMessageBox::Information, text);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& text) {
    if (!m_keys.wait(parent))
        return false;
    QMessageBox box(QMessageBox::Question, application_title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::report_failure(QWidget* parent, const QString& text) {
    if (m_keys.wait(parent))
        show_message(parent, QMessageBox::Warning, text);
}

} // namespace quorbel
