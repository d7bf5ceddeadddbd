// The elastic window: recording the design at open, the proportional pass,
// its settings, the layout's error message, and the real board laid out by it.

#include "layout/elastic_window.h"
#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/canvas.h"
#include "platform/ui/choice_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/line.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"
#include "support/board_fixture.h"
#include "support/designed_window.h"
#include "support/seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <sstream>

using namespace wordlark;
using Mode = ElasticWindowModule::ElasticWindowResizeMode;

namespace {

// A window on the elastic base that counts the events raised for it.
class TestWindow : public wltest::DesignedWindow<ElasticWindow> {
public:
    // Takes the window's properties and design by value and moves them on to the designed-window
    // base, so callers can pass temporaries such as the results of WindowSize and
    // SpeakButtonAndTabPanel.
    TestWindow(wl::PropertyList properties, std::vector<wl::ControlDesign> design)
        : DesignedWindow("TestWindow", std::move(properties), std::move(design))
    {
    }

    // Optional hooks the tests install. Each runs after its counter has been raised, so a hook
    // sees the count that includes its own event.
    std::function<void(TestWindow&)> onOpen, onResizing, onResized;
    int opens = 0, resizings = 0, resizeds = 0, activates = 0;

protected:
    // Counts each open and then runs the open hook. Open() in the fixture installs the hook before
    // Constructor, so the hook runs inside the window's opening.
    void Open() override
    {
        ++opens;
        if (onOpen)
            onOpen(*this);
    }
    // Counts each Resizing and then runs the hook, which the open-handler test uses to capture
    // geometry while the window is still opening.
    void Resizing() override
    {
        ++resizings;
        if (onResizing)
            onResizing(*this);
    }
    void Resized() override
    {
        ++resizeds;
        if (onResized)
            onResized(*this);
    }
    // Activate only counts. The skip test uses it to show that activation raises its event without
    // laying anything out.
    void Activate() override { ++activates; }
};

// Builds a window property list of the given designed size. The minimums are set to zero so the
// tests can shrink the window below the design, down to 60 x 40, without a minimum size getting in
// the way.
wl::PropertyList WindowSize(int width, int height)
{
    return {{"Width", width}, {"Height", height}, {"MinWidth", 0}, {"MinHeight", 0}, {"Title", std::string("Elastic")}};
}

using wltest::Box;
using wltest::Geometry;
using wltest::GeometryOf;

// The two controls of the worked example, as the main window designs them.
std::vector<wl::ControlDesign> SpeakButtonAndTabPanel()
{
    // The designed size is 835 x 533. At 1000 x 600, w = 100000 / 835 = 119 and h = 60000 / 533 =
    // 112, so the button's left 595 becomes 595 * 119 / 100 = 708 and its text 23 becomes 23 * 112
    // / 100 = 25.
    return {
        {wl::Make<wl::PushButton>, "PushButtonSpeak",
         {{"TextSize", 23}, {"TextUnit", 0}, {"Left", 595}, {"Top", 51}, {"Width", 199}, {"Height", 39},
          {"Caption", std::string("Speak")}},
         nullptr},
        {wl::Make<wl::TabPanel>, "TabPanelMain",
         {{"TextSize", 15}, {"TextUnit", 0}, {"Left", 14}, {"Top", 207}, {"Width", 801}, {"Height", 292},
          {"TabDefinition", std::string("Tab 1\rTab 2\rTab 3")}, {"Value", 0}},
         nullptr},
    };
}

// Each test starts from the runtime fixture and runs the start-up with a callback that returns 0.
// The messages collector that the tests check is the fixture's.
class ElasticWindowTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wl::RunStartup([] { return 0; });
    }

    std::shared_ptr<TestWindow> Open(wl::PropertyList properties, std::vector<wl::ControlDesign> design,
                                     std::function<void(TestWindow&)> onOpen = nullptr)
    {
        // The window is held by a shared pointer so ControlAs can be called on it and the hooks
        // can refer to it for the whole test.
        auto window = std::make_shared<TestWindow>(std::move(properties), std::move(design));
        window->onOpen = std::move(onOpen);
        // Constructor is where the design is recorded and the open handler runs. The open hook is
        // set before this call so that it is in place during opening.
        window->Constructor();
        return window;
    }

    // One change of the window's size: one Resizing, then one Resized once
    // the events queued with it have run.
    static void ResizeTo(wl::Window& window, int width, int height)
    {
        // Resizes the frame widget the way a user's drag would, rather than calling Width and
        // Height. processEvents then lets the queued Resized run before the checks that follow.
        window.frameWidget()->resize(width, height);
        QCoreApplication::processEvents();
    }
};

} // namespace

// ---- the pass -------------------------------------------------------------------------------

TEST_F(ElasticWindowTest, ScalesGeometryAndTextInProportionToTheDesignedSize)
{
    // Each case gives the window size to resize to and the expected geometry and text size of both
    // controls. The case name records the width, height and text factors it implies.
    struct Case {
        const char* name;
        int width, height;
        Geometry button;
        float buttonText;
        Geometry panel;
        float panelText;
    };
    // The text factor is the smaller of w and h. At 600 x 440, w = 71 and h = 82, so t = 71 and
    // the button text becomes 23 * 71 / 100 = 16. The last case returns to 835 x 533, where both
    // factors are 100 and every value is back to its design.
    const Case cases[] = {
        {"1000 x 600: w 119, h 112, t 112", 1000, 600, {708, 57, 236, 43}, 25, {16, 231, 953, 327}, 16},
        {"minimum size 600 x 440: w 71, h 82, t 71", 600, 440, {422, 41, 141, 31}, 16, {9, 169, 568, 239}, 10},
        {"back at the designed size", 835, 533, {595, 51, 199, 39}, 23, {14, 207, 801, 292}, 15},
    };
    auto window = Open(WindowSize(835, 533), SpeakButtonAndTabPanel());
    auto button = window->ControlAs<wl::PushButton>("PushButtonSpeak");
    auto panel = window->ControlAs<wl::TabPanel>("TabPanelMain");
    // The cases run in order on one window, so each pass scales from the recorded design and not
    // from the geometry the previous case left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResizeTo(*window, c.width, c.height);
        ASSERT_EQ(window->Width(), c.width);
        ASSERT_EQ(window->Height(), c.height);
        EXPECT_EQ(GeometryOf(*button), c.button);
        EXPECT_EQ(button->TextSize(), c.buttonText);
        EXPECT_EQ(GeometryOf(*panel), c.panel);
        EXPECT_EQ(panel->TextSize(), c.panelText);
    }
    // A successful pass shows no error message.
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(ElasticWindowTest, DivisionsTruncateTowardZeroAndHaveNoLowerBound)
{
    // "Off" starts off-screen at negative coordinates to check rounding below zero. "Small" has a
    // text size small enough to scale down to zero.
    auto window = Open(WindowSize(835, 533),
                       {{wl::Make<wl::Canvas>, "Off", Box(-412, -100, 50, 50), nullptr},
                        {wl::Make<wl::PushButton>, "Small", Box(10, 10, 80, 30, {{"TextSize", 13}}), nullptr}});
    auto off = window->ControlAs<wl::Canvas>("Off");
    auto small = window->ControlAs<wl::PushButton>("Small");

    // -412 * 71 / 100 = -292.52. Integer division truncates toward zero, giving -292 rather than
    // the floor -293.
    ResizeTo(*window, 600, 440); // w 71, h 82
    EXPECT_EQ(off->Left(), -292); // -292.52, not -293
    EXPECT_EQ(off->Top(), -82);

    // At 60 x 40, w = 6000 / 835 = 7 and h = 4000 / 533 = 7. The text becomes 13 * 7 / 100 = 0,
    // and the geometry becomes 10*7/100 = 0, 80*7/100 = 5 and 30*7/100 = 2. Nothing clamps these
    // values to a minimum.
    ResizeTo(*window, 60, 40); // w 7, h 7, t 7: a designed 13 becomes 0
    EXPECT_EQ(small->TextSize(), 0.0f);
    EXPECT_EQ(GeometryOf(*small), (Geometry{0, 0, 5, 2}));
}

TEST_F(ElasticWindowTest, ADesignedSideOfZeroGivesZeroAlongIt)
{
    struct Case {
        const char* name;
        int designedWidth, designedHeight;
        Geometry expected;
        float text;
    };
    // Designed 100 x 100 elsewhere, shown at 200 x 200: the other side doubles.
    const Case cases[] = {
        {"width 0", 0, 100, {0, 40, 0, 60}, 0},
        {"height 0", 100, 0, {20, 0, 100, 0}, 0},
    };
    // Each case opens and closes its own window, because the designed size is fixed when the
    // window opens.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a designed width of 0 the horizontal factor is 0 and no division by zero reaches
        // the message box. The other factor is 200, so top 20 becomes 40 and height 30 becomes 60.
        // The text factor, the smaller of the two, is 0.
        auto window = Open(WindowSize(c.designedWidth, c.designedHeight),
                           {{wl::Make<wl::PushButton>, "Button", Box(10, 20, 50, 30, {{"TextSize", 20}}), nullptr}});
        ASSERT_EQ(window->DesignedWidth(), c.designedWidth);
        ASSERT_EQ(window->DesignedHeight(), c.designedHeight);
        ResizeTo(*window, 200, 200);
        auto button = window->ControlAs<wl::PushButton>("Button");
        EXPECT_EQ(GeometryOf(*button), c.expected);
        EXPECT_EQ(button->TextSize(), c.text);
        EXPECT_TRUE(messages->texts.empty());
        window->Close();
    }
}

TEST_F(ElasticWindowTest, WithTextScalingOffRecognisedKindsKeepTheirRecordedText)
{
    // "Default" sets no TextSize, so its record holds 13, the value stored for the toolkit's
    // default of 0.
    auto window = Open(WindowSize(835, 533),
                       {{wl::Make<wl::PushButton>, "Sized", Box(595, 51, 199, 39, {{"TextSize", 23}}), nullptr},
                        {wl::Make<wl::PushButton>, "Default", Box(10, 10, 100, 30), nullptr}});
    auto sized = window->ControlAs<wl::PushButton>("Sized");
    auto unsized = window->ControlAs<wl::PushButton>("Default");
    // The first argument turns text scaling off. The second, false here, asks for no immediate
    // pass, so nothing changes until the resize that follows.
    window->ResizeFonts(false, false);
    ResizeTo(*window, 1000, 600);
    EXPECT_EQ(sized->TextSize(), 23.0f);
    EXPECT_EQ(unsized->TextSize(), 13.0f); // recorded as 13 for the toolkit's default
    // Geometry still scales with text scaling off: 595 * 119 / 100 = 708.
    EXPECT_EQ(GeometryOf(*sized), (Geometry{708, 57, 236, 43}));

    // Turning it back on with an immediate pass scales the text at once.
    window->ResizeFonts(true, true);
    EXPECT_EQ(sized->TextSize(), 25.0f);
}

TEST_F(ElasticWindowTest, ControlsOnTabPagesAreLaidOutInWindowCoordinates)
{
    auto design = SpeakButtonAndTabPanel();
    // The cell sits on a page of the tab panel that is not shown at first. It is designed in
    // window coordinates, not relative to the panel.
    design.push_back({wl::Make<wl::Canvas>, "Cell",
                      Box(18, 257, 110, 110, {{"InitialParent", std::string("TabPanelMain")}, {"TabPanelIndex", 2}}),
                      nullptr});
    auto window = Open(WindowSize(835, 533), design);
    auto cell = window->ControlAs<wl::Canvas>("Cell");
    auto panel = window->ControlAs<wl::TabPanel>("TabPanelMain");
    ASSERT_EQ(panel->Value(), 0); // the cell's page is not the one shown
    EXPECT_EQ(GeometryOf(*cell), (Geometry{18, 257, 110, 110}));

    // 18 * 119 / 100 = 21, 257 * 112 / 100 = 287, 110 * 119 / 100 = 130 and 110 * 112 / 100 = 123.
    // A control on a hidden page is laid out all the same.
    ResizeTo(*window, 1000, 600);
    const Geometry expected{21, 287, 130, 123};
    EXPECT_EQ(GeometryOf(*cell), expected);
    EXPECT_FALSE(cell->widget()->isVisible());
    panel->Value(1);
    EXPECT_TRUE(cell->widget()->isVisible());
    // Mapping the cell's origin into the content widget gives the laid-out left and top. This
    // shows the scaled coordinates are applied in window space even though the widget is parented
    // inside the panel.
    const QPoint shown = cell->widget()->mapTo(window->contentWidget(), QPoint(0, 0));
    EXPECT_EQ(shown, QPoint(expected.left, expected.top));
}

// ---- when passes run --------------------------------------------------------------------------

TEST_F(ElasticWindowTest, PassesBeforeTheOpenHandlerReturnsChangeNothingButRaiseTheEvents)
{
    std::vector<Geometry> seenDuringOpen;
    // Inside the open handler the window shows itself and takes a new size. The Resizing events
    // raised then must see the designed geometry, because the layout is not active until the
    // handler returns.
    auto window = Open(WindowSize(835, 533), SpeakButtonAndTabPanel(), [&](TestWindow& w) {
        // As the main window does: show itself, then take another size.
        w.onResizing = [&](TestWindow& inner) {
            seenDuringOpen.push_back(GeometryOf(*inner.ControlAs<wl::PushButton>("PushButtonSpeak")));
        };
        w.Show();
        // Resizing the frame and then calling Event_Resized directly mirrors what the main window
        // does during opening.
        w.frameWidget()->resize(1000, 600);
        w.Event_Resized();
        // The hook is cleared before the handler returns, so Resizing events from the first real
        // pass are not captured.
        w.onResizing = nullptr;
    });
    EXPECT_EQ(window->opens, 1);
    ASSERT_FALSE(seenDuringOpen.empty());
    for (const auto& g : seenDuringOpen)
        EXPECT_EQ(g, (Geometry{595, 51, 199, 39}));
    EXPECT_GE(window->resizeds, 1);
    // The first pass, right after the handler, lays out the size it left.
    auto button = window->ControlAs<wl::PushButton>("PushButtonSpeak");
    // After the handler, the first pass lays out the 1000 x 600 that the handler left, while the
    // designed size stays at the 835 x 533 recorded at open.
    EXPECT_EQ(GeometryOf(*button), (Geometry{708, 57, 236, 43}));
    EXPECT_EQ(window->DesignedWidth(), 835);
}

TEST_F(ElasticWindowTest, AnOpenHandlerThatThrowsLeavesTheLayoutInactiveForGood)
{
    // Built directly instead of through Open so that Constructor can be called inside
    // EXPECT_THROW.
    auto window = std::make_shared<TestWindow>(WindowSize(835, 533), SpeakButtonAndTabPanel());
    window->onOpen = [](TestWindow&) { throw wl::NilObjectException("from the open handler"); };
    // Not the layout's to catch: it reaches whoever opened the window.
    EXPECT_THROW(window->Constructor(), wl::NilObjectException);
    // Both controls are recorded even though opening failed, so recording happens before the open
    // handler runs.
    EXPECT_EQ(window->ControlRecords().size(), 2u);

    // After the failed open, neither a real resize nor a forced pass moves the button, yet
    // Resizing and Resized are still raised, and no error message is shown.
    window->Show();
    ResizeTo(*window, 1000, 600);
    window->ResizeFonts(true, true);
    EXPECT_EQ(GeometryOf(*window->ControlAs<wl::PushButton>("PushButtonSpeak")), (Geometry{595, 51, 199, 39}));
    EXPECT_GE(window->resizings, 1);
    EXPECT_GE(window->resizeds, 1);
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(ElasticWindowTest, APassAtTheSizeOfTheLastIsSkippedButResizedIsStillRaised)
{
    auto window = Open(WindowSize(835, 533), SpeakButtonAndTabPanel());
    ResizeTo(*window, 1000, 600);
    auto button = window->ControlAs<wl::PushButton>("PushButtonSpeak");
    const int resizeds = window->resizeds, resizings = window->resizings;
    // Moving the button by hand gives a marker: if a pass ran, it would put the left back to 708.
    button->Left(5);

    // The window is already at 1000 x 600, the size of the last pass, so both events run without a
    // pass, yet each raises its event once.
    window->Event_Resized();
    window->Event_Resizing();
    EXPECT_EQ(button->Left(), 5);
    EXPECT_EQ(window->resizeds, resizeds + 1);
    EXPECT_EQ(window->resizings, resizings + 1);

    // Activation raises its event and runs no pass either.
    const int activates = window->activates;
    window->Event_Activate();
    EXPECT_EQ(window->activates, activates + 1);
    EXPECT_EQ(button->Left(), 5);

    // A forced pass puts it back from the record.
    window->ResizeFonts(true, true);
    EXPECT_EQ(button->Left(), 708);
}

namespace {
// Records the frame's hide and show events.
class ShowHideLog : public QObject {
public:
    // Collects "hide " and "show " in order. The filter returns false, so the frame still receives
    // every event.
    std::string log;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            log += "hide ";
        else if (event->type() == QEvent::Show)
            log += "show ";
        return false;
    }
};
} // namespace

TEST_F(ElasticWindowTest, HideWhileResizingHidesAndShowsAroundEachPassOtherModesActInPlace)
{
    struct Case {
        std::int32_t mode;
        const char* log;
    };
    // Modes are given as raw values and cast to the enum. Only mode 2 is expected to hide and then
    // show the frame around its pass; the others must log nothing.
    const Case cases[] = {{1, ""}, {2, "hide show "}, {0, ""}, {3, ""}};
    auto window = Open(WindowSize(835, 533), SpeakButtonAndTabPanel());
    EXPECT_EQ(window->Mode(), Mode::InPlace);
    ShowHideLog log;
    window->frameWidget()->installEventFilter(&log);
    // The width grows by 10 in each case, reaching 910, 920, 930 and 940, so no pass is skipped as
    // being at the size of the last one.
    int width = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        window->ResizeMode(static_cast<Mode>(c.mode));
        log.log.clear();
        ResizeTo(*window, width += 10, 600);
        EXPECT_EQ(log.log, c.log);
        EXPECT_TRUE(window->Visible());
        // The expected left repeats the pass's arithmetic. At 910, w = 91000 / 835 = 108 and the
        // left is 595 * 108 / 100 = 642.
        EXPECT_EQ(window->ControlAs<wl::PushButton>("PushButtonSpeak")->Left(), 595 * (width * 100 / 835) / 100);
    }

    // A window hidden before such a pass is shown after it.
    window->ResizeMode(Mode::HideWhileResizing);
    // Hiding before a forced pass in this mode shows that the pass ends by showing the window
    // whether or not it was visible before.
    window->Hide();
    window->ResizeFonts(true, true);
    EXPECT_TRUE(window->Visible());
    window->frameWidget()->removeEventFilter(&log);
}

// ---- recording the design ---------------------------------------------------------------------

TEST_F(ElasticWindowTest, RecordsEachControlsKindCodeAndTextSize)
{
    struct Case {
        std::function<wl::Ref<wl::Control>()> make;
        const char* name;
        std::int32_t code;
        bool hasText;
    };
    // Twelve kinds get the codes 0 to 11. Every other kind records 999, and those that have a text
    // size record 13 for it even though they were designed with 17.
    const Case cases[] = {
        {wl::Make<wl::BevelButton>, "BevelButton", 0, true},
        {wl::Make<wl::CheckBox>, "CheckBox", 1, true},
        {wl::Make<wl::ComboBox>, "ComboBox", 2, true},
        {wl::Make<wl::DataControl>, "DataControl", 3, true},
        {wl::Make<wl::EditField>, "EditField", 4, true},
        {wl::Make<wl::GroupBox>, "GroupBox", 5, true},
        {wl::Make<wl::Listbox>, "Listbox", 6, true},
        {wl::Make<wl::PopupMenu>, "PopupMenu", 7, true},
        {wl::Make<wl::PushButton>, "PushButton", 8, true},
        {wl::Make<wl::RadioButton>, "RadioButton", 9, true},
        {wl::Make<wl::StaticText>, "StaticText", 10, true},
        {wl::Make<wl::TabPanel>, "TabPanel", 11, true},
        {wl::Make<wl::Label>, "Label", 999, true},
        {wl::Make<wl::TextArea>, "TextArea", 999, true},
        {wl::Make<wl::TextField>, "TextField", 999, true},
        {wl::Make<wl::Canvas>, "Canvas", 999, false},
        {wl::Make<wl::PagePanel>, "PagePanel", 999, false},
    };
    std::vector<wl::ControlDesign> design;
    int top = 0;
    for (const auto& c : cases) {
        // Each control gets its own top, 20 apart, so each record can be matched to its control by
        // position as well as by index.
        wl::PropertyList properties = Box(5, top += 20, 100, 18);
        // Canvas and PagePanel are given no TextSize property. The TextSize is put first in the
        // property list, ahead of the box.
        if (c.hasText)
            properties.insert(properties.begin(), wl::Property{"TextSize", 17});
        design.push_back({c.make, c.name, properties, nullptr});
    }
    auto window = Open(WindowSize(835, 533), design);
    const auto& records = window->ControlRecords();
    // There is one record per control, in design order, so index i of the records is control i.
    ASSERT_EQ(records.size(), std::size(cases));
    top = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const ElasticWindowControl& r = *records[i];
        EXPECT_EQ(r.ControlType(), c.code);
        EXPECT_EQ(r.TextSize(), c.code == 999 ? 13 : 17);
        EXPECT_FALSE(r.NotARec());
        EXPECT_TRUE(r.Visible());
        EXPECT_EQ((Geometry{r.Left(), r.Top(), r.Width(), r.Height()}), (Geometry{5, top += 20, 100, 18}));
    }
}

// A line has no box to scale. It still takes a record slot, so the records stay aligned with the
// controls by index.
TEST_F(ElasticWindowTest, ALineGetsAPlaceholderAtItsOwnIndex)
{
    auto window = Open(
        WindowSize(835, 533),
        {{wl::Make<wl::PushButton>, "Before", Box(10, 10, 100, 30), nullptr},
         {wl::Make<wl::Line>, "Line1", {{"X1", 1}, {"Y1", 60}, {"X2", 498}, {"Y2", 60}, {"BorderWidth", 1}}, nullptr},
         {wl::Make<wl::PushButton>, "After", Box(200, 300, 120, 40, {{"Visible", false}}), nullptr}});
    const auto& records = window->ControlRecords();
    ASSERT_EQ(records.size(), 3u);
    // The placeholder holds zero geometry, 13 for text, type 0 and not visible, and NotARec marks
    // it so passes leave the line alone.
    const ElasticWindowControl& blank = *records[1];
    EXPECT_TRUE(blank.NotARec());
    EXPECT_EQ((Geometry{blank.Left(), blank.Top(), blank.Width(), blank.Height()}), (Geometry{0, 0, 0, 0}));
    EXPECT_EQ(blank.TextSize(), 13);
    EXPECT_EQ(blank.ControlType(), 0);
    EXPECT_FALSE(blank.Visible());

    // The control after it keeps its index, hidden as designed, and the
    // passes lay it out without showing it.
    const ElasticWindowControl& after = *records[2];
    EXPECT_EQ((Geometry{after.Left(), after.Top(), after.Width(), after.Height()}), (Geometry{200, 300, 120, 40}));
    EXPECT_FALSE(after.Visible());
    // 200 * 119 / 100 = 238, 300 * 112 / 100 = 336, 120 * 119 / 100 = 142 and 40 * 112 / 100 = 44.
    // The control is laid out but stays hidden.
    ResizeTo(*window, 1000, 600);
    auto afterButton = window->ControlAs<wl::PushButton>("After");
    EXPECT_EQ(GeometryOf(*afterButton), (Geometry{238, 336, 142, 44}));
    EXPECT_FALSE(afterButton->Visible());
    auto line = window->ControlAs<wl::Line>("Line1");
    EXPECT_EQ(line->X2(), 498); // never laid out
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(ElasticWindowTest, EveryEdgeLockIsClearedAtOpen)
{
    // Each control gets a different set of edge locks, one of them all four, to check that opening
    // clears every combination.
    const wl::PropertyList locks{{"LockLeft", true}, {"LockTop", true}, {"LockRight", true}, {"LockBottom", true}};
    auto window = Open(WindowSize(835, 533),
                       {{wl::Make<wl::PushButton>, "Right", Box(418, 6, 149, 29, {{"LockRight", true}}), nullptr},
                        {wl::Make<wl::Label>, "Corner",
                         Box(625, 511, 184, 20, {{"LockRight", true}, {"LockBottom", true}}), nullptr},
                        {wl::Make<wl::Canvas>, "All", Box(100, 100, 100, 100, locks), nullptr}});
    for (const char* name : {"Right", "Corner", "All"}) {
        SCOPED_TRACE(name);
        auto c = window->ControlAs<wl::RectControl>(name);
        EXPECT_FALSE(c->LockLeft());
        EXPECT_FALSE(c->LockTop());
        EXPECT_FALSE(c->LockRight());
        EXPECT_FALSE(c->LockBottom());
    }
    // Geometry follows the passes alone.
    ResizeTo(*window, 1000, 600);
    EXPECT_EQ(GeometryOf(*window->ControlAs<wl::Label>("Corner")), (Geometry{743, 572, 218, 22}));
}

TEST_F(ElasticWindowTest, ResetSizeMakesTheCurrentStateTheDesign)
{
    auto window = Open(WindowSize(835, 533), SpeakButtonAndTabPanel());
    ResizeTo(*window, 1000, 600);
    auto button = window->ControlAs<wl::PushButton>("PushButtonSpeak");
    // The hand-set top of 80 must be taken into the record by ResetSize, in place of the scaled
    // 57.
    button->Top(80);
    window->ResetSize();
    EXPECT_EQ(window->DesignedWidth(), 1000);
    EXPECT_EQ(window->DesignedHeight(), 600);
    EXPECT_EQ(window->ControlRecords()[0]->Top(), 80);
    // The recorded text is the 25 the button shows at 1000 x 600, not the original design's 23.
    EXPECT_EQ(window->ControlRecords()[0]->TextSize(), 25);

    window->ResizeFonts(true, true);
    EXPECT_EQ(GeometryOf(*button), (Geometry{708, 80, 236, 43}));
    EXPECT_EQ(button->TextSize(), 25.0f);
    // Against the new design, w = 50000 / 1000 = 50 and h = 30000 / 600 = 50, so 708 becomes 354,
    // 80 becomes 40, 236 becomes 118 and 43 * 50 / 100 = 21.
    ResizeTo(*window, 500, 300);
    EXPECT_EQ(GeometryOf(*button), (Geometry{354, 40, 118, 21}));
}

TEST_F(ElasticWindowTest, TheRecordsTextSizeSetterStores13For0)
{
    // A freshly made record starts with a text size of 0. Only the setter turns 0 into 13, and
    // negative values are stored as given.
    ElasticWindowControl record;
    EXPECT_EQ(record.TextSize(), 0);
    for (auto [given, stored] : std::initializer_list<std::pair<int, int>>{{0, 13}, {-5, -5}, {23, 23}}) {
        record.TextSize(given);
        EXPECT_EQ(record.TextSize(), stored) << given;
    }
}

// ---- failures -------------------------------------------------------------------------------

namespace {
// Splits on newline characters. A trailing piece with no newline after it gets "<no line end>"
// appended, so a message without a final newline would fail the line checks instead of passing
// unnoticed.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size())
        lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}
} // namespace

TEST_F(ElasticWindowTest, AnExceptionInAPassShowsOneMessageAndEndsThePassThere)
{
    // Three controls, so the test can check which ones the failing pass reached: the one before
    // the failure, the failing one, and the one after it.
    auto window = Open(WindowSize(835, 533),
                       {{wl::Make<wl::PushButton>, "First", Box(100, 100, 100, 30, {{"TextSize", 20}}), nullptr},
                        {wl::Make<wl::Canvas>, "Mismatch", Box(200, 200, 100, 100), nullptr},
                        {wl::Make<wl::PushButton>, "Last", Box(300, 300, 100, 30, {{"TextSize", 20}}), nullptr}});
    // The record no longer fits its control: it names a push button.
    window->ControlRecords()[1]->ControlType(kKindPushButton);
    // Hiding mode is set so the test can show the failed pass never reached its final show.
    window->ResizeMode(Mode::HideWhileResizing);

    // 1670 / 835 and 1066 / 533 are both exactly 2, so every factor is 200 and each scaled value
    // is double its design.
    ResizeTo(*window, 1670, 1066); // twice the design
    ASSERT_EQ(messages->texts.size(), 1u);
    const auto lines = Lines(messages->texts[0]);
    ASSERT_EQ(lines.size(), 4u) << messages->texts[0];
    EXPECT_EQ(lines[0], "An Elastic Window error occurred.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Type: Illegal Cast Exception");
    EXPECT_EQ(lines[3].rfind("Message: ", 0), 0u);
    EXPECT_NE(lines[3].find("Mismatch"), std::string::npos);

    auto first = window->ControlAs<wl::PushButton>("First");
    // The first button is fully scaled, including its text 20 * 200 / 100 = 40. The mismatched
    // canvas got its doubled geometry before the failure, and the last button keeps its design
    // untouched.
    EXPECT_EQ(GeometryOf(*first), (Geometry{200, 200, 200, 60}));
    EXPECT_EQ(first->TextSize(), 40.0f);
    EXPECT_EQ(GeometryOf(*window->ControlAs<wl::Canvas>("Mismatch")), (Geometry{400, 400, 200, 200}));
    auto last = window->ControlAs<wl::PushButton>("Last");
    EXPECT_EQ(GeometryOf(*last), (Geometry{300, 300, 100, 30}));
    EXPECT_EQ(last->TextSize(), 20.0f);
    // The pass ended before it could show the window again, and the Resized
    // that followed skipped the size it had already taken.
    EXPECT_FALSE(window->Visible());
    // A Resized after the failure arrives at the same size and is skipped, so no second message is
    // shown.
    EXPECT_GE(window->resizeds, 1);
    EXPECT_EQ(messages->texts.size(), 1u);
}

TEST_F(ElasticWindowTest, TheErrorMessageNamesTheExceptionsClass)
{
    struct Case {
        std::function<void()> raise;
        const char* name;
    };
    // Each exception class maps to its name with spaces between the words. IOException has no name
    // of its own in the table and is reported as "Runtime Exception".
    const Case cases[] = {
        {[] { throw wl::IllegalCastException("m"); }, "Illegal Cast Exception"},
        {[] { throw wl::KeyNotFoundException("m"); }, "Key Not Found Exception"},
        {[] { throw wl::NilObjectException("m"); }, "Nil Object Exception"},
        {[] { throw wl::OutOfBoundsException("m"); }, "Out Of Bounds Exception"},
        {[] { throw wl::OutOfMemoryException("m"); }, "Out Of Memory Exception"},
        {[] { throw wl::RegExSearchPatternException("m"); }, "RegEx Search Pattern Exception"},
        {[] { throw wl::RegExException("m"); }, "RegEx Exception"},
        {[] { throw wl::ShellNotAvailableException("m"); }, "Shell Not Available Exception"},
        {[] { throw wl::ShellNotRunningException("m"); }, "Shell Not Running Exception"},
        {[] { throw wl::StackOverflowException("m"); }, "Stack Overflow Exception"},
        {[] { throw wl::TypeMismatchException("m"); }, "Type Mismatch Exception"},
        {[] { throw wl::UnsupportedFormatException("m"); }, "Unsupported Format Exception"},
        {[] { throw wl::EndException("m"); }, "End Exception"},
        {[] { throw wl::InvalidParentException("m"); }, "Invalid Parent Exception"},
        {[] { throw wl::IOException("m"); }, "Runtime Exception"},
        {[] { throw wl::RuntimeException("m"); }, "Runtime Exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every raise throws a type caught as wl::RuntimeException. If one did not, it would
        // escape the loop and fail the test.
        try {
            c.raise();
        } catch (const wl::RuntimeException& e) {
            EXPECT_EQ(ElasticExceptionName(e), c.name);
        }
    }
    // The text is a heading line, a blank line, the type line and the message line, each ending in
    // a newline, even when the message is empty.
    EXPECT_EQ(ElasticErrorText(wl::NilObjectException()),
              "An Elastic Window error occurred.\n\nType: Nil Object Exception\nMessage: \n");
}

TEST_F(ElasticWindowTest, VersionIs1Point3)
{
    // A window with no controls opens with no records, and a pass over it has nothing to lay out.
    auto window = Open(WindowSize(200, 100), {});
    EXPECT_EQ(window->Version(), "1.3");
    EXPECT_TRUE(window->ControlRecords().empty());
}

// ---- the real board ---------------------------------------------------------------------------

namespace {
// The main window as the program's start-up opens it, on a preferences folder
// of the test's own.
class ElasticBoardTest : public wltest::BoardTest {
protected:
    // The board opens maximised; the user restores it to drag it to sizes of
    // their own, larger than the test screen too.
    wl::Ref<WindowMain> StartRestored()
    {
        // Start opens the board maximised. Clearing the window state lets the explicit sizes that
        // follow take effect, including sizes larger than the test screen.
        auto board = Start();
        board->frameWidget()->setWindowState(Qt::WindowNoState);
        QCoreApplication::processEvents();
        return board;
    }

    // The window's own size, below its menu bar, as the user's drag leaves it.
    static void ResizeTo(wl::Window& window, int width, int height)
    {
        // Sets the window's own size below the menu bar through its properties, then processes
        // events so the pass runs. The asserts fail the test at once if a size did not take.
        window.Width(width);
        window.Height(height);
        QCoreApplication::processEvents();
        ASSERT_EQ(window.Width(), width);
        ASSERT_EQ(window.Height(), height);
    }
};
} // namespace

TEST_F(ElasticBoardTest, OnlyTheButtonsAndTheTabPanelScaleTheirText)
{
    auto board = StartRestored();
    struct Case {
        const char* name;
        std::function<float()> textSize;
        float designed, at1000x600; // t 112
    };
    // The two buttons and the tab panel scale their text by t = 112. The mode label and the text
    // area keep their designed sizes at every window size.
    const Case cases[] = {
        {"Speak", [&] { return board->PushButtonSpeak()->TextSize(); }, 23, 25},
        {"Edit Tabs", [&] { return board->PushButtonEditTabs()->TextSize(); }, 23, 25},
        {"tab panel", [&] { return board->TabPanelMain()->TextSize(); }, 15, 16},
        {"mode label", [&] { return board->StaticTextUserMode()->TextSize(); }, 25, 25},
        {"text area", [&] { return board->EditFieldSpeech()->TextSize(); }, 30, 30},
    };
    ResizeTo(*board, 1000, 600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.textSize(), c.at1000x600);
    }
    // Back at the designed size both factors are 100, so every scaled text size returns to its
    // design.
    ResizeTo(*board, 835, 533);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.textSize(), c.designed);
    }
    EXPECT_TRUE(messages->texts.empty());
}

TEST_F(ElasticBoardTest, APassAtTheDesignedSizePutsEveryControlBack)
{
    auto board = StartRestored();
    // 1200 x 680 moves the Speak button, so the return to 835 x 533 has something to restore.
    ResizeTo(*board, 1200, 680);
    ASSERT_NE(GeometryOf(*board->PushButtonSpeak()), (Geometry{595, 51, 199, 39}));
    ResizeTo(*board, 835, 533);
    const auto& records = board->ControlRecords();
    // Every board control has a record, nine fixed controls plus the cells. Each cast to
    // RectControl must succeed, so there are no placeholders among them.
    ASSERT_EQ(records.size(), static_cast<size_t>(board->ControlCount()));
    ASSERT_EQ(records.size(), 9u + kCellCount);
    for (int i = 0; i < board->ControlCount(); ++i) {
        auto control = std::dynamic_pointer_cast<wl::RectControl>(board->Control(i));
        ASSERT_TRUE(control) << i;
        const ElasticWindowControl& r = *records[static_cast<size_t>(i)];
        EXPECT_EQ(GeometryOf(*control), (Geometry{r.Left(), r.Top(), r.Width(), r.Height()})) << control->Name();
    }
    // A cell on another tab is also restored, checked here against the values of its own design.
    EXPECT_EQ(GeometryOf(*board->CanvasClassN(154)), (Geometry{700, 375, 110, 110}));
}

TEST_F(ElasticBoardTest, TheBoardKeepsItsProportionsOnScreen)
{
    auto board = StartRestored();
    // Screenshots are saved under the build folder, named by platform and size.
    const QString folder = QString(WORDLARK_BINARY_DIR) + "/elastic-screens";
    QDir().mkpath(folder);
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{835, 533}, Size{1200, 680}}) {
        SCOPED_TRACE(size.width);
        ResizeTo(*board, size.width, size.height);
        QCoreApplication::processEvents();
        const QImage shot = board->frameWidget()->grab().toImage();
        // The grab is in device pixels, so its width is the window width times the device pixel
        // ratio.
        EXPECT_EQ(shot.width(), size.width * shot.devicePixelRatio());
        shot.save(folder + QString("/board_%1_%2x%3.png")
                               .arg(QGuiApplication::platformName())
                               .arg(size.width)
                               .arg(size.height));

        // The tab panel, the cells of its first tab and the text area scale alike.
        const int w = size.width * 100 / 835, h = size.height * 100 / 533;
        auto cell14 = board->CanvasClassN(14);
        EXPECT_EQ(GeometryOf(*cell14), (Geometry{700 * w / 100, 375 * h / 100, 110 * w / 100, 110 * h / 100}));
        EXPECT_EQ(cell14->widget()->mapTo(board->contentWidget(), QPoint(0, 0)),
                  QPoint(700 * w / 100, 375 * h / 100));
        EXPECT_TRUE(cell14->widget()->isVisible());
        // Cell 15 is not on the first tab, so it stays hidden while cell 14 shows.
        EXPECT_FALSE(board->CanvasClassN(15)->widget()->isVisible());
        EXPECT_EQ(GeometryOf(*board->EditFieldSpeech()),
                  (Geometry{14 * w / 100, 45 * h / 100, 553 * w / 100, 145 * h / 100}));
    }

    // At the smallest size, on the third tab.
    ResizeTo(*board, 600, 440);
    // On the third tab at 600 x 440, cell 29 maps to 18 * 71 / 100 = 12 and 257 * 82 / 100 = 210
    // in the content widget, and cell 14 is now hidden.
    board->TabPanelMain()->Value(2);
    QCoreApplication::processEvents();
    board->frameWidget()->grab().save(folder +
                                      QString("/board_%1_600x440_tab3.png").arg(QGuiApplication::platformName()));
    auto cell29 = board->CanvasClassN(29);
    EXPECT_TRUE(cell29->widget()->isVisible());
    EXPECT_EQ(cell29->widget()->mapTo(board->contentWidget(), QPoint(0, 0)), QPoint(18 * 71 / 100, 257 * 82 / 100));
    EXPECT_FALSE(board->CanvasClassN(14)->widget()->isVisible());
    EXPECT_TRUE(messages->texts.empty());
}
