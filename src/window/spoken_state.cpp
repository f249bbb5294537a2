// SPDX-License-Identifier: MIT
#include "window/spoken_state.h"

#include "window/accessible_list.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QVariant>

namespace quorbel {

namespace {

// The dynamic property that holds a watched control's own description.
constexpr const char* own_description = "quorbel_own_description";

// Gives a watched control its own description back once the focus leaves it.
class OwnDescriptionBack final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            auto* control = static_cast<QWidget*>(watched);
            control->setAccessibleDescription(control->property(own_description).toString());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString current_entry_text(const QAbstractItemView& list) {
    const QModelIndex current = list.currentIndex();
    if (!current.isValid())
        return {};
    const QString path = list.model()->index(current.row(), 1).data().toString();
    return QFileInfo(path).fileName() + QStringLiteral(", ") + QString::number(current.row() + 1) +
           QStringLiteral(" of ") + QString::number(list.model()->rowCount());
}

void describe_state_on(QWidget& control) {
    control.setProperty(own_description, control.accessibleDescription());
    control.installEventFilter(new OwnDescriptionBack(&control));
}

void tell_list_state(QAbstractItemView& list, const QString& summary) {
    if (list.hasFocus()) {
        tell_current_entry(list); // a Delete in the list changes the entry under the focus
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || focused->window() != list.window() || !focused->property(own_description).isValid())
        return;
    const QString entry = current_entry_text(list);
    const QString state = entry.isEmpty() ? summary : entry + QStringLiteral("; ") + summary;
    focused->setAccessibleDescription(focused->property(own_description).toString() + QStringLiteral(". ") + state);
}

} // namespace quorbel
