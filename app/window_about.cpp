#include "app/window_about.h"

namespace wordlark {

WindowAbout::WindowAbout() : wl::Window("WindowAbout") {}

void WindowAbout::Layout()
{
    _SetProperties({{"Width", 377}, {"Height", 267}, {"Title", std::string("About:    Wordlark")},
                    {"Resizeable", false}, {"MaximizeButton", false}, {"MinimizeButton", false}});
}

namespace global {
wl::Ref<wordlark::WindowAbout> WindowAbout()
{
    if (auto live = wl::Window::_GetImplicitWindow("WindowAbout"))
        return wl::Cast<wordlark::WindowAbout>(live);
    auto window = std::make_shared<wordlark::WindowAbout>();
    window->Constructor();
    return window;
}
} // namespace global

} // namespace wordlark
