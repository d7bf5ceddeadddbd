/*
 * Builds the picture setup dialog from design tables and runs its buttons. On open it copies the
 * main window's SetupText and SetupPic into the text area and Pics, and the canvas paints Pics
 * scaled by PreviewPlacement. Change Picture starts a background read; its answer reaches
 * pictureRead only while the dialog is open and no later file has been chosen. Save waits for that
 * read, writes Pics back when a file was chosen, writes the text back in every case, and closes.
 */
#include "setup/window_setup_picture.h"

#include "setup/setup_links.h"
#include "board/window_main.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/msgbox.h"

#include <algorithm>
#include <cmath>

namespace wordlark {

namespace {

using wl::BindAction;
using wl::Design;
using wl::PropertyList;

// Frame 2 makes this dialog one of the modal kinds. Placement 0 leaves its first position to the
// desktop.
const PropertyList kWindowDesign = {
    {"Placement", 0},        {"Width", 489},         {"Height", 472},        {"MinWidth", 64},
    {"MinHeight", 64},       {"MaxWidth", 32000},    {"MaxHeight", 32000},   {"Frame", 2},
    {"Composite", false},    {"HasBackColor", false}, {"Title", std::string("Setup Picture")},
    {"Visible", true},       {"FullScreen", false},  {"MenuBarVisible", true}, {"CloseButton", true},
    {"Resizeable", false},   {"LiveResize", false},  {"MaximizeButton", false}, {"MinimizeButton", true},
    {"MacProcID", 0},
};

// Values every control of the dialog shares.
const PropertyList kShared = {{"Enabled", true},         {"Visible", true},       {"HelpTag", std::string()},
                              {"LockLeft", false},       {"LockTop", false},      {"LockRight", false},
                              {"LockBottom", false}};

// Followed by the values every control with text shares.
PropertyList TextShared(bool bold)
{
    PropertyList all = kShared;
    all.insert(all.end(), {{"TextFont", std::string("System")}, {"Bold", bold}, {"Italic", false}, {"Underline", false}});
    return all;
}

// Every button stands in the right-hand column at x 293, 176 wide and 33 high. Only its top,
// caption and tab order differ.
PropertyList ButtonDesign(int top, const char* caption, int tabIndex)
{
    return Design(15, {293, top, 176, 33}, TextShared(true),
                  {{"TabIndex", tabIndex}, {"Caption", std::string(caption)}, {"Default", false}, {"Cancel", false},
                   {"ButtonStyle", 0}, {"TabStop", true}});
}

} // namespace

// Scales by the smaller ratio so the whole picture fits, then centres what is left over. For a
// 250×250 canvas and a 1000×500 picture, the ratios are 0.25 across and 0.5 down, so the scale is
// 0.25. That gives a size of 250×125, left 0, and top (250−125)/2 = 62.5, truncated to 62.
PreviewRect PreviewPlacement(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight)
{
    // A picture with a side of 0 has no place; nothing is drawn.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {0, 0, 0, 0};
    const double heightRatio = static_cast<double>(canvasHeight) / pictureHeight;
    const double widthRatio = static_cast<double>(canvasWidth) / pictureWidth;
    const double scale = std::min(widthRatio, heightRatio);
    // Each value is truncated toward zero, so the drawn size can fall a pixel short of the edge it
    // should touch.
    return {static_cast<int>((canvasWidth - pictureWidth * scale) / 2.0),
            static_cast<int>((canvasHeight - pictureHeight * scale) / 2.0), static_cast<int>(pictureWidth * scale),
            static_cast<int>(pictureHeight * scale)};
}

WindowSetupPicture::WindowSetupPicture() : wl::Window("WindowSetupPicture") {}

// Each accessor looks its control up by name on every call. It returns nil before CreateControls
// has run.
wl::Ref<wl::TextArea> WindowSetupPicture::EditFieldSpeech() const { return ControlAs<wl::TextArea>("EditFieldSpeech"); }
wl::Ref<wl::Canvas> WindowSetupPicture::CanvasSetup() const { return ControlAs<wl::Canvas>("CanvasSetup"); }
wl::Ref<wl::PushButton> WindowSetupPicture::PushButtonClearText() const
{
    return ControlAs<wl::PushButton>("PushButtonClearText");
}
wl::Ref<wl::PushButton> WindowSetupPicture::PushButtonChangePicture() const
{
    return ControlAs<wl::PushButton>("PushButtonChangePicture");
}
wl::Ref<wl::PushButton> WindowSetupPicture::PushButtonCancel() const { return ControlAs<wl::PushButton>("PushButtonCancel"); }
wl::Ref<wl::PushButton> WindowSetupPicture::PushButtonSave() const { return ControlAs<wl::PushButton>("PushButtonSave"); }
wl::Ref<wl::Label> WindowSetupPicture::StaticText1() const { return ControlAs<wl::Label>("StaticText1"); }

// Constructor runs this before CreateControls, so the frame and size are set before any control is
// added.
void WindowSetupPicture::Layout() { _SetProperties(kWindowDesign); }

void WindowSetupPicture::CreateControls() { _CreateControls0(); }

void WindowSetupPicture::_CreateControls0()
{
    // Neither field nor preview has a label: assistive technology names them
    // by what they hold.
    const PropertyList textArea = Design(14, {20, 64, 449, 116}, TextShared(true),
                                         {{"TabIndex", 0},
                                          {"AccessibleName", std::string("Words")},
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
                                          {"TabStop", true}});
    const PropertyList canvas = Design({20, 202, 250, 250}, kShared,
                                       {{"TabIndex", 1},
                                        {"AccessibleName", std::string("Picture preview")},
                                        {"EraseBackground", true},
                                        {"AcceptFocus", false},
                                        {"AcceptTabs", false},
                                        {"DoubleBuffer", false},
                                        {"UseFocusRing", true}});
    const PropertyList title = Design(25, {0, 2, 489, 43}, TextShared(false),
                                      {{"TabIndex", 6},
                                       {"Text", std::string("Edit Mode - Picture Setup")},
                                       {"TextAlign", 2},
                                       {"TextColor", wl::RGB(127, 0, 127)},
                                       {"Multiline", false},
                                       {"Selectable", false},
                                       {"Transparent", false}});
    CreateDesignedControls({
        {wl::Make<wl::TextArea>, "EditFieldSpeech", textArea, nullptr},
        {wl::Make<wl::Canvas>, "CanvasSetup", canvas,
         [this](wl::Control& c) {
             static_cast<wl::Canvas&>(c).Paint = [this](wl::Canvas& drawn, wl::Graphics& g) {
                 CanvasSetup_Paint(drawn, g);
             };
         }},
        {wl::Make<wl::PushButton>, "PushButtonClearText", ButtonDesign(202, "Clear Text", 2),
         BindAction<&WindowSetupPicture::PushButtonClearText_Action>(this)},
        {wl::Make<wl::PushButton>, "PushButtonChangePicture", ButtonDesign(255, "Change Picture", 3),
         BindAction<&WindowSetupPicture::PushButtonChangePicture_Action>(this)},
        {wl::Make<wl::PushButton>, "PushButtonCancel", ButtonDesign(311, "Cancel", 4),
         BindAction<&WindowSetupPicture::PushButtonCancel_Action>(this)},
        {wl::Make<wl::PushButton>, "PushButtonSave", ButtonDesign(419, "Save Changes", 5),
         BindAction<&WindowSetupPicture::PushButtonSave_Action>(this)},
        {wl::Make<wl::Label>, "StaticText1", title, nullptr},
    });
}

// Reads the exchange slot at open, so the main window must fill SetupText and SetupPic before
// asking for the dialog. Refresh then paints the cell's current picture.
void WindowSetupPicture::Event_Open()
{
    auto main = global::WindowMain();
    wl::Deref(EditFieldSpeech(), "EditFieldSpeech").Text(main->SetupText);
    Pics = main->SetupPic;
    Refresh(true);
}

void WindowSetupPicture::CanvasSetup_Paint(wl::Canvas& canvas, wl::Graphics& g)
{
    // With no picture nothing is drawn, and the canvas's erase leaves it blank.
    if (!Pics)
        return;
    const PreviewRect at = PreviewPlacement(canvas.Width(), canvas.Height(), Pics->Width(), Pics->Height());
    g.DrawPicture(Pics, at.left, at.top, at.width, at.height, 0, 0, Pics->Width(), Pics->Height());
}

void WindowSetupPicture::PushButtonClearText_Action(wl::PushButton&)
{
    wl::Deref(EditFieldSpeech(), "EditFieldSpeech").Text("");
}

void WindowSetupPicture::PushButtonChangePicture_Action(wl::PushButton&)
{
    // A cancelled chooser returns nil and leaves the current file and picture as they were.
    auto chosen = wl::GetOpenFolderItem(PictureFileFilter());
    if (!chosen)
        return;
    f = chosen;
    // The count tags this read. For example, if file A is chosen (1) and then B (2), A's late
    // answer carries 1 and is ignored.
    const int choice = ++m_choices;
    // A large photo is decoded on a worker, to the preview's size: the
    // dialog stays responsive, and the answer whether the file is a whole
    // picture may come a moment later.
    std::weak_ptr<wl::Window> dialog = shared_from_this();
    const auto& preview = wl::Deref(CanvasSetup(), "CanvasSetup");
    Pics = f->OpenAsPictureLater(preview.Width(), preview.Height(), [dialog, choice](bool readable) {
        if (auto alive = std::static_pointer_cast<WindowSetupPicture>(dialog.lock()); alive && !alive->IsClosed())
            alive->pictureRead(choice, readable);
    });
    // Getting no picture object counts as unreadable at once. It is reported with the current tag,
    // so the message still shows.
    if (!Pics) {
        pictureRead(choice, false);
        return;
    }
    // The board stores pictures as PNG: a large photo takes seconds to
    // encode, which is better done while the user finishes the dialog than
    // in the save after it.
    Pics->PrepareEncoding();
    Refresh(true);
}

void WindowSetupPicture::pictureRead(int choice, bool readable)
{
    // Only a failure for the newest choice, with a file set, clears the preview and tells the
    // user. A readable answer needs nothing more, since Pics already holds the picture.
    if (choice != m_choices || readable || !f)
        return;
    Pics = nullptr;
    Refresh(true);
    // The dialog stays open so the user can choose again. Pics is now nil, so Save in this state
    // hands nil back as the cell's picture.
    wl::MsgBox("\u201c" + f->Name() + "\u201d could not be read as a picture. It may be damaged, or not a picture "
               "at all.\n\nChoose another file, or press Cancel to keep the cell's picture.");
}

// Cancel closes without writing the slot, so the cell keeps what it had.
void WindowSetupPicture::PushButtonCancel_Action(wl::PushButton&) { Close(); }

void WindowSetupPicture::PushButtonSave_Action(wl::PushButton&)
{
    auto main = global::WindowMain();
    // The picture goes back only if a file was chosen here; otherwise SetupPic keeps its old
    // picture. WaitUntilRead blocks until the read answers, and an unreadable picture is handed
    // back as nil.
    if (f) {
        // A picture still being read is handed back once it proves readable.
        if (Pics && !Pics->WaitUntilRead())
            Pics = nullptr;
        main->SetupPic = Pics;
    }
    main->SetupText = wl::Deref(EditFieldSpeech(), "EditFieldSpeech").Text();
    Close();
}

namespace global {
// Returns the live dialog, or builds and opens a new one when none is live, for example once the
// last one has closed.
wl::Ref<wordlark::WindowSetupPicture> WindowSetupPicture()
{
    return wl::ImplicitWindow<wordlark::WindowSetupPicture>("WindowSetupPicture");
}
} // namespace global

} // namespace wordlark
