// The main window's design: its window properties, its nine controls, and the
// 154 cells, whose places follow from their tab, row and column.

#include "board/window_main.h"

#include "platform/ui/application.h"

namespace wordlark {

namespace {

using wl::Property;
using wl::PropertyList;

// Layout applies these window properties: the window opens at 835 by 533 and can shrink to no less
// than 600 by 440.
const PropertyList kWindowDesign = {
    {"Placement", 0},       {"Width", 835},          {"Height", 533},
    {"MinWidth", 600},      {"MinHeight", 440},      {"MaxWidth", 32000},
    {"MaxHeight", 32000},   {"Frame", 0},            {"Composite", true},
    {"HasBackColor", true}, {"BackColor", wl::RGB(243, 242, 215)}, {"Title", std::string("Wordlark")},
    {"Visible", true},      {"FullScreen", false},   {"MenuBarVisible", true},
    {"CloseButton", true},  {"Resizeable", true},    {"LiveResize", true},
    {"MaximizeButton", true}, {"MinimizeButton", true}, {"MacProcID", 0},
};

// The TextAlign values LabelDesign passes: the mode label is centred, the "Text Area:" label is
// left-aligned and Label1 is right-aligned.
enum Align { AlignDefault = 0, AlignLeft = 1, AlignCentre = 2, AlignRight = 3 };

using wl::BindAction;
using wl::Design;
using wl::Place;

// Values shared by the nine controls that lie on the window itself.
const PropertyList kOnWindow = {{"TextFont", std::string("System")},
                                {"Bold", true},
                                {"Italic", false},
                                {"Underline", false},
                                {"Enabled", true},
                                {"Visible", true},
                                {"AutoDeactivate", true},
                                {"HelpTag", std::string()},
                                {"InitialParent", std::string()},
                                {"TabPanelIndex", 0}};

// Builds a push button's design from the values shared with the other window controls, the values
// every button has, and the caller's own extras (Edit Tabs adds Visible false and LockRight).
PropertyList Button(Place place, const char* caption, int tabIndex, PropertyList own = {})
{
    // The button values go in front of the caller's entries, so the caller's extras always follow
    // them in the list.
    own.insert(own.begin(), {{"TabIndex", tabIndex},
                             {"Caption", std::string(caption)},
                             {"TabStop", true},
                             {"Default", false},
                             {"Cancel", false},
                             {"ButtonStyle", 0}});
    // Every button gets 23 in the first argument, the position where LabelDesign passes its
    // textSize.
    return Design(23, place, kOnWindow, own);
}

// Builds a label's design the same way as Button, except that the text size, alignment and colour
// come from the caller.
PropertyList LabelDesign(float textSize, Place place, const char* text, int tabIndex, int align, wl::Color colour,
                         PropertyList own = {})
{
    own.insert(own.begin(), {{"TabIndex", tabIndex},
                             {"Text", std::string(text)},
                             {"TextAlign", align},
                             {"TextColor", colour},
                             {"Multiline", false},
                             {"Selectable", false},
                             {"Transparent", false},
                             {"DataSource", std::string()},
                             {"DataField", std::string()}});
    // Label1 passes 0 as its textSize, and the other two labels pass 25.
    return Design(textSize, place, kOnWindow, own);
}

// Assistive technology names the text area by the label that stands for it.
const PropertyList kTextAreaDesign = Design(30, {14, 45, 553, 145}, kOnWindow,
                                            {{"TabIndex", 0},
                                             {"AccessibleName", std::string("Text Area")},
                                             {"Text", std::string()},
                                             {"Multiline", true},
                                             {"Border", true},
                                             {"ScrollbarVertical", true},
                                             {"ScrollbarHorizontal", false},
                                             {"Styled", false},
                                             {"ReadOnly", false},
                                             {"LimitText", 0},
                                             {"AcceptTabs", false},
                                             {"Alignment", 0},
                                             {"AutomaticallyCheckSpelling", true},
                                             {"HideSelection", true},
                                             {"UseFocusRing", true},
                                             {"TextColor", wl::RGB(0, 0, 0)},
                                             {"BackColor", wl::RGB(255, 255, 255)},
                                             {"Format", std::string()},
                                             {"Mask", std::string()},
                                             {"TabStop", true},
                                             {"DataSource", std::string()},
                                             {"DataField", std::string()}});

// Builds the tab panel's captions, joined by carriage returns with none at the end: "Tab 1\rTab
// 2\r…\rTab 11".
std::string TabDefinition()
{
    std::string captions;
    // The separator goes only before the second and later captions, so eleven tabs give ten
    // separators.
    for (int t = 1; t <= kTabCount; ++t)
        captions += (t > 1 ? "\r" : "") + std::string("Tab ") + std::to_string(t);
    return captions;
}

// Left of each column in window coordinates: the steps are not one pitch.
constexpr int kColumnLeft[7] = {18, 131, 245, 359, 472, 586, 700};
// The two rows are 118 apart, so a 110-pixel cell leaves an 8-pixel gap between them.
constexpr int kRowTop[2] = {257, 375};
// Cells are square. The columns are 113 or 114 apart, which leaves 3 or 4 pixels between
// neighbours.
constexpr int kCellSize = 110;

// A cell's design puts it on TabPanelMain, on the page of its tab (1 to 11), at the place its
// column and row give.
PropertyList CellDesign(int n)
{
    const CellPlace place = PlaceOfCell(n);
    // The first three cells of each row of tab 1 were designed without an
    // erased background; their paint sets it.
    const int k = n - 1;
    // Erase is false only for k 0 to 2 and 7 to 9, which are cells 1–3 and 8–10. For example, n =
    // 8 gives k = 7 and no erase, while n = 11 gives k = 10 and an erased background.
    const bool erase = !(k < 3 || (k >= 7 && k < 10));
    return Design({DesignedCellLeft(n), DesignedCellTop(n), kCellSize, kCellSize}, {},
                  {{"InitialParent", std::string("TabPanelMain")},
                   {"TabPanelIndex", place.tab},
                   {"Visible", true},
                   {"Enabled", true},
                   {"AutoDeactivate", true},
                   {"UseFocusRing", true},
                   {"AcceptFocus", false},
                   {"AcceptTabs", false},
                   {"DoubleBuffer", false},
                   {"HelpTag", std::string()},
                   {"EraseBackground", erase}});
}

} // namespace

// Expects n from 1 to 154. For n = 23: k = 22 % 14 = 8, so the tab is 22 / 14 + 1 = 2, the row is
// 8 / 7 + 1 = 2 and the column is 8 % 7 + 1 = 2. For n = 154, the result is tab 11, row 2, column
// 7.
CellPlace PlaceOfCell(int n)
{
    const int k = (n - 1) % kCellsPerTab;
    return {(n - 1) / kCellsPerTab + 1, k / 7 + 1, k % 7 + 1};
}

// Only the column counts, so cells 1, 15, 29 and so on share a left edge on their different tabs.
int DesignedCellLeft(int n) { return kColumnLeft[PlaceOfCell(n).column - 1]; }

int DesignedCellTop(int n) { return kRowTop[PlaceOfCell(n).row - 1]; }

// Each order lists each of the tab's 14 cells once. Tab 1 has a fixed order of its own.
std::array<int, kCellsPerTab> CellCreationOrder(int tab)
{
    if (tab == 1)
        return {1, 2, 3, 4, 7, 9, 10, 12, 13, 14, 5, 6, 11, 8};
    // For the other tabs: the first six cells of the top row, then the bottom row from right to
    // left, then the top row's last cell. Tab 2 (b = 14) gives 15–20, 28 down to 21.
    const int b = kCellsPerTab * (tab - 1);
    return {b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 14, b + 13, b + 12, b + 11, b + 10, b + 9, b + 8, b + 7};
}

// The menu bar is set only when a running application exists. The window properties are applied
// either way.
void WindowMain::Layout()
{
    // The shared menu bar is the running application's.
    if (auto app = wl::RunningApplication())
        MenuBar(app->MenuBar());
    _SetProperties(kWindowDesign);
}

// Batch 0 creates TabPanelMain, which every cell names as its InitialParent, before batches 1 to 4
// create the cells. Label1 comes last.
void WindowMain::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    _CreateControls3();
    _CreateControls4();
    _CreateControls5();
}

void WindowMain::_CreateControls0()
{
    const wl::Color black = wl::RGB(0, 0, 0);
    // Only the four buttons bind an action; the labels, text area and panel pass nullptr. The tab
    // order runs from the text area (0) through Clear, Edit Tabs, the two labels, Stop and Speak
    // to the panel (12).
    CreateDesignedControls({
        {wl::Make<wl::PushButton>, "PushButtonEditTabs",
         Button({418, 6, 149, 29}, "Edit Tabs", 4, {{"Visible", false}, {"LockRight", true}}),
         BindAction<&WindowMain::PushButtonEditTabs_Action>(this)},
        {wl::Make<wl::PushButton>, "PushButtonClear", Button({628, 160, 132, 32}, "Clear", 2),
         BindAction<&WindowMain::PushButtonClear_Action>(this)},
        {wl::Make<wl::Label>, "StaticTextUserMode",
         LabelDesign(25, {595, 5, 199, 28}, "User Mode", 5, AlignCentre, wl::RGB(91, 32, 199)), nullptr},
        {wl::Make<wl::Label>, "StaticTextUserMode1",
         LabelDesign(25, {14, 6, 155, 28}, "Text Area:", 6, AlignLeft, black), nullptr},
        {wl::Make<wl::PushButton>, "PushButtonStop", Button({628, 109, 132, 33}, "Stop", 8),
         BindAction<&WindowMain::PushButtonStop_Action>(this)},
        {wl::Make<wl::PushButton>, "PushButtonSpeak", Button({595, 51, 199, 39}, "Speak", 11),
         BindAction<&WindowMain::PushButtonSpeak_Action>(this)},
        {wl::Make<wl::TextArea>, "EditFieldSpeech", kTextAreaDesign, nullptr},
        {wl::Make<wl::TabPanel>, "TabPanelMain",
         Design(15, {14, 207, 801, 292}, kOnWindow,
                {{"TabIndex", 12}, {"TabDefinition", TabDefinition()}, {"Value", 0}, {"SmallTabs", false},
                 {"TabStop", true}}),
         nullptr},
    });
}

// Each cell is named "CanvasClass<n>", the name CanvasClassN looks it up by. All the cells of tabs
// firstTab to lastTab, both included, are created in a single call, in CellCreationOrder within
// each tab.
void WindowMain::createCells(int firstTab, int lastTab)
{
    std::vector<wl::ControlDesign> cells;
    for (int tab = firstTab; tab <= lastTab; ++tab)
        for (int n : CellCreationOrder(tab))
            cells.push_back({wl::Make<CanvasClass>, "CanvasClass" + std::to_string(n), CellDesign(n), nullptr});
    CreateDesignedControls(cells);
}

// The four batches cover tabs 1–3, 4–6, 7–9 and 10–11, each tab once: 42 + 42 + 42 + 28 = 154
// cells.
void WindowMain::_CreateControls1() { createCells(1, 3); }
void WindowMain::_CreateControls2() { createCells(4, 6); }
void WindowMain::_CreateControls3() { createCells(7, 9); }
void WindowMain::_CreateControls4() { createCells(10, 11); }

void WindowMain::_CreateControls5()
{
    // Label1 is locked to the right and bottom edges, so it stays in the bottom-right corner as
    // the window resizes.
    CreateDesignedControls({
        {wl::Make<wl::Label>, "Label1",
         LabelDesign(0, {625, 511, 184, 20}, "wordlark.org", 13, AlignRight, wl::RGB(0, 0, 0),
                     {{"LockRight", true}, {"LockBottom", true}}),
         nullptr},
    });
}

} // namespace wordlark
