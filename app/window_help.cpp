#include "app/window_help.h"

namespace wordlark {

WindowHelp::WindowHelp() : wl::Window("WindowHelp") {}

void WindowHelp::Layout()
{
    _SetProperties({{"Width", 600}, {"Height", 400}, {"Title", std::string("Help")}, {"MaximizeButton", false}});
}

namespace global {
wl::Ref<wordlark::WindowHelp> WindowHelp()
{
    if (auto live = wl::Window::_GetImplicitWindow("WindowHelp"))
        return wl::Cast<wordlark::WindowHelp>(live);
    auto window = std::make_shared<wordlark::WindowHelp>();
    window->Constructor();
    return window;
}
} // namespace global

} // namespace wordlark
