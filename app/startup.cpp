#include "app/startup.h"

#include "app/app.h"
#include "app/file_types_pics.h"
#include "app/menubar1.h"
#include "board/board_links.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/core/after_first_paint.h"
#include "platform/ui/application.h"
#include "platform/ui/single_instance.h"
#include "platform/speech/speech.h"
#include "setup/setup_links.h"
#include "setup/window_setup_picture.h"
#include "setup/window_setup_tabs.h"

#include <memory>
#include <utility>

namespace wordlark {

namespace {

// The commands bound by item name, in this order.
const std::pair<const char*, bool (App::*)()> kMenuHandlers[] = {
    {"MenuEditMode", &App::_MenuEditMode_Action},
    {"MenuAbout", &App::_MenuAbout_Action},
    {"MenuHelp", &App::_MenuHelp_Action},
    {"FileExit", &App::_FileExit_Action},
};

std::exception_ptr CallProgramCode(const std::function<void()>& routine)
{
    try {
        routine();
    } catch (const wl::RuntimeException&) {
        return std::current_exception();
    }
    return nullptr;
}

const char* const kInstanceLockName = ".instance.lock";

} // namespace

std::unique_ptr<wl::SingleInstance> ClaimThisBoard()
{
    wl::Ref<wl::FolderItem> preferences = wl::SpecialFolder::Preferences();
    if (!preferences)
        return nullptr;
    wl::Ref<wl::FolderItem> folder;
    try {
        folder = PictureStoreFolder();
    } catch (const wl::RuntimeException&) {
        return nullptr;
    }
    // The store's folder is made here when missing, as the store's creation
    // would make it; when it cannot be, that creation tells the user why.
    if (folder->Kind() == wl::ItemKind::Missing)
        folder->CreateAsFolder();
    if (!folder->Directory())
        return nullptr;
    auto lockFile = folder->Child(kInstanceLockName);
    auto instance = std::make_unique<wl::SingleInstance>(preferences->NativePath(), wl::Deref(lockFile, "the lock file"));
    instance->OnActivate([] {
        if (auto window = wl::Window::_GetImplicitWindow("WindowMain"))
            wl::BringToFront(*window);
    });
    return instance;
}

void RegisterProgramClasses()
{
    for (const char* name : {"App", "ElasticWindow", "ElasticWindowControl", "CanvasClass", "MenuBar1", "WindowMain",
                             "WindowSetupPicture", "WindowAbout", "WindowSetupTabs", "WindowHelp"})
        wl::RegisterClass(name);
}

int Main(int argc, char** argv)
{
    wl::InitialiseRuntime(argc, argv);
    // Before anything is built: a second start for the same board only brings
    // the running copy to the front, so two copies never hold one board.
    auto instance = ClaimThisBoard();
    if (instance && instance->Result() == wl::SingleInstance::Outcome::OtherCopyAsked) {
        instance.reset();
        return wl::ShutdownRuntime();
    }
    wl::RegisterLibraryClasses();
    RegisterProgramClasses();
    _Main();
    Finalise();
    instance.reset();
    // Its thread ends before the workers' and the toolkit's.
    wl::StopSpeech();
    return wl::ShutdownRuntime();
}

int _Main()
{
    wl::InstallExceptionWrapper(CallProgramCode);
    // The voice loads and the speech service is reached on a thread of their
    // own once the board is shown: a press before that prepares them itself,
    // and the local voice is ready within milliseconds.
    wl::AfterFirstPaint(wl::PrepareSpeech);
    wl::RunStartup(_Startup);
    return wl::RunEventLoop();
}

int _Startup()
{
    _InitFileTypes();
    _NewAppInstance();
    _ApplicationAddMenuHandlers();
    _MakeDefaultView();
    return 0;
}

void _InitFileTypes() { FileTypesPics::_Initialize(); }

void _NewAppInstance()
{
    auto app = std::make_shared<App>();
    app->MenuBar(global::MenuBar1());
    wl::SetRunningApplication(app);
}

void _ApplicationAddMenuHandlers()
{
    App* app = &wl::Deref(global::App(), "App");
    for (const auto& [itemName, handler] : kMenuHandlers)
        app->_AddMenuHandler(itemName, [app, handler = handler] { return (app->*handler)(); });
}

void _MakeDefaultView()
{
    LinkBoard();
    global::WindowMain();
}

void LinkBoard()
{
    Links().editMode = [] { return wl::Deref(global::App(), "App").EditMode; };
    Links().showPictureSetup = [] { global::WindowSetupPicture()->ShowModal(); };
    Links().showTabSetup = [] { global::WindowSetupTabs()->ShowModal(); };
    SetupLinksOf().pictureFileFilter = [] { return std::string(*FileTypesPics::AllSupport()); };
}

void Finalise()
{
    TakeStoreProblemTold();
    wl::Window::ReleaseAllWindows();
    global::ReleaseMenuBar1();
    FileTypesPics::Release();
}

} // namespace wordlark
