// SPDX-License-Identifier: MIT
#pragma once

#include "window/dialogs.h"
#include "window/native_path.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The bytes that the real dialogs give for a path that a dialog returned as text (with replacement characters
// where a name is not UTF-8).
inline QByteArray as_dialog_gives(const QString& text) {
    return quorbel::dialog_path_bytes(QUrl::fromLocalFile(text));
}

// Answers the window's dialogs from queues and records everything that was shown, in order. A dialog with no
// queued answer is cancelled; a question with no queued answer is answered No.
class FakeDialogs final : public quorbel::Dialogs {
public:
    // What was shown: the two file dialogs and the four kinds of message box.
    enum class Kind { open, save, warn, inform, ask, failure, open_one, save_list };

    struct Shown {
        Kind kind;
        QString text; // the message; the start folder of a file dialog, followed by the file name offered
        bool operator==(const Shown&) const = default;
    };

    QList<QByteArrayList> open_answers;
    QByteArrayList save_answers;
    QList<bool> yes_no_answers;
    QByteArrayList open_one_answers;  // open_file
    QByteArrayList save_list_answers; // save_list
    QList<Shown> shown;
    // Runs inside each warning, before it returns, as if the user or the system acted while it showed.
    std::function<void()> at_warn;

    QByteArrayList open_files(QWidget*, const QString& start_folder) override {
        shown.append({Kind::open, start_folder});
        return open_answers.isEmpty() ? QByteArrayList() : open_answers.takeFirst();
    }
    QByteArray save_file(QWidget*, const QString& folder, const QString& file_name) override {
        shown.append({Kind::save, file_name.isEmpty() ? folder : folder + QLatin1Char('/') + file_name});
        return save_answers.isEmpty() ? QByteArray() : save_answers.takeFirst();
    }
    QByteArray open_file(QWidget*, const QString& start_folder, const QString&) override {
        shown.append({Kind::open_one, start_folder});
        return open_one_answers.isEmpty() ? QByteArray() : open_one_answers.takeFirst();
    }
    QByteArray save_list(QWidget*, const QString& folder, const QString& file_name) override {
        shown.append({Kind::save_list, file_name.isEmpty() ? folder : folder + QLatin1Char('/') + file_name});
        return save_list_answers.isEmpty() ? QByteArray() : save_list_answers.takeFirst();
    }
    void warn(QWidget*, const QString& text) override {
        shown.append({Kind::warn, text});
        if (at_warn)
            at_warn();
    }
    void inform(QWidget*, const QString& text) override { shown.append({Kind::inform, text}); }
    bool ask_yes_no(QWidget*, const QString& text) override {
        shown.append({Kind::ask, text});
        return !yes_no_answers.isEmpty() && yes_no_answers.takeFirst();
    }
    void report_failure(QWidget*, const QString& text) override { shown.append({Kind::failure, text}); }

    [[nodiscard]] QStringList texts(Kind kind) const {
        QStringList out;
        for (const Shown& s : shown) {
            if (s.kind == kind)
                out.append(s.text);
        }
        return out;
    }
};
