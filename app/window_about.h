#pragma once

#include "platform/window.h"

namespace wordlark {

class WindowAbout : public wl::Window {
public:
    WindowAbout();

protected:
    void Layout() override;
};

namespace global {
// The live About window, built from its design when there is none.
wl::Ref<wordlark::WindowAbout> WindowAbout();
} // namespace global

} // namespace wordlark
