// SPDX-License-Identifier: MIT
#include "window/accessible_list.h"

#include "window/spoken_size.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QMenu>

namespace quorbel {

void tell_current_entry(QAbstractItemView& view) {
    const QModelIndex current = view.currentIndex();
    if (!QAccessible::isActive() || !view.hasFocus() || !current.isValid())
        return;
    view.model()->setData(current, view.accessibleDescription(), Qt::AccessibleDescriptionRole);
    // The table's children are the header's cells, then the rows' cells, row by row.
    QAccessibleEvent event(&view, QAccessible::Focus);
    event.setChild((current.row() + 1) * view.model()->columnCount() + current.column());
    QAccessible::updateAccessibility(&event);
}

void forget_list_description(QAbstractItemView& view, const QModelIndex& cell) {
    if (cell.isValid() && cell.model() == view.model() && cell.data(Qt::AccessibleDescriptionRole).isValid())
        view.model()->setData(cell, QVariant(), Qt::AccessibleDescriptionRole);
}

void select_first_command(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->isEnabled() && !action->isSeparator() && action->isVisible()) {
            menu.setActiveAction(action);
            return;
        }
    }
}

QString list_summary(int count, const QString& total_text) {
    if (count == 0)
        return QStringLiteral("no files");
    const QString files = count == 1 ? QStringLiteral("1 file") : QString::number(count) + QStringLiteral(" files");
    return files + QStringLiteral(", total ") + spoken_size(total_text);
}

} // namespace quorbel
