#pragma once

#include "window/dialogs.h"

namespace quorbel {

// The dialogs of the real program: QFileDialog and QMessageBox, titled with the application title.
class QtDialogs final : public Dialogs {
public:
    QStringList open_files(QWidget* parent, const QString& start_folder) override;
    QString save_file(QWidget* parent, const QString& initial_file) override;
    void warn(QWidget* parent, const QString& text) override;
    void inform(QWidget* parent, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& text) override;
    void report_failure(QWidget* parent, const QString& text) override;
};

} // namespace quorbel
