#pragma once
// The picture setup dialog: replaces one cell's picture and words. It works
// only on the main window's exchange slot, which it reads when it opens and
// writes when the user saves.

#include "platform/ui/buttons.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/files/files.h"
#include "platform/ui/text_controls.h"
#include "platform/ui/window.h"

namespace wordlark {

class WindowSetupPicture : public wl::Window {
public:
    WindowSetupPicture();

    // The picture shown and handed back by Save; nil for none.
    wl::Ref<wl::Picture> Pics;
    // The file chosen last with Change Picture while the dialog is open.
    wl::Ref<wl::FolderItem> f;

    wl::Ref<wl::TextArea> EditFieldSpeech() const;
    wl::Ref<wl::Canvas> CanvasSetup() const;
    wl::Ref<wl::PushButton> PushButtonClearText() const;
    wl::Ref<wl::PushButton> PushButtonChangePicture() const;
    wl::Ref<wl::PushButton> PushButtonCancel() const;
    wl::Ref<wl::PushButton> PushButtonSave() const;
    wl::Ref<wl::Label> StaticText1() const;

    void CanvasSetup_Paint(wl::Canvas& canvas, wl::Graphics& g);
    void PushButtonClearText_Action(wl::PushButton& button);
    void PushButtonChangePicture_Action(wl::PushButton& button);
    void PushButtonCancel_Action(wl::PushButton& button);
    void PushButtonSave_Action(wl::PushButton& button);
    void Event_Open() override;

    void _CreateControls0();

protected:
    void Layout() override;
    void CreateControls() override;

private:
    // Counts the files chosen: the answer of a file still being read counts
    // only while no other file has been chosen since.
    int m_choices = 0;
    void pictureRead(int choice, bool readable);
};

// Where the preview draws a picture of the given size in a canvas of the given
// size: the whole picture, its aspect kept, centred and touching two edges.
struct PreviewRect {
    int left, top, width, height;
    bool operator==(const PreviewRect&) const = default;
};
PreviewRect PreviewPlacement(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight);

namespace global {
wl::Ref<wordlark::WindowSetupPicture> WindowSetupPicture();
} // namespace global

} // namespace wordlark
