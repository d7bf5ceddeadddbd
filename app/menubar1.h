#pragma once
// The program's one menu bar: File, Edit and Help. The same object is the
// application's menu bar and the main window's.

#include "platform/ui/menu.h"

namespace wordlark {

class MenuBar1 : public wl::MenuBar {
public:
    // Creates the bar and builds its three menus.
    static wl::Ref<MenuBar1> Create();

    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
};

namespace global {
// The single menu bar, built on the first call.
wl::Ref<wordlark::MenuBar1> MenuBar1();
// Releases the menu bar at shut-down.
void ReleaseMenuBar1();
} // namespace global

} // namespace wordlark
