// What a screen reader announces for each control of each window, read where
// the desktop's accessibility bridge reads it: a control that shows text by
// that text, a field by the label that stands for it or by what it holds, the
// tab panel by its selected tab, and never a control's internal name. The
// board's own words are announced exactly as typed.

#include "app/app.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "setup/window_setup_picture.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"

#include <QAccessible>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace wordlark;

namespace {

std::string Announced(const wl::Control& control)
{
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(control.widget());
    return shown ? shown->text(QAccessible::Name).toStdString() : "<not accessible>";
}

const std::string kAmpersand = "Salt & Pepper";
const std::string kMarkup = "<b>Big</b>";

class AccessibleNamesTest : public wltest::BoardTest {
protected:
    // A board whose tabs 2 and 4 are named with what could pass for a
    // shortcut mark and for markup, and whose tab 3 has no name at all.
    void MakeOddlyNamedTabs()
    {
        MakeStore();
        ChangeStore("update Tabs set Text = '" + kAmpersand + "' where ID = 2");
        ChangeStore("update Tabs set Text = '' where ID = 3");
        ChangeStore("update Tabs set Text = '" + kMarkup + "' where ID = 4");
    }
};

} // namespace

TEST_F(AccessibleNamesTest, EveryControlOfEveryWindowIsAnnouncedByWhatItIsFor)
{
    MakeOddlyNamedTabs();
    auto main = Start();

    using Names = std::map<std::string, std::string>;
    Names tabSetup = {{"PushButtonClearCancel", "Cancel"},
                      {"PushButtonSave", "Save Changes"},
                      {"StaticTextTitle", "Edit Mode - Tab Setup"},
                      {"StaticText15", "Current Tab Name"},
                      {"StaticText12", "New Tab Name"},
                      {"Line1", ""}};
    for (int row = 1; row <= kTabCount; ++row) {
        // The row's label shows the tab's old name: the field goes by its tab.
        tabSetup["EditField" + std::to_string(row)] = "Tab " + std::to_string(row);
        tabSetup["StaticText" + std::to_string(row)] = main->TabPanelMain()->Caption(row - 1);
    }
    ASSERT_EQ(tabSetup["StaticText2"], kAmpersand);
    ASSERT_EQ(tabSetup["StaticText3"], "");

    struct Case {
        const char* window;
        std::function<wl::Ref<wl::Window>()> open;
        Names names; // every control but the picture cells
    };
    const Case cases[] = {
        {"main window", [main] { return wl::Ref<wl::Window>(main); },
         {{"PushButtonEditTabs", "Edit Tabs"},
          {"PushButtonClear", "Clear"},
          {"StaticTextUserMode", "User Mode"},
          {"StaticTextUserMode1", "Text Area:"},
          {"PushButtonStop", "Stop"},
          {"PushButtonSpeak", "Speak"},
          {"EditFieldSpeech", "Text Area"},
          {"TabPanelMain", "Tab 1"},
          {"Label1", "wordlark.org"}}},
        {"picture setup", [] { return wl::Ref<wl::Window>(global::WindowSetupPicture()); },
         {{"EditFieldSpeech", "Words"},
          {"CanvasSetup", "Picture preview"},
          {"PushButtonClearText", "Clear Text"},
          {"PushButtonChangePicture", "Change Picture"},
          {"PushButtonCancel", "Cancel"},
          {"PushButtonSave", "Save Changes"},
          {"StaticText1", "Edit Mode - Picture Setup"}}},
        {"tab setup", [] { return wl::Ref<wl::Window>(global::WindowSetupTabs()); }, tabSetup},
        {"About", [] { return wl::Ref<wl::Window>(global::WindowAbout()); },
         {{"PushButton1", "Ok"},
          {"StaticText1", "Wordlark"},
          {"StaticText2", "v. 1.3"},
          {"StaticText4", "\u00a9 2026 Wordlark developers"},
          {"Canvas1", "Wordlark logo"},
          {"StaticText5", " Please Support Us By Making A Contribution At: "},
          {"Label1", "wordlark.org"}}},
        {"Help", [] { return wl::Ref<wl::Window>(global::WindowHelp()); },
         {{"TextArea1", "Help text"}, {"PushButtonClose", "Close"}}},
    };
    for (const auto& c : cases) {
        auto window = c.open();
        ASSERT_TRUE(window);
        int cells = 0;
        for (int i = 0; i < window->ControlCount(); ++i) {
            const wl::Control& control = *window->Control(i);
            SCOPED_TRACE(std::string(c.window) + " " + control.Name());
            // Code and tests still find every control by its name.
            EXPECT_EQ(control.widget()->objectName().toStdString(), control.Name());
            const std::string announced = Announced(control);
            EXPECT_NE(announced, control.Name());
            if (dynamic_cast<const CanvasClass*>(&control)) {
                ++cells;
                continue;
            }
            auto designed = c.names.find(control.Name());
            ASSERT_NE(designed, c.names.end()) << "no name given in this table";
            EXPECT_EQ(announced, designed->second);
        }
        EXPECT_EQ(window->ControlCount() - cells, static_cast<int>(c.names.size())) << c.window;
        if (window != main)
            window->Close();
        wltest::ProcessEvents();
    }
}

// The panel goes by the tab the user is on, its name exactly as typed.
TEST_F(AccessibleNamesTest, TheTabPanelIsAnnouncedByItsSelectedTab)
{
    MakeOddlyNamedTabs();
    auto main = Start();
    auto panel = main->TabPanelMain();
    struct Case {
        int tab; // 0-based
        std::string name;
    };
    for (const Case& c : {Case{1, kAmpersand}, Case{3, kMarkup}, Case{2, ""}, Case{10, "Tab 11"}, Case{0, "Tab 1"}}) {
        SCOPED_TRACE(c.tab);
        panel->Value(c.tab);
        EXPECT_EQ(Announced(*panel), c.name);
    }

    // A renamed tab is announced by its new name.
    panel->Value(1);
    ChangeStore("update Tabs set Text = 'Drinks & <i>Snacks</i>' where ID = 2");
    main->LoadTabs();
    EXPECT_EQ(Announced(*panel), "Drinks & <i>Snacks</i>");
}

// A screen reader reads the cells of each tab as they lie on the screen, row by
// row and left to right, whatever order they were made in.
TEST_F(AccessibleNamesTest, TheCellsOfEveryTabAreReadRowByRowLeftToRight)
{
    auto main = Start();
    for (int tab = 1; tab <= kTabCount; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        const int first = kCellsPerTab * (tab - 1) + 1;
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(main->CClassA[first]->widget()->parentWidget());
        ASSERT_TRUE(page);
        std::vector<std::string> read, onScreen;
        for (int i = 0; i < page->childCount(); ++i)
            read.push_back(page->child(i)->object()->objectName().toStdString());
        for (int n = first; n < first + kCellsPerTab; ++n)
            onScreen.push_back("CanvasClass" + std::to_string(n));
        EXPECT_EQ(read, onScreen);
    }
}

// The tab the user is on is the selected one of the tab list, wherever the
// keyboard focus is; it is the focused one only while the tab list has the
// focus.
TEST_F(AccessibleNamesTest, TheCurrentTabIsSelected)
{
    auto main = Start();
    main->Show();
    main->frameWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main->frameWidget()));
    auto panel = main->TabPanelMain();
    QTabBar* bar = panel->widget()->findChild<QTabBar*>();
    ASSERT_TRUE(bar);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->role(), QAccessible::PageTabList);
    struct Case {
        int tab; // 0-based
        bool focusOnTabs;
    };
    for (const Case& c : {Case{0, false}, Case{0, true}, Case{4, true}, Case{10, false}, Case{2, false}}) {
        SCOPED_TRACE("tab " + std::to_string(c.tab + 1) + (c.focusOnTabs ? ", focus on the tabs" : ", focus in the text"));
        panel->Value(c.tab);
        (c.focusOnTabs ? static_cast<QWidget*>(bar) : main->EditFieldSpeech()->widget())->setFocus(Qt::TabFocusReason);
        wltest::ProcessEvents();
        // The tabs, then the bar's scroll buttons.
        ASSERT_GE(list->childCount(), kTabCount);
        for (int i = 0; i < kTabCount; ++i) {
            SCOPED_TRACE("page tab " + std::to_string(i + 1));
            QAccessibleInterface* tab = list->child(i);
            ASSERT_TRUE(tab);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->text(QAccessible::Name).toStdString(), "Tab " + std::to_string(i + 1));
            EXPECT_TRUE(tab->state().selectable);
            EXPECT_EQ(bool(tab->state().selected), i == c.tab);
            EXPECT_EQ(bool(tab->state().focused), c.focusOnTabs && i == c.tab);
        }
    }
}
