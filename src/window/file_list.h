// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayList>
#include <QTreeWidget>

class QMimeData;

namespace quorbel {

// The list of files in report view. It takes drops of local files (and only those) and hands their paths on
// in the order the drop delivered them; it never reorders its rows itself.
class FileList final : public QTreeWidget {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);

    // While set, every drop is refused, so the list the window shows cannot change under an export.
    void set_refusing_drops(bool refusing) { m_refusing_drops = refusing; }

    // The local paths a drop carries, in order, as the bytes that name the files; empty when it carries no
    // local files.
    [[nodiscard]] static QByteArrayList dropped_paths(const QMimeData* mime);

signals:
    void filesDropped(const QByteArrayList& paths);
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Moves the current row without telling a screen reader it has the focus where it has not.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    [[nodiscard]] bool takes(const QMimeData* mime) const;

    bool m_refusing_drops = false;
};

} // namespace quorbel
