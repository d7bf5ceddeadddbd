/*
 * Gives every QTabBar an accessible interface with the page tab list role, made by a factory that
 * the toolkit's accessibility layer consults when it needs an interface for an object. The list's
 * children are the tabs in index order, followed by the bar's own child widgets such as its scroll
 * buttons. Each tab is a PageTabAccessible that has no object of its own: it holds a guarded
 * pointer to the bar plus an index, and reads every answer from the bar when asked. Tab interfaces
 * are made on first request, registered with QAccessible, cached by index so a repeated request
 * returns the same one, and deleted with the list. ReadTabBarsAsTabLists installs the factory a
 * single time.
 */
#include "platform/ui/tab_list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <QWindow>

#include <map>

namespace wl {

namespace {

// The name of a tab as typed: the bar shows a typed "&" doubled.
QString TabName(const QTabBar& bar, int index)
{
    // A bar text of "Save && Quit" reads as "Save & Quit"; a single "&" elsewhere is left as it
    // is.
    return bar.tabText(index).replace(QLatin1String("&&"), QLatin1String("&"));
}

// One tab of a bar, known only by its index. It has no object, children or focus of its own, so
// every answer is read from the bar at the moment it is asked.
class PageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageTabAccessible(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    // The guarded pointer turns null when the bar is destroyed. A tab that outlives its bar, or
    // whose index the bar no longer has, therefore reports invalid instead of reading a dead bar.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The parent is whatever interface the toolkit gives the bar, which, once the factory is
    // installed, is the tab list below.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return TabName(*m_bar, m_index);
        if (kind == QAccessible::Description)
            return m_bar->tabToolTip(m_index);
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        // tabRect is in the bar's own coordinates, while the rectangle is reported in screen
        // coordinates, so only the corner is mapped and the size is kept.
        return {m_bar->mapToGlobal(tab.topLeft()), tab.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // Only the current tab is selected. It counts as focused only while the bar itself has
        // keyboard focus, because the bar, not the tab, takes the focus.
        const bool current = m_index == m_bar->currentIndex();
        state.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        state.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        state.selectable = true;
        state.selected = current;
        state.focusable = m_bar->focusPolicy() != Qt::NoFocus;
        state.focused = current && m_bar->hasFocus();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override
    {
        // Pressing selects the tab as a click would, so the bar emits its usual current-change
        // signal.
        if (action == pressAction() && isValid())
            m_bar->setCurrentIndex(m_index);
    }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The tabs, then the bar's own widgets (its scroll buttons).
class TabListAccessible : public QAccessibleWidget {
public:
    explicit TabListAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

    ~TabListAccessible() override
    {
        // The tab interfaces were handed to the toolkit by registration; they are deleted here by
        // id so none outlives the list that made them.
        for (const auto& [index, id] : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Example: three tabs and two scroll buttons give five children, the tabs at 0 to 2 and the
    // buttons at 3 and 4.
    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= bar()->count())
            return QAccessibleWidget::child(index - bar()->count());
        // One lasting interface a tab: the bridge knows a tab by its id.
        if (auto known = m_tabs.find(index); known != m_tabs.end())
            return QAccessible::accessibleInterface(known->second);
        auto* tab = new PageTabAccessible(bar(), index);
        // Registering yields the id cached under this index; later requests for the index look it
        // up and return the same interface.
        m_tabs[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        for (const auto& [index, id] : m_tabs)
            if (QAccessible::accessibleInterface(id) == child)
                return index < bar()->count() ? index : -1;
        const int own = QAccessibleWidget::indexOfChild(child);
        // The bar's own widgets are numbered after the tabs: in a three-tab bar, the bar's first
        // own child is child 3.
        return own < 0 ? -1 : bar()->count() + own;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates and tabAt wants bar coordinates. tabAt gives -1
        // off every tab, so a point on a scroll button falls through to the widget's own children.
        const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface* focusChild() const override
    {
        return bar()->hasFocus() && bar()->currentIndex() >= 0 ? child(bar()->currentIndex()) : nullptr;
    }

    // The bar goes by the tab the user is on.
    QString text(QAccessible::Text kind) const override
    {
        // This applies only when the bar has no name of its own and some tab is current. For
        // example, an unnamed bar on its "Fonts" tab reads as "Fonts".
        if (kind == QAccessible::Name && bar()->accessibleName().isEmpty() && bar()->currentIndex() >= 0)
            return TabName(*bar(), bar()->currentIndex());
        return QAccessibleWidget::text(kind);
    }

private:
    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
    mutable std::map<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface* TabListFactory(const QString& className, QObject* object)
{
    // Returning null leaves the object to any other factories and to the toolkit's default
    // interfaces.
    if (className == QLatin1String("QTabBar") && object && object->isWidgetType())
        return new TabListAccessible(static_cast<QTabBar*>(object));
    return nullptr;
}

} // namespace

void ReadTabBarsAsTabLists()
{
    // A function-local static runs its initialiser once even when called from several threads, so
    // the factory is installed a single time however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(TabListFactory);
        return true;
    }();
    (void)installed;
}

} // namespace wl
