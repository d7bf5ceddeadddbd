#include "app/app.h"

#include "app/picture_store.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "board/window_main.h"

namespace wordlark {

App::App() { Constructor(); }

// Runs to its end before the main window opens, which relies on the store.
void App::Event_Open() { CreatePictureStoreIfMissing(); }

void App::Event_EnableMenuItems()
{
    wl::Deref(global::MenuEditMode(), "MenuEditMode").Enabled(true);
    wl::Deref(global::MenuAbout(), "MenuAbout").Enabled(true);
    wl::Deref(global::MenuHelp(), "MenuHelp").Enabled(true);
    wl::Deref(global::FileExit(), "FileExit").Enabled(true);
}

namespace {
void ShowControl(wl::Ref<wl::PushButton> button, bool visible) { wl::Deref(button, "a main window button").Visible(visible); }
} // namespace

bool App::_MenuEditMode_Action()
{
    if (!EditMode) {
        EditMode = true;
        wl::Deref(global::MenuEditMode(), "MenuEditMode").Text("User Mode");
        ShowControl(global::WindowMain()->PushButtonEditTabs(), true);
        ShowControl(global::WindowMain()->PushButtonClear(), false);
        ShowControl(global::WindowMain()->PushButtonSpeak(), false);
        ShowControl(global::WindowMain()->PushButtonStop(), false);
        wl::Deref(global::WindowMain()->StaticTextUserMode(), "StaticTextUserMode").Text("Edit Mode");
    } else {
        EditMode = false;
        CloseSetupPicture();
        wl::Deref(global::MenuEditMode(), "MenuEditMode").Text("Edit Mode");
        ShowControl(global::WindowMain()->PushButtonEditTabs(), false);
        ShowControl(global::WindowMain()->PushButtonClear(), true);
        ShowControl(global::WindowMain()->PushButtonSpeak(), true);
        ShowControl(global::WindowMain()->PushButtonStop(), true);
        wl::Deref(global::WindowMain()->StaticTextUserMode(), "StaticTextUserMode").Text("User Mode");
    }
    return false;
}

// No picture setup dialog is left open in user mode. Only a live one is
// closed: building one just to close it would flash it on the screen.
void App::CloseSetupPicture()
{
    if (auto dialog = wl::Window::_GetImplicitWindow("WindowSetupPicture"))
        dialog->Close();
}

bool App::_MenuAbout_Action()
{
    wl::Deref(global::WindowAbout(), "WindowAbout").ShowModal();
    return false;
}

bool App::_MenuHelp_Action()
{
    wl::Deref(global::WindowHelp(), "WindowHelp").ShowModal();
    return false;
}

bool App::_FileExit_Action()
{
    // Changes still waiting to be written are written first, or let go by
    // the user's choice.
    if (auto main = std::dynamic_pointer_cast<WindowMain>(wl::Window::_GetImplicitWindow("WindowMain")))
        main->WriteWaitingChangesBeforeQuit();
    Quit(0);
    return true;
}

namespace global {

wl::Ref<wordlark::App> App() { return std::dynamic_pointer_cast<wordlark::App>(wl::RunningApplication()); }

namespace {
template <class Item>
wl::Ref<Item> LookUpItem(const char* name)
{
    auto bar = wl::Deref(App(), "App").MenuBar();
    return wl::Cast<Item>(wl::Deref(bar, "the application's menu bar")._Lookup(name));
}
} // namespace

wl::Ref<wl::MenuItem> MenuEditMode() { return LookUpItem<wl::MenuItem>("MenuEditMode"); }
wl::Ref<wl::AppleMenuItem> MenuAbout() { return LookUpItem<wl::AppleMenuItem>("MenuAbout"); }
wl::Ref<wl::MenuItem> MenuHelp() { return LookUpItem<wl::MenuItem>("MenuHelp"); }
wl::Ref<wl::MenuItem> FileExit() { return LookUpItem<wl::MenuItem>("FileExit"); }

} // namespace global

} // namespace wordlark
