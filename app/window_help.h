#pragma once

#include "platform/window.h"

namespace wordlark {

class WindowHelp : public wl::Window {
public:
    WindowHelp();

protected:
    void Layout() override;
};

namespace global {
// The live Help window, built from its design when there is none.
wl::Ref<wordlark::WindowHelp> WindowHelp();
} // namespace global

} // namespace wordlark
