/*
 * The Help window: the program's fixed help text in a read-only, scrolling text area, with a Close
 * button below it. Layout gives the window its own properties. CreateControls then builds both
 * controls from their designs, each the shared property list plus its own entries, and binds the
 * button to close the window. A global accessor hands out the live window by its name.
 */
#include "app/window_help.h"

namespace wordlark {

// Paragraphs are split by a lone CR, not LF. The text area is multiline and read-only, so it shows
// the text as it stands and the user cannot change it.
const char* const kHelpText =
    "User Mode:\r"
    "\r"
    "Click on the tab name to select a tab.\r"
    "\r"
    "Click on the picture to have the computer say the words associated with the picture.\r"
    "\r"
    "Press the Speak button to have the computer say the words in the Text Area\r"
    "\r"
    "Edit Mode:\r"
    "\r"
    "To change to Edit Mode, click Edit --> Edit Mode or press Ctrl - E (Windows) Command - E (Macintosh)\r"
    "\r"
    "When Edit Mode is active, the Edit Tabs button appears next to the User/Edit Mode label. When the Edit Tabs "
    "button is pressed, the Tab Setup window appears. The Tab Setup window displays the current name of each tab "
    "and an area to type the new name of the tab. Keep the names of the tabs simple and small. Large amounts of "
    "text may not fit on screens using smaller screen resolutions.\r"
    "\r"
    "To change the picture and/or the words associated with the picture, click on the picture. The Picture Setup "
    "window will appear. The window allows you to change the picture and text.\r"
    "\r"
    "Change Text-To-Speech Voices / Settings:\r"
    "\r"
    "The text-to-speech settings can be changed in the Control Panel (Windows) or System Preferences "
    "(Macintosh).\r";

namespace {

using wl::PropertyList;

// A 600 x 400 window that can be resized live down to 64 x 64. It has a minimise button but no
// maximise button, and its title is Help.
const PropertyList kWindowDesign = {
    {"Placement", 3},
    {"Width", 600},
    {"Height", 400},
    {"MinWidth", 64},
    {"MinHeight", 64},
    {"MaxWidth", 32000},
    {"MaxHeight", 32000},
    {"Frame", 0},
    {"Composite", true},
    {"HasBackColor", false},
    {"BackColor", wl::RGB(255, 255, 255)},
    {"Title", std::string("Help")},
    {"Visible", true},
    {"FullScreen", false},
    {"MenuBarVisible", true},
    {"CloseButton", true},
    {"Resizeable", true},
    {"LiveResize", true},
    {"MaximizeButton", false},
    {"MinimizeButton", true},
    {"MacProcID", 0},
};

// Both controls keep their designed place: anchored to the top left corner.
const PropertyList kShared = {
    {"Enabled", true},       {"Visible", true},     {"AutoDeactivate", true},
    {"HelpTag", std::string()}, {"TextFont", std::string("System")},
    {"Bold", false},         {"Italic", false},     {"Underline", false},
    {"TabPanelIndex", 0},    {"LockLeft", true},    {"LockTop", true},
    {"LockRight", false},    {"LockBottom", false}, {"TabStop", true},
};

} // namespace

// The name given to the base window is the same one the global accessor passes to ImplicitWindow.
WindowHelp::WindowHelp() : wl::Window("WindowHelp") {}

// Only the window's own properties are set here; the controls come from CreateControls.
void WindowHelp::Layout() { _SetProperties(kWindowDesign); }

void WindowHelp::CreateControls() { _CreateControls0(); }

void WindowHelp::_CreateControls0()
{
    // The controls in the list must carry the names that the header's TextArea1 and
    // PushButtonClose accessors look up. The text area spans the full 600 px width and 333 px of
    // height. The 132 px button starts at 234, which leaves 234 px on each side, so it is centred.
    // It spans 345 to 391, inside the 400 px window height.
    CreateDesignedControls({
        {wl::Make<wl::TextArea>, "TextArea1",
         wl::Design(18, {0, 0, 600, 333}, kShared,
                    {{"TabIndex", 0},
                     {"AccessibleName", std::string("Help text")},
                     {"Text", std::string(kHelpText)},
                     {"Alignment", 0},
                     {"TextColor", wl::RGB(0, 0, 0)},
                     {"BackColor", wl::RGB(255, 255, 255)},
                     {"ReadOnly", true},
                     {"Multiline", true},
                     {"Styled", true},
                     {"Border", true},
                     {"ScrollbarVertical", true},
                     {"ScrollbarHorizontal", false},
                     {"AutomaticallyCheckSpelling", false},
                     {"HideSelection", true},
                     {"AcceptTabs", false},
                     {"LimitText", 0},
                     {"Format", std::string()},
                     {"Mask", std::string()},
                     {"UseFocusRing", true},
                     {"DataSource", std::string()},
                     {"DataField", std::string()}}),
         nullptr},
        {wl::Make<wl::PushButton>, "PushButtonClose",
         wl::Design(20, {234, 345, 132, 46}, kShared,
                    {{"TabIndex", 1},
                     {"Caption", std::string("Close")},
                     {"Default", false},
                     {"Cancel", false},
                     {"ButtonStyle", 0}}),
         wl::BindAction<&WindowHelp::PushButtonClose_Action>(this)},
    });
}

// The button passed in is not used; any press closes this window.
void WindowHelp::PushButtonClose_Action(wl::PushButton&) { Close(); }

namespace global {
wl::Ref<wordlark::WindowHelp> WindowHelp() { return wl::ImplicitWindow<wordlark::WindowHelp>("WindowHelp"); }
} // namespace global

} // namespace wordlark
