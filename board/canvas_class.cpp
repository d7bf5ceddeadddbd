#include "board/canvas_class.h"

#include "board/board_links.h"
#include "board/window_main.h"
#include "platform/speech/speech.h"

namespace wordlark {

bool CanvasClass::Event_MouseDown(int, int)
{
    const bool editMode = Links().editMode && Links().editMode();
    if (!editMode) {
        wl::Speak(SpeakText, true);
        return false;
    }

    {
        auto main = global::WindowMain();
        // The board is whole before one of its cells changes.
        main->FinishLoading();
        main->SetupText = SpeakText;
        main->SetupPic = Pic;
    }
    if (Links().showPictureSetup)
        Links().showPictureSetup();
    // The main window may have been rebuilt while the dialog was open; the
    // exchange slot is read from the live one.
    auto main = global::WindowMain();
    SpeakText = main->SetupText;
    Pic = main->SetupPic;
    Refresh(true);
    main->SavePrefs();
    return false;
}

void CanvasClass::Event_Paint(wl::Graphics& g)
{
    EraseBackground(true);
    if (!Pic)
        return;
    // Its picture may be read from the store now: not from another version
    // of it than the words beside it.
    global::WindowMain()->CheckStoreBeforeDrawing();
    if (!Pic)
        return;
    g.DrawPicture(Pic, 0, 0, Width(), Height(), 0, 0, Pic->Width(), Pic->Height());
}

std::string CanvasClass::AccessibleName() const { return SpeakText.empty() ? "Picture without words" : SpeakText; }

} // namespace wordlark
