// SPDX-License-Identifier: MIT
#include "window/spoken_state.h"

#include "window/accessible_list.h"
#include "window/announcer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QVariant>

namespace quorbel {

namespace {

// The dynamic property that holds a watched control's own accessible name.
constexpr const char* own_name = "quorbel_own_name";

// Gives a watched control its own name back once the focus leaves it.
class OwnNameBack final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            auto* control = static_cast<QWidget*>(watched);
            control->setAccessibleName(control->property(own_name).toString());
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

void tell_state_on(QWidget& control) {
    control.setProperty(own_name, control.accessibleName());
    control.installEventFilter(new OwnNameBack(&control));
}

void tell_list_state(QAbstractItemView& list, const QString& summary) {
    if (list.hasFocus()) {
        tell_current_entry(list); // a Delete in the list changes the entry under the focus
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    const bool focus_is_here = focused != nullptr && focused->window() == list.window();
    // Behind a dialog that is closing, the focus is not back yet: the control it comes back to.
    if (!focus_is_here)
        focused = list.window()->focusWidget();
    if (focused == nullptr || !focused->property(own_name).isValid())
        return;
    const QString entry = current_entry_text(list);
    const QString state = entry.isEmpty() ? summary : entry + QStringLiteral("; ") + summary;
    Announcer* announcer = Announcer::of(*list.window());
    if (focus_is_here && announcer != nullptr) {
        announcer->announce(state);
        return;
    }
    // Said with the control's name when the focus comes back to it.
    focused->setAccessibleName(focused->property(own_name).toString() + QStringLiteral(". ") + state);
}

} // namespace quorbel
