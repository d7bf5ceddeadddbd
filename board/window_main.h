#pragma once
// The main window, the picture board.

#include "platform/window.h"

namespace wordlark {

class WindowMain : public wl::Window {
public:
    WindowMain();

protected:
    void Layout() override;
};

namespace global {
// The live main window, built and opened when there is none.
wl::Ref<wordlark::WindowMain> WindowMain();
} // namespace global

} // namespace wordlark
