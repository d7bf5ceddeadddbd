#pragma once
// The Help window: the program's help text in a read-only text area.

#include "platform/ui/controls.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"

namespace wordlark {

// Ten paragraphs, each ended by CR, with an empty line between them.
extern const char* const kHelpText;

class WindowHelp : public wl::Window {
public:
    WindowHelp();

    wl::Ref<wl::TextArea> TextArea1() const { return ControlAs<wl::TextArea>("TextArea1"); }
    wl::Ref<wl::PushButton> PushButtonClose() const { return ControlAs<wl::PushButton>("PushButtonClose"); }

    void PushButtonClose_Action(wl::PushButton& button);

protected:
    void Layout() override;
    void CreateControls() override;
    void _CreateControls0();
};

namespace global {
// The live Help window, built from its design when there is none.
wl::Ref<wordlark::WindowHelp> WindowHelp();
} // namespace global

} // namespace wordlark
