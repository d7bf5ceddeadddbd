#pragma once
// Menus: a tree of items found by name. The same menu bar may be shown by
// several windows; each shows the one tree.

#include "platform/core/runtime.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace wl {

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    MenuItem();
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& Name() const { return m_name; }
    void Name(const std::string& name) { m_name = name; }

    // "&" marks the next letter as the mnemonic; "-" makes a separator line.
    const std::string& Text() const { return m_text; }
    void Text(const std::string& text);

    // "Cmd+X" is the platform's command key (Ctrl here) with X; "F4" a
    // function key; "" no shortcut.
    const std::string& KeyboardShortcut() const { return m_shortcut; }
    void KeyboardShortcut(const std::string& shortcut);

    bool AutoEnable() const { return m_autoEnable; }
    void AutoEnable(bool autoEnable) { m_autoEnable = autoEnable; }

    bool Enabled() const;
    void Enabled(bool enabled);

    void Append(Ref<MenuItem> child);
    int Count() const { return static_cast<int>(m_children.size()); }
    // Throws the runtime's out-of-bounds exception for a bad index.
    Ref<MenuItem> Item(int index) const;
    // The direct child of that name, or nil.
    Ref<MenuItem> Child(const std::string& name) const;
    // The item of that name anywhere below this one, or nil.
    Ref<MenuItem> _Lookup(const std::string& name) const;

    bool IsSeparator() const { return m_text == "-"; }

    // Layer internals.
    QAction* action() const { return m_action.get(); }
    QMenu* menu() const { return m_menu.get(); }

protected:
    virtual void childAppended(const Ref<MenuItem>& child);

private:
    std::string m_name;
    std::string m_text;
    std::string m_shortcut;
    bool m_autoEnable = false;
    std::unique_ptr<QAction> m_action;
    std::unique_ptr<QMenu> m_menu;
    std::vector<Ref<MenuItem>> m_children;
};

// The kind of item that a Mac shows in its application menu; here it stays
// where it was appended.
class AppleMenuItem : public MenuItem {
public:
    AppleMenuItem();
};

class MenuBar : public MenuItem {
public:
    MenuBar();
    ~MenuBar() override;

    // Layer internals: a window shows the bar through a view of its own.
    void addView(QMenuBar* view);

protected:
    void childAppended(const Ref<MenuItem>& child) override;

private:
    struct Views;
    std::unique_ptr<Views> m_views;
};

// What the menus raise, set by whoever runs the commands (the application):
// `command` with the chosen item's name, `aboutToShow` before a menu shows.
struct MenuHooks {
    std::function<void(const std::string& itemName)> command;
    std::function<void()> aboutToShow;
};
void SetMenuHooks(MenuHooks hooks);

// The platform's shortcut notation turned into the toolkit's ("Cmd" is Ctrl).
std::string ToolkitShortcut(const std::string& shortcut);

} // namespace wl
