/*
 * Builds the program's menu bar from three fixed designs (File, Edit and Help), each a named
 * top-level item holding named entries. Every design goes through BuildMenu, which appends the
 * menu to the bar and then adds each entry under it. One bar is kept for the process:
 * global::MenuBar1 creates it on the first call and returns that same object until ReleaseMenuBar1
 * clears it, after which the next call builds a new one.
 */
#include "app/menubar1.h"

#include <vector>

namespace wordlark {

namespace {

struct EntryDesign {
    const char* name;
    const char* text;
    const char* shortcut; // null: the shortcut is not set at all (separators)
    // True makes the entry an AppleMenuItem rather than a plain MenuItem; only MenuAbout sets it.
    bool aboutItem = false;
};

struct MenuDesign {
    const char* name;
    const char* text;
    std::vector<EntryDesign> entries;
};

const MenuDesign kFileMenu{"FileMenu", "&File", {{"FileExit", "Exit", "F4"}}};

// An empty shortcut ("" for EditClear) is still passed to KeyboardShortcut, while nullptr skips
// that call; both separators, with the text "-", use nullptr.
const MenuDesign kEditMenu{"EditMenu",
                           "&Edit",
                           {
                               {"EditCut", "Cu&t", "Cmd+X"},
                               {"EditCopy", "&Copy", "Cmd+C"},
                               {"EditPaste", "&Paste", "Cmd+V"},
                               {"EditClear", "&Delete", ""},
                               {"UntitledMenu0", "-", nullptr},
                               {"EditSelectAll", "Select &All", "Cmd+A"},
                               {"UntitledSeparator", "-", nullptr},
                               {"MenuEditMode", "&Edit Mode", "Cmd+E"},
                           }};

const MenuDesign kHelpMenu{"HelpMenu",
                           "Help",
                           {
                               {"MenuHelp", "Help", "Cmd+?"},
                               {"MenuAbout", "About", "", true},
                           }};

// A menu is appended to the bar first, then each entry to the menu found on
// the bar by its name.
void BuildMenu(wl::MenuBar& bar, const MenuDesign& design)
{
    auto menu = std::make_shared<wl::MenuItem>();
    menu->Name(design.name);
    menu->AutoEnable(true);
    menu->Text(design.text);
    // The top-level item gets an empty shortcut, set explicitly.
    menu->KeyboardShortcut("");
    bar.Append(menu);

    for (const auto& entry : design.entries) {
        wl::Ref<wl::MenuItem> item =
            entry.aboutItem ? std::make_shared<wl::AppleMenuItem>() : std::make_shared<wl::MenuItem>();
        item->Name(entry.name);
        item->AutoEnable(true);
        item->Text(entry.text);
        if (entry.shortcut)
            item->KeyboardShortcut(entry.shortcut);
        // The menu is looked up on the bar by design.name, so this depends on the Append above
        // having added it under that name.
        wl::Deref(bar.Child(design.name), design.name).Append(item);
    }
}

// A function-local static, so the reference starts empty on first use and global::MenuBar1 can
// test it.
wl::Ref<MenuBar1>& Instance()
{
    static wl::Ref<MenuBar1> instance;
    return instance;
}

} // namespace

// Constructor runs only after make_shared, so the bar already exists when its menus are built.
wl::Ref<MenuBar1> MenuBar1::Create()
{
    auto bar = std::make_shared<MenuBar1>();
    bar->Constructor();
    return bar;
}

// Menus are appended in call order, so the bar reads File, Edit, Help.
void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
}

void MenuBar1::Untitled0() { BuildMenu(*this, kFileMenu); }
void MenuBar1::Untitled1() { BuildMenu(*this, kEditMenu); }
void MenuBar1::Untitled2() { BuildMenu(*this, kHelpMenu); }

namespace global {

wl::Ref<wordlark::MenuBar1> MenuBar1()
{
    if (!Instance())
        Instance() = wordlark::MenuBar1::Create();
    return Instance();
}

// After this, the next global::MenuBar1 call builds a fresh bar.
void ReleaseMenuBar1() { Instance().reset(); }

} // namespace global

} // namespace wordlark
