// SPDX-License-Identifier: MIT
#include "window/accessible_interfaces.h"

#include "window/accessible_menu_item.h"
#include "window/accessible_table.h"
#include "window/announcer.h"
#include "window/file_list.h"
#include "window/form1.h"
#include "window/precise_progress_bar.h"
#include "window/progress_label.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace quorbel {

namespace {

// k and n of a label that shows "k/n".
std::optional<std::pair<int, int>> file_of(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int k = match.captured(1).toInt();
    const int n = match.captured(2).toInt();
    if (n <= 0 || k < 1 || k > n)
        return std::nullopt;
    return std::pair{k, n};
}

// The label that names a widget: a sibling label whose buddy it is.
QLabel* label_of(const QWidget& widget) {
    if (widget.parentWidget() == nullptr)
        return nullptr;
    for (QLabel* label : widget.parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == &widget)
            return label;
    }
    return nullptr;
}

// The application lists its windows, but Qt leaves every popup out, so the context menu, whose parent is the
// application, would have no place among its children: a screen reader then takes it for a dead object and
// says nothing of it. Here an open menu is listed after the windows.
class ApplicationInterface final : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + static_cast<int>(menus().size()); }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        const QList<QMenu*> open = menus();
        if (index >= windows && index - windows < open.size())
            return QAccessible::queryAccessibleInterface(open.at(index - windows));
        return QAccessibleApplication::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const qsizetype at = child != nullptr ? menus().indexOf(qobject_cast<QMenu*>(child->object())) : -1;
        if (at >= 0)
            return QAccessibleApplication::childCount() + static_cast<int>(at);
        return QAccessibleApplication::indexOfChild(child);
    }

private:
    static QList<QMenu*> menus() {
        QList<QMenu*> open;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(top); menu != nullptr && menu->isVisible())
                open.append(menu);
        }
        return open;
    }
};

// The window as a frame. While a popup of it is open (the list's menu), the keyboard is in the popup, and the
// window is no longer the active one for a screen reader, although Qt keeps it active behind the popup: Qt
// tells a screen reader the window's state each time its window loses or gets the focus, and an opening menu
// was heard as the window coming back ("Quorbel data file creator frame" after the menu's first command), which
// also took the screen reader's place out of the menu.
class WindowInterface final : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (QApplication::activePopupWidget() != nullptr)
            s.active = false;
        return s;
    }
};

class ProgressBarInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarInterface(QWidget* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(static_cast<int>(percent())) + QStringLiteral("%");
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return percent(); }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the user
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    double percent() const {
        const auto* bar = static_cast<const PreciseProgressBar*>(widget());
        const QLabel* label = label_of(*bar);
        const int span = bar->maximum() - bar->minimum();
        if (label == nullptr || span <= 0)
            return 0.0;
        return overall_percent(label->text(), static_cast<double>(bar->value() - bar->minimum()) / span,
                               bar->file_sectors());
    }
};

class ProgressLabelInterface final : public QAccessibleWidget {
public:
    explicit ProgressLabelInterface(QWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString shown = static_cast<const QLabel*>(widget())->text();
        if (const auto file = file_of(shown))
            return QStringLiteral("file %1 of %2").arg(file->first).arg(file->second);
        if (shown == QLatin1String("sizes"))
            return QStringLiteral("measuring the files");
        return shown;
    }
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        QWidget* buddy = static_cast<const QLabel*>(widget())->buddy();
        // As Qt's labels tell it: the buddy is labelled by this label.
        if (buddy != nullptr && (match & QAccessible::Labelled) != 0)
            related.append({QAccessible::queryAccessibleInterface(buddy), QAccessible::Labelled});
        return related;
    }
};

QAccessibleInterface* factory(const QString& class_name, QObject* object) {
    if (object == qApp && class_name == QLatin1String(QApplication::staticMetaObject.className()))
        return new ApplicationInterface;
    // The commands of the list's context menu.
    if (auto* action = qobject_cast<QAction*>(object);
        action != nullptr && class_name == QLatin1String(QAction::staticMetaObject.className())) {
        for (QObject* shown_in : action->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(shown_in);
                menu != nullptr && menu->objectName() == QLatin1String("mnuList"))
                return accessible_menu_item(*menu, *action);
        }
        return nullptr;
    }
    if (!object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Qt makes a plain widget a filler; the window is a frame.
    if (class_name == QLatin1String(Form1::staticMetaObject.className()))
        return new WindowInterface(widget);
    // The list of files is flat: a table, where Qt would make it a tree.
    if (class_name == QLatin1String(FileList::staticMetaObject.className()))
        return accessible_table(*static_cast<FileList*>(widget));
    if (class_name == QLatin1String(PreciseProgressBar::staticMetaObject.className()))
        return new ProgressBarInterface(widget);
    if (class_name == QLatin1String(Announcer::staticMetaObject.className()))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (class_name == QLatin1String(ProgressLabel::staticMetaObject.className()))
        return new ProgressLabelInterface(widget);
    return nullptr;
}

} // namespace

double overall_percent(const QString& label_text, double bar_fraction, const std::vector<std::uint64_t>& file_sectors) {
    const auto file = file_of(label_text);
    if (!file)
        return 0.0;
    const auto [k, n] = *file;
    const double within = std::clamp(bar_fraction, 0.0, 1.0);
    // By sectors, so that a large file takes its share of the time: files counted alike, a 1 GiB file after
    // three small ones would be heard at 75 % from its start to its end.
    if (file_sectors.size() == static_cast<std::size_t>(n)) {
        const auto done = std::accumulate(file_sectors.begin(), file_sectors.begin() + (k - 1), std::uint64_t{0});
        const auto total = std::accumulate(file_sectors.begin(), file_sectors.end(), std::uint64_t{0});
        if (total > 0)
            return 100.0 * (static_cast<double>(done) + within * static_cast<double>(file_sectors[k - 1])) /
                   static_cast<double>(total);
    }
    return 100.0 * (k - 1 + within) / n;
}

void install_accessible_interfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace quorbel
