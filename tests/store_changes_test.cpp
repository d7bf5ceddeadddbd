// A second copy of the program that runs anyway: what the store's stamp tells,
// and what a save does when another copy has written the board meanwhile.

#include "app/app.h"
#include "board/store_changes.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/store/database_stamp.h"
#include "platform/files/files.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"

#include <filesystem>
#include <fstream>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

class StoreChangesTest : public wltest::BoardTest {
protected:
    std::optional<wl::DatabaseFileStamp> Stamp() const { return wl::ReadDatabaseFileStamp(wl::FolderItem(StorePath().string())); }
};

} // namespace

TEST_F(StoreChangesTest, StampIsReadOnlyFromADatabaseFile)
{
    struct Case {
        const char* name;
        std::string content; // written to the file; none: no file at all
        bool exists;
    };
    const Case cases[] = {
        {"no file", "", false},
        {"empty file", "", true},
        {"text file", "Hello, this is not a database file at all, only words.", true},
        {"header cut short", std::string("SQLite format 3\0\0\0", 19), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = TempPath(std::string(c.name) + ".rsd");
        if (c.exists)
            std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_FALSE(wl::ReadDatabaseFileStamp(wl::FolderItem(path.string())));
    }
    EXPECT_FALSE(wl::ReadDatabaseFileStamp(wl::FolderItem(TempPath(""))));
}

TEST_F(StoreChangesTest, EveryCommittedWriteChangesTheStampAndReadingDoesNot)
{
    MakeStore();
    const auto made = Stamp();
    ASSERT_TRUE(made);
    EXPECT_EQ(StoredText("Pictures", 1), "Add Text Here");
    EXPECT_EQ(Stamp(), made);

    ChangeStore("update Pictures set Text = 'one' where ID = 1");
    const auto written = Stamp();
    ASSERT_TRUE(written);
    EXPECT_NE(written, made);
    EXPECT_EQ(written->inode, made->inode);

    // The same content in another file is another store.
    fs::copy_file(StorePath(), TempPath("copy.rsd"));
    fs::rename(TempPath("copy.rsd"), StorePath());
    EXPECT_NE(Stamp(), written);
}

TEST_F(StoreChangesTest, SaveAfterAnotherCopyWroteKeepsBothAndTellsTheUser)
{
    auto main = Start();
    ASSERT_TRUE(messages->texts.empty());
    // The other copy renames cell 5 and, as this one will, changes cell 7.
    ChangeStore("update Pictures set Text = 'theirs five' where ID = 5");
    ChangeStore("update Pictures set Text = 'theirs seven' where ID = 7");

    main->CClassA[7]->SpeakText = "mine seven";
    main->CClassA[9]->SpeakText = "mine nine";
    main->SavePrefs();

    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(messages->texts[0], AnotherCopyChangedTheBoard());
    EXPECT_EQ(StoredText("Pictures", 5), "theirs five");
    EXPECT_EQ(StoredText("Pictures", 7), "mine seven");
    EXPECT_EQ(StoredText("Pictures", 9), "mine nine");
    // The board shows what is stored, so no old cell stands in for theirs.
    EXPECT_EQ(main->CClassA[5]->SpeakText, "theirs five");
    EXPECT_EQ(main->CClassA[7]->SpeakText, "mine seven");

    // Up to date again: the next save is quiet.
    main->CClassA[9]->SpeakText = "nine again";
    main->SavePrefs();
    EXPECT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(StoredText("Pictures", 9), "nine again");
}

TEST_F(StoreChangesTest, ThisCopysOwnWritesAreNotTakenForAnothers)
{
    auto main = Start();
    main->CClassA[2]->SpeakText = "two";
    main->SavePrefs();

    global::App()->_MenuEditMode_Action();
    wltest::RunLater([] {
        auto tabs = global::WindowSetupTabs();
        tabs->EditFieldN(1)->Text("Food");
        tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
    });
    main->PushButtonEditTabs()->Push();
    ASSERT_EQ(StoredText("Tabs", 1), "Food");

    main->CClassA[3]->SpeakText = "three";
    main->SavePrefs();
    EXPECT_TRUE(messages->texts.empty()) << messages->texts.front();
    EXPECT_EQ(StoredText("Pictures", 3), "three");
}

TEST_F(StoreChangesTest, AnotherCopysWriteDuringThisCopysTabSaveIsStillNoticed)
{
    auto main = Start();
    ChangeStore("update Pictures set Text = 'theirs' where ID = 4");
    // This copy's tab save comes after theirs: it must not hide it.
    auto write = StoreChangesOf().BeginWrite();
    EXPECT_TRUE(write.changedElsewhere);
    ChangeStore("update Tabs set Text = 'Mine' where ID = 2");
    StoreChangesOf().EndWrite(write);

    main->CClassA[6]->SpeakText = "six";
    main->SavePrefs();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(main->CClassA[4]->SpeakText, "theirs");
}
