// The keyboard's way through each window: Tab and Shift+Tab visit the
// controls in the order of their designed TabIndex, leave out the hidden ones
// and come round again; the Tab key never types into a text area.

#include "app/app.h"
#include "app/window_about.h"
#include "app/window_help.h"
#include "setup/window_setup_picture.h"
#include "setup/window_setup_tabs.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"
#include "support/board_fixture.h"
#include "support/designed_window.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

using namespace wordlark;

namespace {

class KeyboardOrderTest : public wltest::BoardTest {};

// The control of `window` that holds the keyboard focus, by name: the one
// whose widget has the focus or holds the part that has it (a panel's tab
// bar). Empty when the focus is on no control of the window.
std::string FocusedControl(const wl::Window& window)
{
    for (QWidget* part = QApplication::focusWidget(); part; part = part->parentWidget()) {
        auto control = std::dynamic_pointer_cast<wl::RectControl>(window._ControlByName(part->objectName().toStdString()));
        if (control && control->widget() == part)
            return control->Name();
    }
    return {};
}

// The controls the focus reaches from the first of `order`, one key press of
// `key` (and `modifiers`) at a time, as many presses as `order` has controls.
std::vector<std::string> Walk(const wl::Window& window, const std::vector<std::string>& order, Qt::Key key,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    std::vector<std::string> reached;
    for (size_t i = 0; i < order.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, key, modifiers);
        reached.push_back(FocusedControl(window));
    }
    return reached;
}

} // namespace

TEST_F(KeyboardOrderTest, TabFollowsTheDesignedOrderInEveryWindowAndLeavesOutHiddenControls)
{
    struct Case {
        const char* name;
        std::function<wl::Ref<wl::Window>()> open;
        // The controls Tab reaches, from the first; it then comes back to it.
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"main window in user mode", [] { return wl::Window::_GetImplicitWindow("WindowMain"); },
         {"EditFieldSpeech", "PushButtonClear", "PushButtonStop", "PushButtonSpeak", "TabPanelMain"}},
        // Speak, Stop and Clear are hidden, Edit Tabs is shown.
        {"main window in edit mode",
         [] {
             global::App()->_MenuEditMode_Action();
             return wl::Window::_GetImplicitWindow("WindowMain");
         },
         {"EditFieldSpeech", "PushButtonEditTabs", "TabPanelMain"}},
        {"picture setup", [] { return wl::Ref<wl::Window>(global::WindowSetupPicture()); },
         {"EditFieldSpeech", "PushButtonClearText", "PushButtonChangePicture", "PushButtonCancel", "PushButtonSave"}},
        {"tab setup", [] { return wl::Ref<wl::Window>(global::WindowSetupTabs()); },
         {"PushButtonClearCancel", "PushButtonSave", "EditField1", "EditField2", "EditField3", "EditField4",
          "EditField5", "EditField6", "EditField7", "EditField8", "EditField9", "EditField10", "EditField11"}},
        {"About", [] { return wl::Ref<wl::Window>(global::WindowAbout()); }, {"PushButton1"}},
        {"Help", [] { return wl::Ref<wl::Window>(global::WindowHelp()); }, {"TextArea1", "PushButtonClose"}},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = c.open();
        ASSERT_TRUE(window);
        window->Show();
        QWidget* frame = window->frameWidget();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        auto first = window->ControlAs<wl::RectControl>(c.order.front());
        ASSERT_TRUE(first);
        first->widget()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(FocusedControl(*window), c.order.front());

        std::vector<std::string> forward(c.order.begin() + 1, c.order.end());
        forward.push_back(c.order.front());
        EXPECT_EQ(Walk(*window, c.order, Qt::Key_Tab), forward);
        std::vector<std::string> backward(c.order.rbegin(), c.order.rend());
        EXPECT_EQ(Walk(*window, c.order, Qt::Key_Backtab, Qt::ShiftModifier), backward);
        if (window->ClassName() != "WindowMain")
            window->Close();
        wltest::ProcessEvents();
    }
}

// Controls of kinds made of parts, and a control on a page of a panel, take
// their places by TabIndex too, whatever the order of their creation.
TEST_F(KeyboardOrderTest, CompoundControlsAndControlsOnPagesTakeTheirDesignedPlaces)
{
    using wltest::Box;
    wl::RunStartup([] { return 0; });
    auto window = std::make_shared<wltest::DesignedWindow<wl::Window>>(
        "DesignedWindow", wl::PropertyList{{"Width", 400}, {"Height", 300}},
        std::vector<wl::ControlDesign>{
            {wl::Make<wl::PushButton>, "Last", Box(10, 10, 80, 30, {{"Caption", std::string("Last")}, {"TabIndex", 7}}),
             nullptr},
            {wl::Make<wl::EditField>, "OldField", Box(100, 10, 120, 25, {{"TabIndex", 5}}), nullptr},
            {wl::Make<wl::PushButton>, "Unordered", Box(230, 10, 80, 30), nullptr},
            {wl::Make<wl::TabPanel>, "Tabs",
             Box(10, 60, 380, 200, {{"TabDefinition", std::string("One\rTwo")}, {"TabIndex", 0}}), nullptr},
            {wl::Make<wl::PushButton>, "OnPage",
             Box(20, 120, 80, 30,
                 {{"Caption", std::string("On page")}, {"InitialParent", std::string("Tabs")}, {"TabPanelIndex", 1},
                  {"TabIndex", 3}}),
             nullptr},
        });
    window->Constructor();
    window->Show();
    window->frameWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->frameWidget()));
    window->ControlAs<wl::TabPanel>("Tabs")->widget()->findChild<QTabBar*>()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusedControl(*window), "Tabs");
    // A control without a TabIndex keeps the place its creation gave it,
    // after every control created before it.
    const std::vector<std::string> order = {"Tabs", "OnPage", "OldField", "Last", "Unordered"};
    std::vector<std::string> forward(order.begin() + 1, order.end());
    forward.push_back(order.front());
    EXPECT_EQ(Walk(*window, order, Qt::Key_Tab), forward);
    window->Close();
}

// The text area takes no Tab: the key moves on to Clear, and what was typed
// stays as it was, also when the text ends in a new line.
TEST_F(KeyboardOrderTest, TabLeavesTheTextAreaForClearAndTypesNothing)
{
    auto main = Start();
    main->Show();
    main->frameWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main->frameWidget()));
    QWidget* area = main->EditFieldSpeech()->widget();
    area->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(area, "I want");
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClick(area, Qt::Key_Tab);
    EXPECT_EQ(FocusedControl(*main), "PushButtonClear");
    EXPECT_EQ(main->EditFieldSpeech()->Text(), "I want\r");
    // Back with Shift+Tab, the keys go on into the text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusedControl(*main), "EditFieldSpeech");
    QTest::keyClicks(area, "water");
    EXPECT_EQ(main->EditFieldSpeech()->Text(), "I want\rwater");
}
