#pragma once
// The About window: logo, product name, version, copyright, and a link to the
// maker's web site.

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

#include <string>

namespace wordlark {

// The maker's web site, opened by the link.
inline constexpr const char* kMakerWebAddress = "https://wordlark.org/";

class WindowAbout : public wl::Window {
public:
    WindowAbout();

    wl::Ref<wl::PushButton> PushButton1() const { return ControlAs<wl::PushButton>("PushButton1"); }
    wl::Ref<wl::Label> StaticText1() const { return ControlAs<wl::Label>("StaticText1"); }
    wl::Ref<wl::Label> StaticText2() const { return ControlAs<wl::Label>("StaticText2"); }
    wl::Ref<wl::Label> StaticText4() const { return ControlAs<wl::Label>("StaticText4"); }
    wl::Ref<wl::Canvas> Canvas1() const { return ControlAs<wl::Canvas>("Canvas1"); }
    wl::Ref<wl::Label> StaticText5() const { return ControlAs<wl::Label>("StaticText5"); }
    wl::Ref<wl::Label> Label1() const { return ControlAs<wl::Label>("Label1"); }

    void PushButton1_Action(wl::PushButton& button);
    bool Label1_MouseDown(wl::Label& label, int x, int y);
    void Label1_MouseEnter(wl::Label& label);
    void Label1_MouseExit(wl::Label& label);

protected:
    void Layout() override;
    void CreateControls() override;
    void _CreateControls0();
};

namespace global {
// The live About window, built from its design when there is none.
wl::Ref<wordlark::WindowAbout> WindowAbout();
} // namespace global

} // namespace wordlark
