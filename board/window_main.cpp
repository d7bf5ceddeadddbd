#include "board/window_main.h"

#include "app/menubar1.h"

namespace wordlark {

WindowMain::WindowMain() : wl::Window("WindowMain") {}

void WindowMain::Layout()
{
    MenuBar(global::MenuBar1());
    _SetProperties({
        {"Placement", 0},      {"Width", 835},          {"Height", 533},
        {"MinWidth", 600},     {"MinHeight", 440},      {"MaxWidth", 32000},
        {"MaxHeight", 32000},  {"Frame", 0},            {"Composite", true},
        {"HasBackColor", true}, {"BackColor", wl::RGB(243, 242, 215)}, {"Title", std::string("Wordlark")},
        {"Visible", true},     {"FullScreen", false},   {"MenuBarVisible", true},
        {"CloseButton", true}, {"Resizeable", true},    {"LiveResize", true},
        {"MaximizeButton", true}, {"MinimizeButton", true}, {"MacProcID", 0},
    });
}

namespace global {
wl::Ref<wordlark::WindowMain> WindowMain() { return wl::ImplicitWindow<wordlark::WindowMain>("WindowMain"); }
} // namespace global

} // namespace wordlark
