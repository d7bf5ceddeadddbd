// The layer's control kinds: pages of panels in window coordinates, edge
// locks, the text controls, lines.

#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/canvas.h"
#include "platform/ui/choice_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/line.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"
#include "support/designed_window.h"
#include "support/seams.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <array>

namespace {

using wltest::Box;

// The parent comes last, as in the designs, after any Visible false.
wl::PropertyList OnPage(int left, int top, int page, wl::PropertyList more = {})
{
    // Box gives each cell 110 x 110 and appends the extra properties. The parent and page come
    // after them, so a "Visible" false in more is applied before the control is placed on its
    // page.
    auto list = Box(left, top, 110, 110, std::move(more));
    list.push_back({"InitialParent", std::string("TabPanelMain")});
    list.push_back({"TabPanelIndex", page});
    return list;
}

class ControlKindsTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // Startup runs with a main function that just returns 0, so each test starts with the
        // runtime already up.
        wl::RunStartup([] { return 0; });
    }

    // Zero minimum sizes keep the window from being held at a minimum when a test shrinks it. With
    // visible false, the window is built but not shown until Show.
    std::shared_ptr<wltest::DesignedWindow<wl::Window>> Build(std::vector<wl::ControlDesign> design,
                                                              bool visible = true)
    {
        auto window = std::make_shared<wltest::DesignedWindow<wl::Window>>(
            "DesignedWindow",
            wl::PropertyList{{"Width", 835}, {"Height", 533}, {"MinWidth", 0}, {"MinHeight", 0}, {"Visible", visible}},
            std::move(design));
        window->Constructor();
        return window;
    }

    static QPoint Shown(const wl::RectControl& c)
    {
        // Maps the widget's origin into the window's content widget, so a control on a tab page is
        // measured in window coordinates, whichever widget is its parent.
        return c.widget()->mapTo(c.Window()->contentWidget(), QPoint(0, 0));
    }
};

// Three tabs. Cell1 is on page 1, Cell2 on page 2, and Hidden on page 3, designed invisible. Every
// position is given in window coordinates, not relative to the panel.
std::vector<wl::ControlDesign> PanelWithCells()
{
    return {
        {wl::Make<wl::TabPanel>, "TabPanelMain",
         Box(14, 207, 801, 292, {{"TextSize", 15}, {"TabDefinition", std::string("Tab 1\rTab 2\rTab 3")}}), nullptr},
        {wl::Make<wl::Canvas>, "Cell1", OnPage(18, 257, 1), nullptr},
        {wl::Make<wl::Canvas>, "Cell2", OnPage(131, 375, 2), nullptr},
        {wl::Make<wl::Label>, "Hidden", OnPage(245, 257, 3, {{"Visible", false}}), nullptr},
    };
}

} // namespace

TEST_F(ControlKindsTest, ControlsOnTabPagesKeepWindowCoordinatesShownOrNot)
{
    // Before the window opens nothing has been laid out by the toolkit yet.
    auto window = Build(PanelWithCells(), false);
    auto panel = window->ControlAs<wl::TabPanel>("TabPanelMain");
    auto cell2 = window->ControlAs<wl::Canvas>("Cell2");
    EXPECT_EQ(cell2->Left(), 131);
    EXPECT_EQ(cell2->Top(), 375);
    // The widget already sits at its designed window position before anything has been shown.
    EXPECT_EQ(Shown(*cell2), QPoint(131, 375));

    window->Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(*cell2), QPoint(131, 375));
    EXPECT_EQ(Shown(*window->ControlAs<wl::Canvas>("Cell1")), QPoint(18, 257));

    // Set while its page is not the one shown, then shown.
    cell2->Left(200);
    cell2->Top(300);
    // Page numbers in the design start at 1 while Value starts at 0, so Value 1 shows page 2,
    // where Cell2 lies.
    panel->Value(1);
    EXPECT_EQ(Shown(*cell2), QPoint(200, 300));
    EXPECT_EQ((std::pair{cell2->Left(), cell2->Top()}), (std::pair{200, 300}));

    // The controls on a page move with the panel; a larger tab bar moves
    // nothing.
    panel->Left(24);
    panel->TextSize(30);
    // The panel moves from 14 to 24, so Cell2 moves by the same 10 pixels, from 200 to 210. The
    // larger tab text moves nothing.
    EXPECT_EQ(cell2->Left(), 210);
    EXPECT_EQ(Shown(*cell2), QPoint(210, 300));
}

TEST_F(ControlKindsTest, OnlyTheSelectedPagesControlsShow)
{
    auto window = Build(PanelWithCells());
    auto panel = window->ControlAs<wl::TabPanel>("TabPanelMain");
    auto cell1 = window->ControlAs<wl::Canvas>("Cell1");
    auto cell2 = window->ControlAs<wl::Canvas>("Cell2");
    auto hidden = window->ControlAs<wl::Label>("Hidden");
    int changes = 0;
    panel->Change = [&](wl::PagePanel&) { ++changes; };

    struct Case {
        int value;
        bool cell1, cell2;
    };
    // Value 0 shows Cell1 and value 1 shows Cell2. Value 2 shows page 3, which holds only the
    // hidden label. Value 7 is no tab and leaves the value at 2.
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}, Case{7, false, false}}) {
        SCOPED_TRACE(c.value);
        panel->Value(c.value);
        EXPECT_EQ(cell1->widget()->isVisible(), c.cell1);
        EXPECT_EQ(cell2->widget()->isVisible(), c.cell2);
        // A control designed hidden stays hidden on its page, yet is
        // still visible by its own flag once shown.
        EXPECT_FALSE(hidden->widget()->isVisible());
        EXPECT_FALSE(hidden->Visible());
        EXPECT_TRUE(cell1->Visible());
    }
    EXPECT_EQ(panel->Value(), 2); // 7 is not a tab
    // The panel starts on 0, so setting 0 changes nothing. Values 1 and 2 each fire Change, and 7
    // is refused, which makes 2.
    EXPECT_EQ(changes, 2);

    // A click on a tab is the same as setting the value.
    panel->widget()->findChild<QTabBar*>()->setCurrentIndex(0);
    EXPECT_EQ(panel->Value(), 0);
    EXPECT_TRUE(cell1->widget()->isVisible());
    EXPECT_EQ(changes, 3);
}

TEST_F(ControlKindsTest, TabCaptionsByIndexAndDefinition)
{
    auto window = Build(PanelWithCells());
    auto panel = window->ControlAs<wl::TabPanel>("TabPanelMain");
    EXPECT_EQ(panel->PanelCount(), 3);
    EXPECT_EQ(panel->Caption(2), "Tab 3");
    // Caption indexes are 0-based, and changing one rewrites the '\r'-joined TabDefinition.
    panel->Caption(1, "Food");
    EXPECT_EQ(panel->TabDefinition(), "Tab 1\rFood\rTab 3");
    EXPECT_THROW(panel->Caption(3), wl::OutOfBoundsException);
    EXPECT_THROW(panel->Caption(-1, "x"), wl::OutOfBoundsException);

    // Fewer tabs keep the pages' controls alive but out of sight.
    panel->Value(2);
    // With only two tabs left, the selected value 2 is pulled back to the last tab, 1. Cell2's
    // page still exists, so it shows at its place.
    panel->TabDefinition("One\rTwo");
    EXPECT_EQ(panel->PanelCount(), 2);
    EXPECT_EQ(panel->Value(), 1);
    auto cell2 = window->ControlAs<wl::Canvas>("Cell2");
    EXPECT_TRUE(cell2->widget()->isVisible());
    EXPECT_EQ(cell2->Left(), 131);
}

TEST_F(ControlKindsTest, APanelsTextSizeReachesItsTabsOnly)
{
    auto design = PanelWithCells();
    design.push_back({wl::Make<wl::Label>, "OnPage", OnPage(300, 300, 1, {{"Text", std::string("x")}}), nullptr});
    auto window = Build(design);
    auto panel = window->ControlAs<wl::TabPanel>("TabPanelMain");
    auto label = window->ControlAs<wl::Label>("OnPage");
    const int labelPixels = QFontInfo(label->widget()->font()).pixelSize();
    // The size goes to the tab bar's font as a pixel size, while a label placed on a page keeps
    // its own font.
    panel->TextSize(40);
    EXPECT_EQ(panel->TextSize(), 40.0f);
    EXPECT_EQ(panel->widget()->findChild<QTabBar*>()->font().pixelSize(), 40);
    EXPECT_EQ(QFontInfo(label->widget()->font()).pixelSize(), labelPixels);

    // 0 is the toolkit's default size.
    panel->TextSize(0);
    EXPECT_EQ(panel->TextSize(), 0.0f);
    EXPECT_EQ(QFontInfo(panel->widget()->findChild<QTabBar*>()->font()).pixelSize(),
              QFontInfo(QApplication::font()).pixelSize());
}

TEST_F(ControlKindsTest, EdgeLocksFollowTheWindowAlsoWhenResizedWhileHidden)
{
    struct Case {
        const char* name;
        wl::PropertyList locks;
        // The window grows from 835 x 533 to 935 x 583. A right lock therefore moves left from 100
        // to 200, left and right widen 80 to 180, a bottom lock moves top from 100 to 150, and top
        // and bottom grow the height from 30 to 80.
        int left, top, width, height; // after the window grows by 100 x 50
    };
    const Case cases[] = {
        {"none", {}, 100, 100, 80, 30},
        {"right", {{"LockRight", true}}, 200, 100, 80, 30},
        {"left and right", {{"LockLeft", true}, {"LockRight", true}}, 100, 100, 180, 30},
        {"bottom", {{"LockBottom", true}}, 100, 150, 80, 30},
        {"top and bottom", {{"LockTop", true}, {"LockBottom", true}}, 100, 100, 80, 80},
    };
    for (bool shownFirst : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shownFirst ? ", shown" : ", hidden"));
            // The runtime is reset and started again for each case, so no window or state from an
            // earlier case is left.
            wl::ResetRuntimeForTesting();
            wl::RunStartup([] { return 0; });
            auto window = Build({{wl::Make<wl::PushButton>, "Button", Box(100, 100, 80, 30, c.locks), nullptr}},
                                shownFirst);
            // When shownFirst is false, this resize happens before the window is ever shown, and
            // the locks must still apply.
            window->Width(935);
            window->Height(583);
            window->Show();
            QCoreApplication::processEvents();
            auto button = window->ControlAs<wl::PushButton>("Button");
            EXPECT_EQ((std::array{button->Left(), button->Top(), button->Width(), button->Height()}),
                      (std::array{c.left, c.top, c.width, c.height}));
        }
    }
}

TEST_F(ControlKindsTest, TextAreasAndFieldsHoldTheirText)
{
    auto window = Build({
        {wl::Make<wl::TextArea>, "Area",
         Box(10, 10, 300, 100,
             {{"TextSize", 30}, {"Multiline", true}, {"ScrollbarVertical", true}, {"ScrollbarHorizontal", false},
              {"Styled", false}, {"ReadOnly", false}, {"LimitText", 0}, {"AcceptTabs", false}, {"Alignment", 0},
              {"AutomaticallyCheckSpelling", true}, {"HideSelection", true}, {"TextColor", wl::RGB(0, 0, 0)},
              {"BackColor", wl::RGB(255, 255, 255)}, {"Format", std::string()}, {"Mask", std::string()},
              {"Border", true}, {"UseFocusRing", true}}),
         nullptr},
        {wl::Make<wl::TextField>, "Field", Box(10, 120, 200, 25, {{"TextSize", 14}, {"Bold", true}}), nullptr},
        {wl::Make<wl::EditField>, "Old", Box(10, 160, 200, 25), nullptr},
    });
    auto area = window->ControlAs<wl::TextArea>("Area");
    area->Text("one\rtwo");
    EXPECT_EQ(area->Text(), "one\rtwo");
    // The control stores '\r' as its line break, while the widget's plain text uses '\n'.
    EXPECT_EQ(static_cast<QTextEdit*>(area->widget())->toPlainText(), "one\ntwo");
    EXPECT_EQ(static_cast<QTextEdit*>(area->widget())->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // AcceptTabs false means the Tab key moves the focus rather than typing a tab.
    EXPECT_TRUE(static_cast<QTextEdit*>(area->widget())->tabChangesFocus());
    EXPECT_TRUE(area->AutomaticallyCheckSpelling());
    EXPECT_EQ(area->TextSize(), 30.0f);

    area->LimitText(5);
    // Lowering the limit cuts the text that is already there. "one\rt" is five characters because
    // the '\r' counts as one.
    EXPECT_EQ(area->Text(), "one\rt");
    int changes = 0;
    area->TextChange = [&](wl::TextEdit&) { ++changes; };
    area->Text("abcdefgh");
    EXPECT_EQ(area->Text(), "abcde");
    // One TextChange for one Text call, even though that text was also cut to the limit.
    EXPECT_EQ(changes, 1);

    auto field = window->ControlAs<wl::TextField>("Field");
    field->Text("Tab name");
    EXPECT_EQ(field->Text(), "Tab name");
    // A TextField is its own kind, not an EditField.
    EXPECT_FALSE(std::dynamic_pointer_cast<wl::EditField>(window->_ControlByName("Field")));

    auto old = window->ControlAs<wl::EditField>("Old");
    old->Text("first");
    old->Multiline(true);
    old->Text("a\rb");
    EXPECT_EQ(old->Text(), "a\rb");
    old->Multiline(false);
    // Switching the older field back to one line keeps only the first line, "a".
    EXPECT_EQ(old->Text(), "a");
}

TEST_F(ControlKindsTest, ALineCoversItsSpanAndIsNoRectangleControl)
{
    auto window = Build({{wl::Make<wl::Line>, "Line1",
                          {{"X1", 1}, {"Y1", 60}, {"X2", 498}, {"Y2", 60}, {"BorderWidth", 1},
                           {"LineColor", wl::RGB(0, 0, 0)}},
                          nullptr}});
    auto line = window->ControlAs<wl::Line>("Line1");
    // A line is placed by its two ends, not by a rectangle, so it is not a RectControl.
    EXPECT_FALSE(std::dynamic_pointer_cast<wl::RectControl>(window->Control(0)));
    const QRect box = line->widget()->geometry();
    EXPECT_TRUE(box.contains(QPoint(1, 60)));
    EXPECT_TRUE(box.contains(QPoint(498, 60)));
    // With a border width of 1, the widget spans both ends and is at most 3 pixels high. Clicks
    // pass through it to whatever lies below.
    EXPECT_LE(box.height(), 3);
    EXPECT_TRUE(line->widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A property a line does not have is refused with KeyNotFoundException.
    EXPECT_THROW(line->_SetProperties({{"Caption", std::string("x")}}), wl::KeyNotFoundException);
}

TEST_F(ControlKindsTest, RowsOfPopupMenusComboBoxesAndListboxes)
{
    // The InitialValue of each list control gives its rows, separated by '\r'.
    auto window = Build({
        {wl::Make<wl::PopupMenu>, "Popup", Box(10, 10, 100, 25, {{"InitialValue", std::string("a\rb\rc")}}), nullptr},
        {wl::Make<wl::ComboBox>, "Combo", Box(10, 40, 100, 25, {{"InitialValue", std::string("x\ry")}}), nullptr},
        {wl::Make<wl::Listbox>, "List", Box(10, 70, 100, 80, {{"InitialValue", std::string("1\r2")}}), nullptr},
    });
    auto popup = window->ControlAs<wl::PopupMenu>("Popup");
    EXPECT_EQ(popup->ListCount(), 3);
    popup->ListIndex(2);
    EXPECT_EQ(popup->Text(), "c");
    // The popup has three rows, 0 to 2, so index 3 is out of bounds. In the same way, List(2)
    // fails on the listbox's two rows.
    EXPECT_THROW(popup->ListIndex(3), wl::OutOfBoundsException);
    auto combo = window->ControlAs<wl::ComboBox>("Combo");
    // A combo box keeps typed text even when it matches none of its rows.
    combo->Text("typed");
    EXPECT_EQ(combo->Text(), "typed");
    EXPECT_EQ(combo->List(1), "y");
    auto list = window->ControlAs<wl::Listbox>("List");
    EXPECT_EQ(list->ListCount(), 2);
    EXPECT_THROW(list->List(2), wl::OutOfBoundsException);
}

TEST_F(ControlKindsTest, DesignedValuesAreAcceptedIgnoredOrRefusedByKind)
{
    wl::RunStartup([] { return 0; });
    auto window = Build(PanelWithCells());
    struct Case {
        const char* control;
        wl::Property property;
        bool accepted;
    };
    // These controls are added directly rather than from a design, so the properties below are
    // their first.
    window->_AddControl("Field", std::make_shared<wl::TextField>());
    window->_AddControl("Old", std::make_shared<wl::EditField>());
    window->_AddControl("Button", std::make_shared<wl::PushButton>());
    const Case cases[] = {
        {"Cell1", {"HelpTag", std::string()}, true},          // every kind ignores it
        {"Cell1", {"UseFocusRing", false}, true},             // a canvas's own row
        {"Cell1", {"Caption", std::string("x")}, false},
        {"TabPanelMain", {"PanelCount", 3}, false},           // the tabs are its pages
        {"TabPanelMain", {"Bold", true}, true},
        {"Field", {"Multiline", true}, true},                 // always one line
        {"Field", {"ScrollbarVertical", true}, false},
        {"Old", {"ScrollbarVertical", true}, true},           // its text area's row
        {"Old", {"CueText", std::string("name")}, true},      // its text field's row
        {"Old", {"HideSelection", true}, true},               // the text edits' rows
        {"Button", {"ButtonStyle", 0}, true},
        {"Button", {"Styled", true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.property.name);
        // _SetProperties either takes a property, ignores it, or refuses it with
        // KeyNotFoundException, and each case says which.
        auto& control = wl::Deref(window->_ControlByName(c.control));
        if (c.accepted)
            EXPECT_NO_THROW(control._SetProperties({c.property}));
        else
            EXPECT_THROW(control._SetProperties({c.property}), wl::KeyNotFoundException);
    }
    // A wrongly typed value is a type mismatch, not an unknown name.
    EXPECT_THROW(window->_ControlByName("Old")->_SetProperties({{"ReadOnly", 1}}), wl::TypeMismatchException);
    // The refused ReadOnly leaves the field's text as it was, still empty.
    EXPECT_TRUE(window->ControlAs<wl::EditField>("Old")->Text().empty());
}

// Assistive technology reads a control by what it shows, or by the name its
// design gives it; a control with neither is unnamed, never named by its
// internal name or by the user's words.
TEST_F(ControlKindsTest, ControlsAreAnnouncedByWhatTheyShowOrByTheirDesignedName)
{
    wl::RunStartup([] { return 0; });
    const wl::Property named{"AccessibleName", std::string("Words")};
    auto window = Build({
        {wl::Make<wl::PushButton>, "PushButtonSpeak", Box(10, 10, 80, 30, {{"Caption", std::string("Speak")}}), nullptr},
        {wl::Make<wl::Label>, "StaticTextUserMode", Box(10, 50, 80, 30, {{"Text", std::string("User\rMode")}}),
         nullptr},
        {wl::Make<wl::Label>, "StaticTextEmpty", Box(100, 50, 80, 30, {{"Text", std::string()}}), nullptr},
        {wl::Make<wl::TextArea>, "EditFieldSpeech", Box(10, 90, 300, 100, {{"Text", std::string("typed")}}), nullptr},
        {wl::Make<wl::TextArea>, "EditFieldNamed", Box(320, 90, 300, 100, {named, {"Text", std::string("typed")}}),
         nullptr},
        {wl::Make<wl::EditField>, "EditFieldOld", Box(320, 200, 300, 25, {named}), nullptr},
        {wl::Make<wl::Canvas>, "CanvasClass1", Box(10, 200, 110, 110), nullptr},
        {wl::Make<wl::Canvas>, "CanvasLogo", Box(130, 200, 110, 110, {{"AccessibleName", std::string("Logo")}}),
         nullptr},
        {wl::Make<wl::PushButton>, "PushButtonNoCaption", Box(100, 10, 80, 30), nullptr},
        {wl::Make<wl::Line>, "Line1", {{"X1", 1}, {"Y1", 5}, {"X2", 100}, {"Y2", 5}}, nullptr},
    });
    // Reads the name a screen reader gets from the widget's accessible interface, with a marker
    // when the widget has none.
    auto announced = [](QWidget* widget) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
        return shown ? shown->text(QAccessible::Name).toStdString() : "<not accessible>";
    };
    struct Case {
        const char* control;
        const char* name;
    };
    // A label's '\r' is read as a space. The text areas are never named by the words they hold,
    // and a control with neither text nor a designed name, like the caption-less button, the plain
    // cell and the line, has an empty name.
    for (const Case c : {Case{"PushButtonSpeak", "Speak"}, Case{"StaticTextUserMode", "User Mode"},
                         Case{"StaticTextEmpty", ""}, Case{"EditFieldSpeech", ""}, Case{"EditFieldNamed", "Words"},
                         Case{"EditFieldOld", "Words"}, Case{"CanvasClass1", ""}, Case{"CanvasLogo", "Logo"},
                         Case{"PushButtonNoCaption", ""}, Case{"Line1", ""}}) {
        SCOPED_TRACE(c.control);
        auto& control = wl::Deref(window->_ControlByName(c.control));
        EXPECT_EQ(announced(control.widget()), c.name);
    }
    // Whichever of the older field's editors shows, it carries the name.
    auto old = window->ControlAs<wl::EditField>("EditFieldOld");
    // The older field's editors are its direct child widgets, and whichever one is shown must
    // carry the same name.
    for (QWidget* editor : old->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_EQ(announced(editor), "Words");

    // Ours follows the caption; a name the program or the design gives stays.
    auto button = window->ControlAs<wl::PushButton>("PushButtonSpeak");
    button->Caption("Say it");
    // While no name has been given, the button's name follows its caption. Once the program names
    // it, later captions leave that name alone.
    EXPECT_EQ(button->AccessibleName(), "Say it");
    auto cell = window->ControlAs<wl::Canvas>("CanvasClass1");
    cell->AccessibleName("water");
    button->AccessibleName("Speak the text");
    button->Caption("Speak");
    EXPECT_EQ(cell->AccessibleName(), "water");
    EXPECT_EQ(announced(cell->widget()), "water");
    EXPECT_EQ(button->AccessibleName(), "Speak the text");
    auto label = window->ControlAs<wl::Label>("StaticTextEmpty");
    // The designed name is set here before the text in the same call, and changing the text
    // afterwards does not replace it.
    label->_SetProperties({{"AccessibleName", std::string("Mode")}, {"Text", std::string("Edit Mode")}});
    EXPECT_EQ(announced(label->widget()), "Mode");
}
