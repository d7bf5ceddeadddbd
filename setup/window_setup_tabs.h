#pragma once
// The tab setup dialog: gives the eleven tabs new names and writes them to the
// picture store. Row n stands for tab n.

#include "platform/ui/buttons.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"

#include <string>
#include <vector>

namespace wordlark {

class WindowSetupTabs : public wl::Window {
public:
    WindowSetupTabs();

    // Row n's text field (the new name) and label (the current name), n from 1
    // to 11.
    wl::Ref<wl::TextField> EditFieldN(int n) const;
    wl::Ref<wl::Label> StaticTextN(int n) const;

    void PushButtonClearCancel_Action(wl::PushButton& button);
    void PushButtonSave_Action(wl::PushButton& button);
    void Event_Open() override;

    void _CreateControls0();

protected:
    void Layout() override;
    void CreateControls() override;

private:
    // Row n's field as it stood when the dialog opened: a field still equal
    // to it was not changed by the user and is not written.
    std::vector<std::string> m_shown;
};

namespace global {
wl::Ref<wordlark::WindowSetupTabs> WindowSetupTabs();
} // namespace global

} // namespace wordlark
