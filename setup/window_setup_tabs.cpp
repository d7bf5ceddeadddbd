#include "setup/window_setup_tabs.h"

#include "board/store_changes.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/store/database.h"
#include "platform/ui/line.h"
#include "platform/ui/msgbox.h"

#include <string>
#include <utility>
#include <vector>

namespace wordlark {

namespace {

using wl::BindAction;
using wl::Design;
using wl::PropertyList;

const PropertyList kWindowDesign = {
    {"Placement", 2},        {"Width", 497},          {"Height", 530},          {"MinWidth", 64},
    {"MinHeight", 64},       {"MaxWidth", 32000},     {"MaxHeight", 32000},     {"Frame", 2},
    {"Composite", false},    {"HasBackColor", false}, {"Title", std::string("Tab Setup")},
    {"Visible", true},       {"FullScreen", false},   {"MenuBarVisible", true}, {"CloseButton", false},
    {"Resizeable", false},   {"LiveResize", false},   {"MaximizeButton", false}, {"MinimizeButton", true},
    {"MacProcID", 0},
};

// Row 1's field stands 38 above row 2's; the others 39 apart.
int FieldTop(int row) { return row == 1 ? 67 : 27 + 39 * row; }

// Values every control with text shares.
PropertyList Shared(bool bold)
{
    return {{"TextFont", std::string("System")}, {"Bold", bold},      {"Italic", false},
            {"Underline", false},               {"Enabled", true},   {"Visible", true},
            {"HelpTag", std::string()}};
}

PropertyList ButtonDesign(int left, const char* caption, int tabIndex)
{
    return Design(15, {left, 495, 176, 28}, Shared(true),
                  {{"TabIndex", tabIndex}, {"Caption", std::string(caption)}, {"Default", false}, {"Cancel", false},
                   {"ButtonStyle", 0}, {"TabStop", true}});
}

PropertyList LabelDesign(int left, int top, int width, int height, const char* text, int align, int tabIndex,
                         double size = 14, bool bold = true, wl::Color colour = wl::RGB(0, 0, 0))
{
    return Design(static_cast<float>(size), {left, top, width, height}, Shared(bold),
                  {{"TabIndex", tabIndex}, {"Text", std::string(text)}, {"TextAlign", align}, {"TextColor", colour},
                   {"Multiline", false}, {"Selectable", false}, {"Transparent", false}});
}

PropertyList FieldDesign(int row, int tabIndex)
{
    // The row's label shows the tab's old name: assistive technology names
    // the field by its tab.
    return Design(14, {235, FieldTop(row), 234, 25}, Shared(true),
                  {{"TabIndex", tabIndex},
                   {"AccessibleName", "Tab " + std::to_string(row)},
                   {"Text", std::string()},
                   {"Border", true},
                   {"TextColor", wl::RGB(0, 0, 0)},
                   {"BackColor", wl::RGB(255, 255, 255)},
                   {"Alignment", 0},
                   {"UseFocusRing", true},
                   {"ReadOnly", false},
                   {"Password", false},
                   {"LimitText", 0},
                   {"AcceptTabs", false},
                   {"AutomaticallyCheckSpelling", false},
                   {"CueText", std::string()},
                   {"Mask", std::string()},
                   {"Format", std::string()},
                   {"TabStop", true}});
}

const char* const kSelectTab = "select Text from Tabs where ID = ";

std::string CouldNotSaveNames(const std::string& reason)
{
    return "The tab names could not be saved to " + PictureStorePathForMessages() + ": " + reason +
           ".\n\nNothing was changed. Your names are still in the dialog: try Save Changes again, or press Cancel "
           "to leave the tabs as they are.";
}

} // namespace

WindowSetupTabs::WindowSetupTabs() : wl::Window("WindowSetupTabs"), m_shown(kTabCount + 1) {}

wl::Ref<wl::TextField> WindowSetupTabs::EditFieldN(int n) const
{
    return ControlAs<wl::TextField>("EditField" + std::to_string(n));
}

wl::Ref<wl::Label> WindowSetupTabs::StaticTextN(int n) const { return ControlAs<wl::Label>("StaticText" + std::to_string(n)); }

void WindowSetupTabs::Layout() { _SetProperties(kWindowDesign); }

void WindowSetupTabs::CreateControls() { _CreateControls0(); }

void WindowSetupTabs::_CreateControls0()
{
    std::vector<wl::ControlDesign> design = {
        {wl::Make<wl::PushButton>, "PushButtonClearCancel", ButtonDesign(20, "Cancel", 0),
         BindAction<&WindowSetupTabs::PushButtonClearCancel_Action>(this)},
        {wl::Make<wl::PushButton>, "PushButtonSave", ButtonDesign(293, "Save Changes", 1),
         BindAction<&WindowSetupTabs::PushButtonSave_Action>(this)},
        {wl::Make<wl::Label>, "StaticTextTitle",
         LabelDesign(0, 3, 489, 26, "Edit Mode - Tab Setup", 2, 2, 25, false, wl::RGB(127, 0, 127)), nullptr},
    };
    for (int row = 1; row <= 10; ++row)
        design.push_back({wl::Make<wl::TextField>, "EditField" + std::to_string(row), FieldDesign(row, 2 + row), nullptr});
    for (int row = 1; row <= 10; ++row)
        design.push_back({wl::Make<wl::Label>, "StaticText" + std::to_string(row),
                          LabelDesign(13, FieldTop(row) + 2, 191, 20, "Untitled", 3, 12 + row), nullptr});
    design.push_back({wl::Make<wl::Label>, "StaticText15", LabelDesign(10, 36, 213, 20, "Current Tab Name", 2, 23), nullptr});
    design.push_back({wl::Make<wl::Label>, "StaticText12", LabelDesign(235, 36, 234, 20, "New Tab Name", 2, 24), nullptr});
    design.push_back({wl::Make<wl::TextField>, "EditField11", FieldDesign(11, 25), nullptr});
    design.push_back({wl::Make<wl::Label>, "StaticText11", LabelDesign(13, FieldTop(11) + 2, 191, 20, "Untitled", 3, 26),
                      nullptr});
    design.push_back({wl::Make<wl::Line>, "Line1",
                      {{"X1", 1}, {"Y1", 60}, {"X2", 498}, {"Y2", 60}, {"BorderWidth", 1},
                       {"LineColor", wl::RGB(0, 0, 0)}, {"Visible", true}},
                      nullptr});
    CreateDesignedControls(design);
}

void WindowSetupTabs::Event_Open()
{
    auto main = global::WindowMain();
    for (int i = 0; i < kTabCount; ++i) {
        auto& field = wl::Deref(EditFieldN(i + 1), "a tab name field");
        field.Text(main->TabPanelMain()->Caption(i));
        wl::Deref(StaticTextN(i + 1), "a tab name label").Text(main->TabPanelMain()->Caption(i));
        // As the field holds it, which may differ from the caption.
        m_shown[i + 1] = field.Text();
    }
}

void WindowSetupTabs::PushButtonClearCancel_Action(wl::PushButton&) { global::WindowSetupTabs()->Close(); }

void WindowSetupTabs::PushButtonSave_Action(wl::PushButton&)
{
    // Only the names the user changed: a name left as shown may be one the
    // board never read from the store (the designed one, while the store was
    // busy), or one another program has renamed since; writing it back would
    // put it over the stored name.
    std::vector<std::pair<int, std::string>> renamed;
    for (int n = 1; n <= kTabCount; ++n) {
        std::string name = wl::Deref(EditFieldN(n), "a tab name field").Text();
        if (name != m_shown[n])
            renamed.emplace_back(n, std::move(name));
    }
    if (renamed.empty()) {
        Close();
        return;
    }

    // Through the connection the board's saves use, so that this write is
    // never taken for another program's.
    auto store = StoreChangesOf().WriteConnection();
    if (!store.db) {
        wl::MsgBox(CouldNotSaveNames(store.problem));
        return;
    }
    auto db = store.db;

    // All the new names or none: one transaction for the whole dialog, taken
    // before anything is read, so that anyone else's commit since the board
    // was read shows here and none lands within the save.
    wl::Transaction transaction(*db);
    const bool changedElsewhere = !db->Error() && StoreChangesOf().ChangedElsewhere();
    for (const auto& [n, name] : renamed) {
        if (db->Error())
            break;
        auto rows = db->SQLSelect(kSelectTab + std::to_string(n), false);
        // A select that failed is no missing row: the save fails and says why.
        if (!rows)
            break;
        if (rows->EndOfFile()) {
            // A row missing from the file: the name goes in as a new row.
            auto record = std::make_shared<wl::DatabaseRecord>();
            record->IntegerColumn("ID", n);
            record->Column("Text", name);
            db->InsertRecord("Tabs", record);
            continue;
        }
        rows->Edit();
        wl::Deref(rows->Field("Text"), "the field Text").StringValue(name);
        rows->Update();
        rows->Close();
    }
    if (!transaction.Commit()) {
        wl::MsgBox(CouldNotSaveNames(transaction.Problem()));
        return;
    }
    Close();
    // The other program's changes, tab names and cells alike, are on the
    // board only once it is read again.
    if (changedElsewhere) {
        wl::MsgBox(TabNamesChangedElsewhere());
        global::WindowMain()->ReadBoardAgain();
    }
}

namespace global {
wl::Ref<wordlark::WindowSetupTabs> WindowSetupTabs()
{
    return wl::ImplicitWindow<wordlark::WindowSetupTabs>("WindowSetupTabs");
}
} // namespace global

} // namespace wordlark
