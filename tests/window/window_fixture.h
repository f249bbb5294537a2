// SPDX-License-Identifier: MIT
#pragma once

#include "fake_dialogs.h"
#include "scratch_dir.h"
#include "window/form1.h"

#include <QAbstractButton>
#include <QAction>
#include <QByteArray>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QStringList>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>
#include <memory>

inline QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A window on fake dialogs, with a scratch folder for input and output files.
struct WindowFixture {
    FakeDialogs dialogs;
    std::unique_ptr<quorbel::Form1> window = std::make_unique<quorbel::Form1>(dialogs);
    ScratchDir dir;

    template <typename T = QWidget> T* control(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QTreeWidget* list() const { return control<QTreeWidget>("lstFiles"); }
    QAbstractButton* button(const char* name) const { return control<QAbstractButton>(name); }

    // Writes a file of the given bytes into the scratch folder and returns its full path.
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write a test file");
        return path;
    }
    QString file(const QString& name, qsizetype size) const { return file(name, QByteArray(size, 'x')); }

    // Adds the paths through the Add command, as if the user chose them in the open dialog.
    void add(const QStringList& paths) {
        QByteArrayList chosen;
        for (const QString& path : paths)
            chosen.append(as_dialog_gives(path));
        dialogs.open_answers.append(chosen);
        button("cmdAdd")->click();
    }

    // Exports to path, as if the user confirmed it in the save dialog, and returns once the Export command
    // has ended (the writer runs on a thread of its own).
    void export_to(const QString& path) { export_to(QFile::encodeName(path)); }
    void export_to(const QByteArray& path) {
        QSignalSpy ended(window.get(), &quorbel::Form1::exportEnded);
        dialogs.save_answers.append(path);
        button("cmdExport")->click();
        if (ended.isEmpty())
            QVERIFY(ended.wait(60'000));
    }

    // Saves the list under path, as if the user confirmed it in the dialog, and returns once it was written (on
    // the worker) and any failure told.
    void save_list(const QString& path) {
        dialogs.save_list_answers.append(QFile::encodeName(path));
        run_list_work("mnuSaveList");
    }
    // Opens the list file at path, as if the user chose it in the dialog, and returns once it was read (on the
    // worker), its files added and anything about it told.
    void open_list(const QString& path) { open_list(QFile::encodeName(path)); }
    void open_list(const QByteArray& path) {
        dialogs.open_one_answers.append(path);
        run_list_work("mnuOpenList");
    }
    // Runs the menu's check on data_file and returns once the check has ended.
    void check(const QString& data_file) {
        dialogs.open_one_answers.append(QFile::encodeName(data_file));
        run_list_work("mnuCheck");
    }
    // Triggers one of the list menu's commands that run on the worker and returns once its work has ended.
    void run_list_work(const char* command) {
        QSignalSpy ended(window.get(), &quorbel::Form1::listWorkEnded);
        window->findChild<QAction*>(QString::fromLatin1(command))->trigger();
        if (ended.isEmpty())
            QVERIFY(ended.wait(60'000));
    }

    // The texts of one column, top to bottom.
    QStringList column(int c) const {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            out.append(list()->topLevelItem(i)->text(c));
        return out;
    }

    // Which of the six command buttons are enabled, in the order Add, Delete, up, down, Export, Exit.
    QList<bool> button_states() const {
        QList<bool> out;
        for (const char* name : {"cmdAdd", "cmdDelete", "cmdUp", "cmdDown", "cmdExport", "cmdExit"})
            out.append(button(name)->isEnabled());
        return out;
    }

    // A drag entering the list's viewport, as a file manager starts it; returns whether the list takes it.
    bool drag_enter(const QMimeData& data) const {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &event);
        return event.isAccepted();
    }
    // The drop that ends a drag: Qt hands it to the widget that took the drag's entry, if any.
    bool release(const QMimeData& data) const {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list()->viewport(), &event);
        return event.isAccepted();
    }
    // A whole drag and drop onto the list; returns whether the list accepted the drop.
    bool drop(const QMimeData& data) const {
        drag_enter(data);
        return release(data);
    }
    static std::unique_ptr<QMimeData> local_files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        data->setUrls(urls);
        return data;
    }
    bool drop_paths(const QStringList& paths) const { return drop(*local_files(paths)); }
};
