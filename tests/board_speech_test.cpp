// Speaking from the board: a cell in user mode, the Speak, Stop and Clear
// buttons, and the first press after a switch of mode.

#include "app/app.h"
#include "support/board_fixture.h"

using namespace wordlark;
using Call = wltest::RecordingSpeechEngine::Call;

namespace {

class BoardSpeechTest : public wltest::BoardTest {};

} // namespace

TEST_F(BoardSpeechTest, ACellInUserModeSaysItsWordsAndTouchesNothingElse)
{
    auto main = Start();
    main->EditFieldSpeech()->Text("typed");
    main->CClassA[9]->SpeakText = "I am thirsty";
    main->CClassA[10]->SpeakText = "";
    main->CClassA[9]->press(50, 50);
    main->CClassA[10]->press(1, 1);
    EXPECT_EQ(speech->Calls(), (std::vector<Call>{{"I am thirsty", true}, {"", true}}));
    EXPECT_EQ(main->EditFieldSpeech()->Text(), "typed");
    EXPECT_EQ(wl::Window::_GetImplicitWindow("WindowSetupPicture"), nullptr);
    EXPECT_EQ(StoredText("Pictures", 9), "Add Text Here");
}

TEST_F(BoardSpeechTest, SpeakStopAndClear)
{
    auto main = Start();
    main->EditFieldSpeech()->Text("Good morning\rHow are you?");
    main->PushButtonSpeak()->Push();
    main->PushButtonClear()->Push();
    EXPECT_EQ(main->EditFieldSpeech()->Text(), "");
    main->PushButtonSpeak()->Push();
    main->PushButtonStop()->Push();
    // Clear says nothing and stops nothing: only Stop's blank cuts speech off.
    EXPECT_EQ(speech->Calls(),
              (std::vector<Call>{{"Good morning\rHow are you?", true}, {"", true}, {" ", true}}));
}

TEST_F(BoardSpeechTest, TheFirstPressAfterASwitchActsInTheNewMode)
{
    auto main = Start();
    auto& app = *global::App();
    app._MenuEditMode_Action();
    bool dialogShown = false;
    wltest::RunLater([&] {
        dialogShown = true;
        global::WindowMain(); // still the same window
        wl::Window::_GetImplicitWindow("WindowSetupPicture")->Close();
    });
    main->CClassA[1]->press(0, 0);
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(speech->Calls().empty());

    app._MenuEditMode_Action();
    main->CClassA[1]->press(0, 0);
    EXPECT_EQ(speech->Calls(), (std::vector<Call>{{"Add Text Here", true}}));
}
