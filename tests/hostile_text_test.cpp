// Words and tab names that could harm a program that builds its statements
// from them, or that mangles text: SQL, NUL characters, invalid UTF-8,
// right-to-left text, combining marks and emoji. They are stored and shown
// back exactly; invalid UTF-8 typed into a field comes back replaced the same
// way every time.

#include "board/window_main.h"
#include "platform/application.h"
#include "platform/speech.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"
#include "support/fault_vfs.h"

#include <QString>

using namespace wordlark;

namespace {

using namespace std::string_literals;

const std::string kHostile[] = {
    "'); drop table Tabs; --",
    "\"; delete from Pictures where 1; select \"",
    "NUL\0inside"s,
    "\xff\xfe broken \xc3 UTF-8 \xed\xa0\x80",
    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe2\x80\x8f\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",
    "e\xcc\x81\xcc\xa7 a\xcc\x8a",
    "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xf0\x9f\x8d\x95",
};

// How a text field keeps a text: valid UTF-8 unchanged, anything else with
// each bad sequence replaced by U+FFFD.
std::string AsAFieldKeepsIt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

class HostileTextTest : public wltest::BoardTest {};

} // namespace

TEST_F(HostileTextTest, WordsAreStoredAndLoadedExactly)
{
    MakeStore();
    auto main = Start();
    const std::string board = wltest::BoardDigest(StorePath().string());
    int n = 1;
    for (const auto& text : kHostile)
        main->CClassA[n++]->SpeakText = text;
    main->SavePrefs();
    EXPECT_TRUE(messages->texts.empty());
    main->Close();
    wltest::ProcessEvents();

    auto again = global::WindowMain();
    n = 1;
    for (const auto& text : kHostile) {
        SCOPED_TRACE(n);
        EXPECT_EQ(again->CClassA[n]->SpeakText, text);
        EXPECT_EQ(StoredText("Pictures", n), text);
        // Spoken without harm.
        EXPECT_NO_THROW(wl::Speak(again->CClassA[n]->SpeakText, true));
        ++n;
    }
    EXPECT_EQ(StoredText("Tabs", 1), "Tab 1");
    EXPECT_EQ(StoredText("Pictures", 154), "Add Text Here");
    EXPECT_EQ(wltest::IntegrityCheck(StorePath().string()), "ok");
}

TEST_F(HostileTextTest, TabNamesTypedAreStoredAndShownAsTheFieldHoldsThem)
{
    MakeStore();
    auto main = Start();
    auto tabs = global::WindowSetupTabs();
    int n = 1;
    for (const auto& text : kHostile)
        tabs->EditFieldN(n++)->Text(text);
    tabs->PushButtonSave_Action(*tabs->ControlAs<wl::PushButton>("PushButtonSave"));
    wltest::ProcessEvents();
    main->LoadTabs();
    EXPECT_TRUE(messages->texts.empty());

    n = 1;
    for (const auto& text : kHostile) {
        SCOPED_TRACE(n);
        const std::string kept = AsAFieldKeepsIt(text);
        EXPECT_EQ(StoredText("Tabs", n), kept);
        EXPECT_EQ(main->TabPanelMain()->Caption(n - 1), kept);
        ++n;
    }
    // The replacement is visible, and the same every time.
    EXPECT_NE(StoredText("Tabs", 4).find("\xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(AsAFieldKeepsIt(StoredText("Tabs", 4)), StoredText("Tabs", 4));
    EXPECT_EQ(StoredText("Tabs", 11), "Tab 11");
    EXPECT_EQ(StoredText("Pictures", 1), "Add Text Here");
}
