// SPDX-License-Identifier: MIT
#include "window/file_list.h"

#include "window/accessible_list.h"
#include "window/list_frame_style.h"
#include "window/native_path.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace quorbel {

FileList::FileList(QWidget* parent)
    : QTreeWidget(parent) {
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("n"), QStringLiteral("File"), QStringLiteral("Size")});
    headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // Paths in deep folders differ in their ends: a path too long for its column loses its middle, so the
    // start and the file name stay visible. The cells keep the whole text.
    setTextElideMode(Qt::ElideMiddle);
    // Owned by the list; the application's style draws everything but the frame.
    auto* style = new ListFrameStyle;
    style->setParent(this);
    setStyle(style);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // Drops are handled here alone; the view's own item moving stays off.
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

QByteArrayList FileList::dropped_paths(const QMimeData* mime) {
    QByteArrayList paths;
    if (mime == nullptr || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(local_file_bytes(url)); // not through QString, which loses names that are not UTF-8
    }
    return paths;
}

bool FileList::takes(const QMimeData* mime) const {
    return !m_refusing_drops && !dropped_paths(mime).isEmpty();
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
    if (takes(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileList::dragMoveEvent(QDragMoveEvent* event) {
    if (takes(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileList::dropEvent(QDropEvent* event) {
    if (!takes(event->mimeData())) {
        event->ignore();
        return;
    }
    const QByteArrayList paths = dropped_paths(event->mimeData());
    // Only the paths are recorded; the dropped files are never moved.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(paths);
}

void FileList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit deletePressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // Once Qt has told that the list took the focus, which it does after this event: the current entry then
    // has it, and a screen reader says which one instead of the list's name alone.
    QMetaObject::invokeMethod(
        this, [this] { tell_current_entry(*this); }, Qt::QueuedConnection);
}

void FileList::focusOutEvent(QFocusEvent* event) {
    forget_list_description(*this, currentIndex());
    QTreeWidget::focusOutEvent(event);
}

void FileList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    forget_list_description(*this, previous);
    // Qt's tree view tells the new current row as the focus even while the focus is on a button (up, down,
    // Add); skip its telling then, and draw the rows as it would.
    if (hasFocus()) {
        QTreeWidget::currentChanged(current, previous);
        return;
    }
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
}

} // namespace quorbel
