// SPDX-License-Identifier: MIT
// The context menu of the list: the list kept in a list file that the command line builds from, and a data
// file checked against the list.

#include "datafile/file_error.h"
#include "datafile/name_list.h"
#include "datafile/name_list_writer.h"
#include "datafile/posix_io.h"
#include "window/accessible_list.h"
#include "window/dialog_folders.h"
#include "window/dialogs.h"
#include "window/file_list.h"
#include "window/form1.h"
#include "window/native_path.h"
#include "window/not_added_message.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <functional>
#include <utility>

namespace quorbel {

namespace {

QAction* menu_command(QMenu& menu, const QString& name, const QString& text, const QKeySequence& keys) {
    QAction* action = menu.addAction(text);
    action->setObjectName(name);
    action->setShortcut(keys);
    // The shortcut works wherever the focus is in the window, and the menu shows it beside the text.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    return action;
}

// Sends the list's context-menu requests from the keyboard (the Menu key, which the window system turns into
// one) to the given function, which opens the menu at the current entry rather than where the mouse is.
class KeyboardMenuRequests final : public QObject {
public:
    KeyboardMenuRequests(QObject* parent, std::function<void()> open)
        : QObject(parent)
        , m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu ||
            static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
            return QObject::eventFilter(watched, event);
        m_open();
        return true;
    }

private:
    std::function<void()> m_open;
};

} // namespace

void Form1::create_list_menu() {
    m_mnuList = new QMenu(this);
    m_mnuList->setObjectName(QStringLiteral("mnuList"));
    m_mnuSaveList =
        menu_command(*m_mnuList, QStringLiteral("mnuSaveList"), QStringLiteral("Save list as…"), QKeySequence::Save);
    m_mnuOpenList =
        menu_command(*m_mnuList, QStringLiteral("mnuOpenList"), QStringLiteral("Open list…"), QKeySequence::Open);
    m_mnuCheck = menu_command(*m_mnuList, QStringLiteral("mnuCheck"), QStringLiteral("Check a data file…"),
                              QKeySequence(Qt::CTRL | Qt::Key_K));
    // The window holds the actions too, so that their shortcuts work while the menu is closed.
    addActions(m_mnuList->actions());
    connect(m_mnuSaveList, &QAction::triggered, this, &Form1::save_list_command);
    connect(m_mnuOpenList, &QAction::triggered, this, &Form1::open_list_command);
    connect(m_mnuCheck, &QAction::triggered, this, &Form1::check_command);

    // A right click opens the menu where it is; the Menu key and Shift+F10 at the current entry.
    m_lstFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lstFiles, &QWidget::customContextMenuRequested, this, &Form1::show_list_menu);
    const auto at_current_entry = [this] {
        const QRect row = m_lstFiles->visualItemRect(m_lstFiles->currentItem());
        show_list_menu(row.isValid() ? row.bottomLeft() + QPoint(row.height(), 0) : QPoint(0, 0));
        select_first_command(*m_mnuList);
    };
    m_lstFiles->installEventFilter(new KeyboardMenuRequests(m_lstFiles, at_current_entry));
    auto* shift_f10 = new QAction(m_lstFiles);
    shift_f10->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    shift_f10->setShortcutContext(Qt::WidgetShortcut);
    m_lstFiles->addAction(shift_f10);
    connect(shift_f10, &QAction::triggered, this, at_current_entry);
    update_list_menu();
}

void Form1::show_list_menu(const QPoint& at) {
    update_list_menu();
    m_mnuList->popup(m_lstFiles->viewport()->mapToGlobal(at));
}

void Form1::update_list_menu() {
    const bool may_start = m_jobs.answer(JobState::Request::command) == JobState::Answer::go;
    m_mnuSaveList->setEnabled(may_start && m_list.count() > 0);
    m_mnuOpenList->setEnabled(may_start);
    m_mnuCheck->setEnabled(may_start && m_list.count() > 0);
}

void Form1::save_list_command() {
    if (!begin_job(Job::save_list))
        return;
    const QByteArray path = ask_save_path(m_last_list_path, [this](const QString& folder, const QString& name) {
        return m_dialogs.save_list(this, folder, name);
    });
    if (path.isEmpty()) {
        end_job();
        return;
    }
    m_last_list_path = QFile::decodeName(path);
    // On the worker: the list is flushed to the disk, which a slow card takes its time for.
    run_on_worker([list = path.toStdString(),
                   paths = m_list.paths()](ProgressSink& sink) { return write_name_list(list, paths, &sink); },
                  &Form1::list_saved);
}

void Form1::list_saved(std::expected<void, FileError> saved) {
    // The changed flag stays: it tells whether the list was exported, and saving it is no export.
    if (!saved)
        m_dialogs.report_failure(this, QString::fromStdString(saved.error().message));
    end_job();
}

namespace {

// The names of the list file at list_path, sorted by what is at each: run on the worker.
std::expected<ListedNames, FileError> read_listed_names(const std::string& list_path, FileIo& io) {
    auto names = read_regular_name_list(list_path, io);
    if (!names)
        return std::unexpected(names.error());
    ListedNames sorted;
    sorted.list_path = list_path;
    for (std::string& name : *names) {
        const PathKind kind = path_kind(name);
        if (kind.kind == FileKind::regular)
            sorted.present.push_back(std::move(name));
        else if (kind.kind == FileKind::missing)
            sorted.missing.push_back(std::move(name));
        else
            sorted.not_files.emplace_back(std::move(name), kind);
    }
    return sorted;
}

} // namespace

void Form1::open_list_command() {
    if (!begin_job(Job::open_list))
        return;
    const QByteArray list_path =
        m_dialogs.open_file(this, existing_folder(folder_of(m_last_list_path)), QStringLiteral("Open list"));
    if (list_path.isEmpty() || m_jobs.closing()) {
        end_job();
        return;
    }
    m_last_list_path = QFile::decodeName(list_path);
    // On the worker: a list on a slow or dead card would hold the window, and so would the look at each name.
    run_on_worker(
        [list = list_path.toStdString(), io = m_file_io](ProgressSink&) { return read_listed_names(list, *io); },
        &Form1::list_opened);
}

void Form1::list_opened(std::expected<ListedNames, FileError> opened) {
    if (!opened) {
        m_dialogs.report_failure(this, QString::fromStdString(opened.error().message));
    } else {
        // Unlike a drop, a list that names a missing file says so: the list was meant to name files.
        QByteArrayList present;
        for (const std::string& name : opened->present)
            present.append(QByteArray::fromStdString(name));
        const bool refused = !present.isEmpty() && refuse_over_capacity(present.size());
        if (!present.isEmpty() && !refused)
            add_batch(present);
        if (!refused && (!opened->missing.empty() || !opened->not_files.empty()))
            m_dialogs.warn(this, not_added_warning(*this, opened->list_path, opened->missing, opened->not_files));
    }
    end_job();
}

} // namespace quorbel
