/*
 * Wraps each menu item in a QAction, and gives an item a QMenu of its own when its first child is
 * appended. A chosen item and a menu about to open are passed on through Dispatch to the single
 * MenuHooks set by SetMenuHooks. A menu bar keeps a list of QMenuBar views, one per window. It
 * adds its top-level actions to each view as the view arrives, and again to every view as each
 * later item is appended.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

namespace wl {

namespace {

// Held in a function-local static, so the hooks exist whenever a menu first signals.
MenuHooks& Hooks()
{
    static MenuHooks hooks;
    return hooks;
}

void RunCommand(const std::string& itemName)
{
    // The hook is read when the dispatched call runs, not when the item is chosen, so the hook in
    // force at that moment is the one called.
    Dispatch([itemName] {
        if (auto command = Hooks().command)
            command(itemName);
    });
}

void AboutToShow()
{
    Dispatch([] {
        if (auto aboutToShow = Hooks().aboutToShow)
            aboutToShow();
    });
}

} // namespace

void SetMenuHooks(MenuHooks hooks) { Hooks() = std::move(hooks); }

std::string ToolkitShortcut(const std::string& shortcut)
{
    std::string result = shortcut;
    const std::string cmd = "Cmd+";
    // Searching again from the replaced spot is enough, as "Ctrl+" holds no "Cmd+"; "Cmd+Shift+S"
    // becomes "Ctrl+Shift+S".
    for (auto pos = result.find(cmd); pos != std::string::npos; pos = result.find(cmd, pos))
        result.replace(pos, cmd.size(), "Ctrl+");
    return result;
}

MenuItem::MenuItem() : m_action(std::make_unique<QAction>())
{
    // m_name is read at trigger time, so a rename after construction is what the command hook
    // receives.
    QObject::connect(m_action.get(), &QAction::triggered, [this] { RunCommand(m_name); });
}

MenuItem::~MenuItem() = default;

void MenuItem::Text(const std::string& text)
{
    m_text = text;
    m_action->setSeparator(IsSeparator());
    // A separator shows its line alone: the style would draw its text beside
    // the line, and assistive technology would read it out.
    m_action->setText(IsSeparator() ? QString() : QString::fromStdString(text));
    // A submenu's title follows the action's text, which is empty for a separator.
    if (m_menu)
        m_menu->setTitle(m_action->text());
}

void MenuItem::KeyboardShortcut(const std::string& shortcut)
{
    m_shortcut = shortcut;
    m_action->setShortcut(QKeySequence::fromString(QString::fromStdString(ToolkitShortcut(shortcut)),
                                                   QKeySequence::PortableText));
}

bool MenuItem::Enabled() const { return m_action->isEnabled(); }

void MenuItem::Enabled(bool enabled) { m_action->setEnabled(enabled); }

void MenuItem::Append(Ref<MenuItem> child)
{
    Deref(child, "menu item");
    // The first child turns the item into a submenu: the QMenu is made once and hung on the item's
    // own action.
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setTitle(m_action->text());
        m_action->setMenu(m_menu.get());
        QObject::connect(m_menu.get(), &QMenu::aboutToShow, [] { AboutToShow(); });
    }
    m_menu->addAction(child->action());
    m_children.push_back(child);
    // Runs after the child is in the list, so an override sees it counted; MenuBar uses it to
    // reach its views.
    childAppended(child);
}

void MenuItem::childAppended(const Ref<MenuItem>&) {}

Ref<MenuItem> MenuItem::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw OutOfBoundsException("menu item index " + std::to_string(index) + " is out of bounds");
    return m_children[static_cast<size_t>(index)];
}

Ref<MenuItem> MenuItem::Child(const std::string& name) const
{
    // With duplicate names the first direct child wins.
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c->Name() == name; });
    return it == m_children.end() ? nullptr : *it;
}

Ref<MenuItem> MenuItem::_Lookup(const std::string& name) const
{
    // Depth first: each child's name is checked before anything below it, and an earlier sibling's
    // whole subtree before a later sibling.
    for (const auto& child : m_children) {
        if (child->Name() == name)
            return child;
        if (auto found = child->_Lookup(name))
            return found;
    }
    return nullptr;
}

AppleMenuItem::AppleMenuItem() { action()->setMenuRole(QAction::AboutRole); }

struct MenuBar::Views {
    // A QPointer turns null once its QMenuBar is deleted, so childAppended skips closed windows.
    std::vector<QPointer<QMenuBar>> bars;
};

MenuBar::MenuBar() : m_views(std::make_unique<Views>()) {}

MenuBar::~MenuBar() = default;

void MenuBar::addView(QMenuBar* view)
{
    // Items already present go in here; later ones arrive through childAppended.
    for (int i = 0; i < Count(); ++i)
        view->addAction(Item(i)->action());
    m_views->bars.emplace_back(view);
}

void MenuBar::childAppended(const Ref<MenuItem>& child)
{
    for (const auto& bar : m_views->bars)
        if (bar)
            bar->addAction(child->action());
}

} // namespace wl
