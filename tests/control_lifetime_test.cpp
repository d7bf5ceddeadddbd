// A control kept after its window has gone: every use throws the runtime's
// nil-object exception, and letting go of it afterwards is clean.

#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/canvas.h"
#include "platform/ui/choice_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/line.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"
#include "support/seams.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace {

// Window whose only control is the one design it was given, so each kind can be tested on its own.
class OneControlWindow : public wl::Window {
public:
    explicit OneControlWindow(wl::ControlDesign design) : wl::Window("OneControlWindow"), m_design(std::move(design)) {}

protected:
    // Wraps the single stored design in a one-element list, so the window builds exactly that
    // control.
    void CreateControls() override { CreateDesignedControls({m_design}); }

private:
    // Held by value from construction, so it is still there whenever CreateControls runs.
    wl::ControlDesign m_design;
};

// Uses of a kept control, each of which must reach its widget.
template <class Kind>
using Use = std::function<void(Kind&)>;

struct KindCase {
    // Shown by SCOPED_TRACE, so a failure names the kind it came from.
    const char* kind;
    // Factory for the kind, returning the base control type so that every case fits one table.
    std::function<wl::Ref<wl::Control>()> make;
    // Each use takes the base control; On adapts a typed lambda to this form.
    std::vector<std::function<void(wl::Control&)>> uses;
};

template <class Kind>
std::function<void(wl::Control&)> On(Use<Kind> use)
{
    // The static_cast is unchecked, so the Kind given to On must match the kind that the case's
    // make builds.
    return [use](wl::Control& c) { use(static_cast<Kind&>(c)); };
}

// What every rectangle control offers.
template <class Kind>
std::vector<std::function<void(wl::Control&)>> RectUses(std::vector<std::function<void(wl::Control&)>> more)
{
    // These eight go first in every rectangle kind's list; the Line case writes out its own list
    // instead of using them.
    std::vector<std::function<void(wl::Control&)>> uses{
        On<Kind>([](Kind& c) { (void)c.Left(); }),
        On<Kind>([](Kind& c) { c.Width(10); }),
        On<Kind>([](Kind& c) { (void)c.Visible(); }),
        On<Kind>([](Kind& c) { c.Enabled(false); }),
        On<Kind>([](Kind& c) { c.Refresh(); }),
        On<Kind>([](Kind& c) { (void)c.LockRight(); }),
        On<Kind>([](Kind& c) { (void)c.Window(); }),
        On<Kind>([](Kind& c) { c._SetProperties({{"Top", 3}}); }),
    };
    // Kind-specific uses come after the shared ones, so the index traced in the first test maps as
    // follows: PushButton has 8 + 4 = 12 uses, index 3 is Enabled(false) and index 11 is Push().
    uses.insert(uses.end(), more.begin(), more.end());
    return uses;
}

std::vector<KindCase> Kinds()
{
    using namespace wl;
    // Built afresh on each call; each test loops over the returned temporary, whose lifetime
    // covers the whole loop.
    return {
        {"PushButton", Make<PushButton>,
         RectUses<PushButton>({On<PushButton>([](PushButton& c) { (void)c.Caption(); }),
                               On<PushButton>([](PushButton& c) { c.Caption("x"); }),
                               On<PushButton>([](PushButton& c) { c.TextSize(12); }),
                               On<PushButton>([](PushButton& c) { c.Push(); })})},
        {"Label", Make<Label>,
         RectUses<Label>({On<Label>([](Label& c) { (void)c.Text(); }), On<Label>([](Label& c) { c.Text("x"); })})},
        {"StaticText", Make<StaticText>, RectUses<StaticText>({On<StaticText>([](StaticText& c) { (void)c.Text(); })})},
        {"BevelButton", Make<BevelButton>,
         RectUses<BevelButton>({On<BevelButton>([](BevelButton& c) { (void)c.Caption(); })})},
        {"CheckBox", Make<CheckBox>,
         RectUses<CheckBox>({On<CheckBox>([](CheckBox& c) { (void)c.Value(); }),
                             On<CheckBox>([](CheckBox& c) { c.Caption("x"); })})},
        {"RadioButton", Make<RadioButton>,
         RectUses<RadioButton>({On<RadioButton>([](RadioButton& c) { c.Value(true); })})},
        {"DataControl", Make<DataControl>,
         RectUses<DataControl>({On<DataControl>([](DataControl& c) { (void)c.Caption(); }),
                                On<DataControl>([](DataControl& c) { c.Navigate(DataControl::Move::Next); })})},
        {"Canvas", Make<Canvas>,
         RectUses<Canvas>({On<Canvas>([](Canvas& c) { (void)c.EraseBackground(); }),
                           On<Canvas>([](Canvas& c) { c.AcceptFocus(true); }),
                           On<Canvas>([](Canvas& c) { c.Backdrop(nullptr); })})},
        {"PopupMenu", Make<PopupMenu>,
         RectUses<PopupMenu>({On<PopupMenu>([](PopupMenu& c) { c.AddRow("x"); }),
                              On<PopupMenu>([](PopupMenu& c) { (void)c.ListCount(); }),
                              On<PopupMenu>([](PopupMenu& c) { (void)c.Text(); })})},
        {"ComboBox", Make<ComboBox>, RectUses<ComboBox>({On<ComboBox>([](ComboBox& c) { c.Text("x"); })})},
        {"Listbox", Make<Listbox>,
         RectUses<Listbox>({On<Listbox>([](Listbox& c) { c.AddRow("x"); }),
                            On<Listbox>([](Listbox& c) { (void)c.ListIndex(); })})},
        {"GroupBox", Make<GroupBox>, RectUses<GroupBox>({On<GroupBox>([](GroupBox& c) { (void)c.Caption(); })})},
        {"PagePanel", Make<PagePanel>,
         RectUses<PagePanel>({On<PagePanel>([](PagePanel& c) { (void)c.PanelCount(); }),
                              On<PagePanel>([](PagePanel& c) { c.Value(0); })})},
        {"TabPanel", Make<TabPanel>,
         RectUses<TabPanel>({On<TabPanel>([](TabPanel& c) { (void)c.TabDefinition(); }),
                             On<TabPanel>([](TabPanel& c) { c.TextSize(20); }),
                             On<TabPanel>([](TabPanel& c) { c.SmallTabs(true); })})},
        {"EditField", Make<EditField>,
         RectUses<EditField>({On<EditField>([](EditField& c) { (void)c.Text(); }),
                              On<EditField>([](EditField& c) { c.Multiline(true); }),
                              On<EditField>([](EditField& c) { (void)c.ReadOnly(); })})},
        {"TextArea", Make<TextArea>,
         RectUses<TextArea>({On<TextArea>([](TextArea& c) { (void)c.Text(); }),
                             On<TextArea>([](TextArea& c) { c.Text("x"); }),
                             On<TextArea>([](TextArea& c) { (void)c.ReadOnly(); }),
                             On<TextArea>([](TextArea& c) { c.LimitText(3); }),
                             On<TextArea>([](TextArea& c) { (void)c.AutomaticallyCheckSpelling(); }),
                             On<TextArea>([](TextArea& c) { c.Styled(true); })})},
        {"TextField", Make<TextField>,
         RectUses<TextField>({On<TextField>([](TextField& c) { (void)c.Text(); }),
                              On<TextField>([](TextField& c) { c.Password(true); }),
                              On<TextField>([](TextField& c) { c.Border(false); })})},
        {"Line", Make<Line>,
         {On<Line>([](Line& c) { (void)c.Visible(); }), On<Line>([](Line& c) { c.X1(4); }),
          On<Line>([](Line& c) { (void)c.LineColor(); }), On<Line>([](Line& c) { c.BorderWidth(2); }),
          On<Line>([](Line& c) { (void)c.Window(); }), On<Line>([](Line& c) { c._SetProperties({{"Y2", 3}}); })}},
    };
}

class ControlLifetimeTest : public wltest::RuntimeTest {};

} // namespace

// Each kind gets its own fresh runtime, one window and one kept control, and its uses are checked
// before and after the window goes.
TEST_F(ControlLifetimeTest, AControlKeptAfterItsWindowIsGoneThrowsNilObject)
{
    for (const auto& c : Kinds()) {
        SCOPED_TRACE(c.kind);
        // Resetting before each kind keeps one kind's windows and state from leaking into the
        // next.
        wl::ResetRuntimeForTesting();
        // A startup that does nothing and returns 0, which is enough to bring the runtime up
        // without opening any window of the app.
        wl::RunStartup([] { return 0; });
        // Declared outside the block so that the control outlives the window's shared_ptr.
        wl::Ref<wl::Control> kept;
        {
            // Design fields other than the factory and the name are left empty and null.
            auto window = std::make_shared<OneControlWindow>(wl::ControlDesign{c.make, "Kept", {}, nullptr});
            window->Constructor();
            // The name matches the one in the design above; a failed lookup gives an empty Ref,
            // which the next assertion stops on.
            kept = window->_ControlByName("Kept");
            ASSERT_TRUE(kept);
            // Every use must succeed while the window is alive, so that a later throw can only
            // come from the window having gone.
            for (const auto& use : c.uses)
                EXPECT_NO_THROW(use(*kept));
            // Close, then the end of the block drops the only shared_ptr to the window held here.
            window->Close();
        }
        wltest::ProcessEvents(); // the closed window is released
        // The index in the trace tells which use failed to throw, counted as in RectUses.
        for (size_t i = 0; i < c.uses.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_THROW(c.uses[i](*kept), wl::NilObjectException);
        }
        // Name is expected to keep answering after the window is gone, which is why it is not
        // among the uses above.
        EXPECT_EQ(kept->Name(), "Kept");
        // Dropped last and explicitly, so any fault in releasing a detached control shows up
        // within this kind's trace.
        kept.reset(); // clean under the address sanitizer
    }
}

TEST_F(ControlLifetimeTest, AControlNeverAddedToAWindowOwnsItsWidget)
{
    // Built and dropped without a window: the widget goes with the control,
    // once, and the toolkit sees nothing of it afterwards.
    for (const auto& c : Kinds()) {
        SCOPED_TRACE(c.kind);
        // Counted per kind, so the check at the end compares against this kind's starting point
        // and ignores widgets left over from earlier.
        const auto topLevels = QApplication::topLevelWidgets().size();
        auto control = c.make();
        // QPointer turns null once the QWidget is destroyed, which is how the test detects the
        // deletion without touching freed memory.
        const QPointer<QWidget> widget = control->widget();
        ASSERT_FALSE(widget.isNull());
        // With no parent, no Qt object owns the widget; only the control's release can delete it.
        EXPECT_EQ(widget->parent(), nullptr);
        control.reset();
        EXPECT_TRUE(widget.isNull()) << "the widget outlived its control";
        // Lets any deferred deletion run before top-level widgets are counted.
        wltest::ProcessEvents();
        EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevels);
    }
}
