#pragma once
// The application object: the edit-mode flag and the menu commands.

#include "platform/ui/application.h"

namespace wordlark {

class App : public wl::Application {
public:
    App();

    // True while edit mode is on; every run starts in user mode.
    bool EditMode = false;

    void Event_EnableMenuItems() override;
    void Event_Open() override;

    bool _MenuEditMode_Action();
    bool _MenuAbout_Action();
    bool _MenuHelp_Action();
    bool _FileExit_Action();

    void Constructor() {}

private:
    void CloseSetupPicture();
};

namespace global {
// The running application object, or nil before start-up has registered it.
wl::Ref<wordlark::App> App();

// The menu items of the program's commands, looked up afresh by name below the
// application's menu bar on every call; nil when there is none.
wl::Ref<wl::MenuItem> MenuEditMode();
wl::Ref<wl::AppleMenuItem> MenuAbout();
wl::Ref<wl::MenuItem> MenuHelp();
wl::Ref<wl::MenuItem> FileExit();
} // namespace global

} // namespace wordlark
