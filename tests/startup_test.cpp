// Start-up, the application object and the menu bar.

#include "app/app.h"
#include "app/menubar1.h"
#include "app/startup.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "support/seams.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

using namespace wordlark;

namespace {

// Adds nothing to the runtime fixture; it gives these tests their own suite name.
class StartupTest : public wltest::RuntimeTest {};

// Lists direct children only, in menu order.
std::vector<std::string> Names(const wl::MenuItem& parent)
{
    std::vector<std::string> names;
    for (int i = 0; i < parent.Count(); ++i)
        names.push_back(parent.Item(i)->Name());
    return names;
}

// Searches at every depth: each item adds 1 when its name matches, plus the matches below it. For
// example, MenuEditMode inside EditMenu counts once at the bar.
int CountNamed(const wl::MenuItem& parent, const std::string& name)
{
    int count = 0;
    for (int i = 0; i < parent.Count(); ++i) {
        auto item = parent.Item(i);
        count += item->Name() == name;
        count += CountNamed(*item, name);
    }
    return count;
}

} // namespace

TEST_F(StartupTest, MenuBarHasFileEditHelpWithTheirEntriesInOrder)
{
    auto bar = global::MenuBar1();
    EXPECT_EQ(Names(*bar), (std::vector<std::string>{"FileMenu", "EditMenu", "HelpMenu"}));
    EXPECT_EQ(bar->Item(0)->Text(), "&File");
    EXPECT_EQ(bar->Item(1)->Text(), "&Edit");
    EXPECT_EQ(bar->Item(2)->Text(), "Help");
    EXPECT_EQ(Names(*bar->Child("FileMenu")), (std::vector<std::string>{"FileExit"}));
    EXPECT_EQ(Names(*bar->Child("EditMenu")),
              (std::vector<std::string>{"EditCut", "EditCopy", "EditPaste", "EditClear", "UntitledMenu0",
                                        "EditSelectAll", "UntitledSeparator", "MenuEditMode"}));
    EXPECT_EQ(Names(*bar->Child("HelpMenu")), (std::vector<std::string>{"MenuHelp", "MenuAbout"}));

    auto edit = bar->Child("EditMenu");
    // The two separators sit at positions 4 and 6 of the Edit menu. The count below checks that no
    // other entry is a separator.
    EXPECT_TRUE(edit->Item(4)->IsSeparator());
    EXPECT_TRUE(edit->Item(6)->IsSeparator());
    const auto entries = Names(*edit);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const auto& n) { return edit->Child(n)->IsSeparator(); }),
              2);
}

TEST_F(StartupTest, MenuEntriesCarryTheirTextsAndShortcuts)
{
    struct Case {
        const char* name;
        const char* text;
        const char* shortcut;
        const char* toolkitShortcut;
    };
    const Case cases[] = {
        {"FileExit", "Exit", "F4", "F4"},
        {"EditCut", "Cu&t", "Cmd+X", "Ctrl+X"},
        {"EditCopy", "&Copy", "Cmd+C", "Ctrl+C"},
        {"EditPaste", "&Paste", "Cmd+V", "Ctrl+V"},
        {"EditClear", "&Delete", "", ""},
        {"EditSelectAll", "Select &All", "Cmd+A", "Ctrl+A"},
        {"MenuEditMode", "&Edit Mode", "Cmd+E", "Ctrl+E"},
        {"MenuHelp", "Help", "Cmd+?", "Ctrl+?"},
        {"MenuAbout", "About", "", ""},
    };
    auto bar = global::MenuBar1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = bar->_Lookup(c.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->Text(), c.text);
        EXPECT_EQ(item->KeyboardShortcut(), c.shortcut);
        // Designed shortcuts use Cmd; the toolkit's action carries Ctrl in its portable text. An
        // empty design shortcut gives the action no shortcut.
        EXPECT_EQ(item->action()->shortcut().toString(QKeySequence::PortableText).toStdString(), c.toolkitShortcut);
        EXPECT_TRUE(item->AutoEnable());
    }
    // The About entry alone is checked for the AppleMenuItem type.
    EXPECT_TRUE(std::dynamic_pointer_cast<wl::AppleMenuItem>(bar->_Lookup("MenuAbout")));
}

TEST_F(StartupTest, EachCommandNameExistsOnceAndTheBarIsBuiltOnce)
{
    auto first = global::MenuBar1();
    auto second = global::MenuBar1();
    // Asking twice gives the same bar object, not a second one built on each call.
    EXPECT_EQ(first, second);
    for (const char* name : {"MenuEditMode", "MenuAbout", "MenuHelp", "FileExit"})
        EXPECT_EQ(CountNamed(*first, name), 1) << name;

    // Installing the bar in the main window adds no second set of menus.
    wl::RunStartup(_Startup);
    EXPECT_EQ(global::MenuBar1(), first);
    EXPECT_EQ(global::App()->MenuBar(), first);
    EXPECT_EQ(global::WindowMain()->MenuBar(), first);
    EXPECT_EQ(first->Count(), 3);
}

TEST_F(StartupTest, StartsInUserModeWithTheFourCommandsBound)
{
    wl::RunStartup(_Startup);
    auto app = global::App();
    ASSERT_TRUE(app);
    // The application starts in user mode, not edit mode.
    EXPECT_FALSE(app->EditMode);
    for (const char* name : {"MenuEditMode", "MenuAbout", "MenuHelp", "FileExit"})
        EXPECT_TRUE(app->HasMenuHandler(name)) << name;
    // Edit commands such as EditCut have no application handler.
    EXPECT_FALSE(app->HasMenuHandler("EditCut"));
    EXPECT_EQ(global::MenuAbout(), global::MenuBar1()->_Lookup("MenuAbout"));
}

TEST_F(StartupTest, CommandsAreEnabledWheneverMenusAreAskedFor)
{
    wl::RunStartup(_Startup);
    // An auto brace list needs one element type, so MenuAbout is converted to a Ref<wl::MenuItem>
    // like the others.
    auto items = {global::MenuEditMode(), wl::Ref<wl::MenuItem>(global::MenuAbout()), global::MenuHelp(),
                  global::FileExit()};
    for (const auto& item : items)
        item->Enabled(false);
    // The toolkit asks for the menus' state as a menu is about to show.
    emit global::MenuBar1()->Child("HelpMenu")->menu()->aboutToShow();
    for (const auto& item : items)
        EXPECT_TRUE(item->Enabled()) << item->Name();

    global::App()->EditMode = true;
    for (const auto& item : items)
        item->Enabled(false);
    // The second half calls the enabling directly in edit mode, which must enable the same four
    // items.
    global::App()->EnableMenuItems();
    for (const auto& item : items)
        EXPECT_TRUE(item->Enabled()) << item->Name();
}

TEST_F(StartupTest, EditModeCommandFlipsTheFlagAndTheItemText)
{
    wl::RunStartup(_Startup);
    auto app = global::App();
    // The handler returns false both times; each call flips EditMode and sets the item to name the
    // other mode.
    EXPECT_FALSE(app->_MenuEditMode_Action());
    EXPECT_TRUE(app->EditMode);
    EXPECT_EQ(global::MenuEditMode()->Text(), "User Mode");
    EXPECT_FALSE(app->_MenuEditMode_Action());
    EXPECT_FALSE(app->EditMode);
    EXPECT_EQ(global::MenuEditMode()->Text(), "Edit Mode");
}

TEST_F(StartupTest, FileExitEndsTheEventLoopWithStatusZero)
{
    wl::RunStartup(_Startup);
    // The trigger is queued to run once the event loop is running, so the loop's own exit status
    // can be checked.
    wltest::RunLater([] { global::FileExit()->action()->trigger(); });
    EXPECT_EQ(wl::RunEventLoop(), 0);
    // Called directly, the exit handler reports true.
    EXPECT_TRUE(global::App()->_FileExit_Action());
}

TEST_F(StartupTest, WholeProcessRegistersClassesAndExitsWithZero)
{
    // Queued before Main, so the loop that Main runs triggers Exit; argv is null-terminated as a C
    // main expects.
    wltest::RunLater([] { global::FileExit()->action()->trigger(); });
    char name[] = "wordlark";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(Main(1, argv), 0);

    const auto& classes = wl::RegisteredClasses();
    const std::vector<std::string> program = {"App",         "ElasticWindow",      "ElasticWindowControl",
                                              "CanvasClass", "MenuBar1",           "WindowMain",
                                              "WindowSetupPicture", "WindowAbout", "WindowSetupTabs",
                                              "WindowHelp"};
    // Guarantees that the subtractions below stay inside the list.
    ASSERT_GT(classes.size(), program.size());
    // The layer's classes first, then the program's ten in their order.
    EXPECT_EQ(std::vector<std::string>(classes.end() - static_cast<long>(program.size()), classes.end()), program);
    // The base Window class is registered before the program's ten.
    EXPECT_NE(std::find(classes.begin(), classes.end() - static_cast<long>(program.size()), "Window"),
              classes.end() - static_cast<long>(program.size()));
}

TEST_F(StartupTest, ExceptionInAHandlerIsReportedAndTheProgramGoesOn)
{
    // The wrapper catches only wl::RuntimeException, turning it into an exception_ptr to report;
    // any other exception leaves the wrapper, and a routine that throws nothing yields nullptr.
    wl::InstallExceptionWrapper([](const std::function<void()>& routine) -> std::exception_ptr {
        try {
            routine();
        } catch (const wl::RuntimeException&) {
            return std::current_exception();
        }
        return nullptr;
    });
    wl::RunStartup(_Startup);
    // Replaces the Help handler with one that always throws.
    global::App()->_AddMenuHandler("MenuHelp", []() -> bool { throw wl::NilObjectException("no help today"); });

    wltest::RunLater([] { global::MenuHelp()->action()->trigger(); });
    // Queued behind the Help trigger, so reaching it shows the loop survived the exception and
    // could still end with status 0.
    wltest::RunLater([] { global::FileExit()->action()->trigger(); }, 10);
    EXPECT_EQ(wl::RunEventLoop(), 0);

    // Exactly one message is shown, naming both the exception type and its text.
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_NE(messages->texts[0].find("NilObjectException"), std::string::npos);
    EXPECT_NE(messages->texts[0].find("no help today"), std::string::npos);
}

TEST_F(StartupTest, AboutAndHelpReturnFalseOnlyAfterTheirWindowHasClosed)
{
    wl::RunStartup(_Startup);
    auto app = global::App();
    // The About action returns only after its window closes, so the close is queued to run while
    // the action waits.
    wltest::RunLater([] { wl::Window::_GetImplicitWindow("WindowAbout")->Close(); });
    EXPECT_FALSE(app->_MenuAbout_Action());
    // After the action returns, the About window can no longer be found.
    EXPECT_FALSE(wl::Window::_GetImplicitWindow("WindowAbout"));
    wltest::RunLater([] { wl::Window::_GetImplicitWindow("WindowHelp")->Close(); });
    // The Help action follows the same pattern as About.
    EXPECT_FALSE(app->_MenuHelp_Action());
    EXPECT_FALSE(wl::Window::_GetImplicitWindow("WindowHelp"));
}
