// What the user and assistive technology see of the windows and menus: titles,
// window kinds and boxes, separators.

#include "app/app.h"
#include "app/menubar1.h"
#include "app/startup.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "platform/ui/application.h"
#include "platform/files/files.h"
#include "support/seams.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

using namespace wordlark;

namespace {

// Points resources at the build's share folder and runs startup with _Startup, so the global
// windows and menu bar the tests query exist.
class WindowLookTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::SetResourcesFolderForTesting(WORDLARK_BINARY_DIR "/share/wordlark");
        wl::RunStartup(_Startup);
    }
};

// One row per window: how to open it, and the title, accessible role and title-bar boxes it must
// show.
struct DesignedWindow {
    const char* className;
    std::function<wl::Ref<wl::Window>()> open;
    const char* title;
    QAccessible::Role role;
    bool minimizeBox, maximizeBox;
};

// The main and help windows are normal windows, the help one without a maximize box; About is a
// dialog with neither box, and its title's spaces are part of what is expected.
const DesignedWindow kDesignedWindows[] = {
    {"WindowMain", [] { return wl::Window::_GetImplicitWindow("WindowMain"); }, "Wordlark", QAccessible::Window,
     true, true},
    {"WindowHelp", [] { return global::WindowHelp(); }, "Help", QAccessible::Window, true, false},
    {"WindowAbout", [] { return global::WindowAbout(); }, "About:    Wordlark", QAccessible::Dialog, false, false},
};

} // namespace

TEST_F(WindowLookTest, WindowsAreAnnouncedByTheirKindUnderTheirTitle)
{
    for (const auto& designed : kDesignedWindows) {
        SCOPED_TRACE(designed.className);
        auto window = designed.open();
        ASSERT_TRUE(window);
        QWidget* frame = window->frameWidget();
        EXPECT_EQ(frame->windowTitle().toStdString(), designed.title);

        QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(frame);
        ASSERT_NE(announced, nullptr);
        EXPECT_EQ(announced->role(), designed.role);
        // Assistive technology must read the window title as the window's accessible name.
        EXPECT_EQ(announced->text(QAccessible::Name).toStdString(), designed.title);
        // The desktop's accessibility tree finds the window among the program's.
        QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
        ASSERT_NE(program, nullptr);
        // A non-negative index means the window is listed among the application's accessible
        // children.
        EXPECT_GE(program->indexOfChild(announced), 0);
    }
}

TEST_F(WindowLookTest, EachWindowAsksForExactlyTheBoxesItsDesignNames)
{
    for (const auto& designed : kDesignedWindows) {
        SCOPED_TRACE(designed.className);
        auto window = designed.open();
        ASSERT_TRUE(window);
        const Qt::WindowFlags flags = window->frameWidget()->windowFlags();
        // With CustomizeWindowHint the toolkit shows only the hints given, so the minimize and
        // maximize flags below decide exactly which boxes appear.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), designed.minimizeBox);
        EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), designed.maximizeBox);
        // A window has the Dialog type exactly when its designed role is Dialog.
        EXPECT_EQ(window->frameWidget()->windowType() == Qt::Dialog, designed.role == QAccessible::Dialog);
    }
}

TEST_F(WindowLookTest, EditMenuSeparatorsAreLinesWithoutText)
{
    auto& edit = wl::Deref(global::MenuBar1()->Child("EditMenu"));
    QMenu* shown = edit.menu();
    ASSERT_NE(shown, nullptr);
    int separators = 0;
    for (int i = 0; i < edit.Count(); ++i) {
        auto item = edit.Item(i);
        SCOPED_TRACE(item->Name());
        QAction* action = item->action();
        // Every item's action must be the one shown in the menu, or the checks below would test an
        // entry nobody sees.
        ASSERT_TRUE(shown->actions().contains(action));
        // The program still reads the designed text.
        EXPECT_EQ(item->IsSeparator(), item->Text() == "-");
        EXPECT_EQ(action->isSeparator(), item->IsSeparator());
        if (!item->IsSeparator()) {
            EXPECT_FALSE(action->text().isEmpty());
            continue;
        }
        ++separators;
        EXPECT_TRUE(action->text().isEmpty());
        // What assistive technology is told of the shown entry.
        const int index = static_cast<int>(shown->actions().indexOf(action));
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(shown);
        ASSERT_NE(menu, nullptr);
        QAccessibleInterface* entry = menu->child(index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->role(), QAccessible::Separator);
        EXPECT_TRUE(entry->text(QAccessible::Name).isEmpty());
    }
    // The Edit menu is expected to hold two separators.
    EXPECT_EQ(separators, 2);
}

TEST_F(WindowLookTest, AnEntryThatStopsBeingASeparatorShowsItsText)
{
    // A lone item set first to "-" and then to real text must turn back into an ordinary entry
    // showing that text.
    wl::MenuItem item;
    item.Text("-");
    item.Text("User Mode");
    EXPECT_FALSE(item.action()->isSeparator());
    EXPECT_EQ(item.action()->text().toStdString(), "User Mode");
}
