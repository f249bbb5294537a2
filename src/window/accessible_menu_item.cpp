// SPDX-License-Identifier: MIT
#include "window/accessible_menu_item.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace quorbel {

namespace {

class MenuItemInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemInterface(QMenu& menu, QAction& action)
        : m_menu(&menu)
        , m_action(&action) {}

    bool isValid() const override { return m_menu != nullptr && m_action != nullptr; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override { return m_menu != nullptr ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_menu); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override {
        return m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return QString(m_action->text()).remove(QLatin1Char('&'));
        if (t == QAccessible::Accelerator)
            return m_action->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect in_menu = m_menu->actionGeometry(m_action);
        return QRect(m_menu->mapToGlobal(in_menu.topLeft()), in_menu.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.focusable = true;
        s.selectable = true;
        s.disabled = !m_action->isEnabled();
        s.invisible = !m_action->isVisible() || !m_menu->isVisible();
        s.offscreen = s.invisible;
        if (m_menu->activeAction() == m_action) {
            s.focused = m_menu->isActiveWindow() || m_menu->isVisible();
            s.selected = true;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction() && m_action->isEnabled())
            m_action->trigger();
    }
    // Mnemonic, shortcut and accelerator, as a screen reader reads a key binding: the accelerator is said.
    QStringList keyBindingsForAction(const QString& name) const override {
        if (!isValid() || name != pressAction() || m_action->shortcut().isEmpty())
            return {};
        return {QString(), QString(), m_action->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

} // namespace

QAccessibleInterface* accessible_menu_item(QMenu& menu, QAction& action) {
    return new MenuItemInterface(menu, action);
}

} // namespace quorbel
