/*
 * Builds the About window from fixed property lists. Layout applies the window's own design, and
 * _CreateControls0 makes its seven controls through CreateDesignedControls, each from a maker, a
 * name, its properties and an optional hook that binds events. The Ok button closes the window.
 * The link label opens kMakerWebAddress when pressed and shows a pointing-finger cursor while the
 * mouse is over it. global::WindowAbout returns the live window, or builds one from this design.
 */
#include "app/window_about.h"

#include "app/shipped_pictures.h"
#include "platform/ui/url.h"

namespace wordlark {

namespace {

using wl::Property;
using wl::PropertyList;

// A fixed 377 by 267 window with no resizing and no maximize or minimize button, on a near-white
// background of RGB(251, 255, 255).
const PropertyList kWindowDesign = {
    {"Placement", 2},
    {"Width", 377},
    {"Height", 267},
    {"MinWidth", 64},
    {"MinHeight", 64},
    {"MaxWidth", 32000},
    {"MaxHeight", 32000},
    {"Frame", 1},
    {"Composite", false},
    {"HasBackColor", true},
    {"BackColor", wl::RGB(251, 255, 255)},
    {"Title", std::string("About:    Wordlark")},
    {"Visible", true},
    {"FullScreen", false},
    {"MenuBarVisible", true},
    {"CloseButton", true},
    {"Resizeable", false},
    {"LiveResize", false},
    {"MaximizeButton", false},
    {"MinimizeButton", false},
    {"MacProcID", 0},
};

// Values for the TextAlign property; LabelDesign gives every label AlignCentre.
enum Align { AlignDefault = 0, AlignLeft = 1, AlignCentre = 2, AlignRight = 3 };

// Values every control of the window shares.
const PropertyList kShared = {{"Enabled", true},           {"Visible", true},      {"AutoDeactivate", true},
                              {"HelpTag", std::string()}, {"TabPanelIndex", 0}};

// Joins kShared with the label's own entries, followed by `more`, into one design through
// wl::Design along with the text size and place; a textSize of 0 is passed through as it is.
PropertyList LabelDesign(float textSize, const std::string& text, wl::Place place, bool bold, bool underline,
                         wl::Color colour, bool multiline, int tabIndex, PropertyList more = {})
{
    PropertyList own = {{"TabIndex", tabIndex},
                        {"Text", text},
                        {"TextFont", std::string("System")},
                        {"Bold", bold},
                        {"Italic", false},
                        {"Underline", underline},
                        {"TextAlign", AlignCentre},
                        {"TextColor", colour},
                        {"Multiline", multiline},
                        {"Selectable", false},
                        {"Transparent", false},
                        {"DataSource", std::string()},
                        {"DataField", std::string()}};
    // Only the link label passes extra entries (LockLeft and LockTop).
    own.insert(own.end(), more.begin(), more.end());
    return wl::Design(textSize, place, kShared, own);
}

const wl::Color kBlack = wl::RGB(0, 0, 0);

} // namespace

WindowAbout::WindowAbout() : wl::Window("WindowAbout") {}

void WindowAbout::Layout() { _SetProperties(kWindowDesign); }

void WindowAbout::CreateControls() { _CreateControls0(); }

void WindowAbout::_CreateControls0()
{
    // Places read as left, top, width, height: the button spans 123 to 253, so its centre at 188
    // sits in the middle of the 377-wide window.
    const PropertyList button = wl::Design(25, {123, 208, 130, 43}, kShared,
                                           {{"TabIndex", 0},
                                            {"Caption", std::string("Ok")},
                                            {"TextFont", std::string("System")},
                                            {"Bold", true},
                                            {"Italic", false},
                                            {"Underline", false},
                                            {"Default", false},
                                            {"Cancel", false},
                                            {"ButtonStyle", 0},
                                            {"TabStop", true}});
    // A 128-square canvas at the top-left corner that takes no focus; its call to wl::Design
    // passes no text size.
    const PropertyList canvas = wl::Design({4, 4, 128, 128}, kShared,
                                           {{"TabIndex", 5},
                                            {"AccessibleName", std::string("Wordlark logo")},
                                            {"EraseBackground", true},
                                            {"UseFocusRing", true},
                                            {"AcceptFocus", false},
                                            {"AcceptTabs", false},
                                            {"DoubleBuffer", false},
                                            {"TabStop", true}});
    // Blue, bold and underlined, spanning the full 377 width at top 173, with TabIndex 7.
    const PropertyList link = LabelDesign(0, "wordlark.org", {0, 173, 377, 20}, true, true, wl::RGB(0, 0, 255), false,
                                          7, {{"LockLeft", true}, {"LockTop", true}});

    // The names given here are the ones the header's accessors look controls up by, so renaming
    // one here makes its accessor find nothing.
    CreateDesignedControls({
        {wl::Make<wl::PushButton>, "PushButton1", button, wl::BindAction<&WindowAbout::PushButton1_Action>(this)},
        {wl::Make<wl::Label>, "StaticText1",
         LabelDesign(25, "Wordlark", {0, 12, 480, 36}, true, false, kBlack, false, 1), nullptr},
        {wl::Make<wl::Label>, "StaticText2",
         LabelDesign(0, "v. 1.3", {0, 81, 480, 20}, false, false, kBlack, false, 2), nullptr},
        {wl::Make<wl::Label>, "StaticText4",
         LabelDesign(0, "\u00a9 2026 Wordlark developers", {0, 53, 480, 20}, false, false, kBlack, false, 4),
         nullptr},
        // The logo is the canvas's backdrop, set before its designed values.
        {[] {
             auto logo = std::make_shared<wl::Canvas>();
             // WLKLogoSM can be nil while the logo file cannot be read, and is looked for again on
             // the next call.
             logo->Backdrop(global::WLKLogoSM());
             // Returned as a wl::Ref<wl::Control>, the same type that wl::Make gives for the other
             // entries.
             return wl::Ref<wl::Control>(logo);
         },
         "Canvas1", canvas, nullptr},
        {wl::Make<wl::Label>, "StaticText5",
         LabelDesign(0, " Please Support Us By Making A Contribution At:\r", {0, 142, 377, 22}, false, false,
                     kBlack, true, 6),
         nullptr},
        {wl::Make<wl::Label>, "Label1", link,
         [this](wl::Control& c) {
             // This hook is attached only to Label1, whose maker is wl::Make<wl::Label>, so the
             // static_cast always matches the control it receives.
             auto& label = static_cast<wl::Label&>(c);
             // Each lambda captures `this` and forwards to the member handler; MouseDown passes
             // its bool result back to the label.
             label.MouseDown = [this](wl::Label& l, int x, int y) { return Label1_MouseDown(l, x, y); };
             label.MouseEnter = [this](wl::Label& l) { Label1_MouseEnter(l); };
             label.MouseExit = [this](wl::Label& l) { Label1_MouseExit(l); };
         }},
    });
}

// The Ok button only closes the window; nothing else is stored or changed.
void WindowAbout::PushButton1_Action(wl::PushButton&) { Close(); }

bool WindowAbout::Label1_MouseDown(wl::Label&, int, int)
{
    // Opens the site on every press; the handler then returns false regardless of what ShowURL
    // did.
    wl::ShowURL(kMakerWebAddress);
    return false;
}

// Paired with MouseExit below, which puts the standard pointer back once the mouse leaves the
// link.
void WindowAbout::Label1_MouseEnter(wl::Label&) { MouseCursor(wl::MouseCursor::FingerPointer); }

void WindowAbout::Label1_MouseExit(wl::Label&) { MouseCursor(wl::MouseCursor::StandardPointer); }

namespace global {
// Looks the window up under "WindowAbout", the same name the constructor passes to wl::Window.
wl::Ref<wordlark::WindowAbout> WindowAbout() { return wl::ImplicitWindow<wordlark::WindowAbout>("WindowAbout"); }
} // namespace global

} // namespace wordlark
