// Another program or a second copy of this one writing the store: what the
// board's kept connection notices, and what a save does then.

#include "app/app.h"
#include "board/store_changes.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/files/files.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"

#include <filesystem>
#include <fstream>

#include <sqlite3.h>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

class StoreChangesTest : public wltest::BoardTest {
protected:
    // As the board's read notes it: inside a read transaction of the kept
    // connection.
    void NoteBoardReadNow()
    {
        auto store = StoreChangesOf().Connection();
        ASSERT_TRUE(store.db) << store.problem;
        wl::ReadTransaction reading(*store.db);
        ASSERT_TRUE(reading.Began());
        EXPECT_TRUE(StoreChangesOf().NoteBoardRead());
    }

    // Asked as a save asks it: inside a write transaction of the kept
    // connection.
    bool ChangedElsewhereNow()
    {
        auto store = StoreChangesOf().WriteConnection();
        EXPECT_TRUE(store.db) << store.problem;
        if (!store.db)
            return false;
        wl::Transaction transaction(*store.db);
        const bool changed = StoreChangesOf().ChangedElsewhere();
        transaction.Commit();
        return changed;
    }
};

} // namespace

TEST_F(StoreChangesTest, AnotherWritersCommitIsSeenInEveryJournalModeAndTheStoresOwnAreNot)
{
    struct Case {
        const char* name;
        const char* journalMode;
    };
    for (const Case& c : {Case{"rollback journal", "delete"}, Case{"write-ahead log", "wal"}}) {
        SCOPED_TRACE(c.name);
        StoreChangesOf().Reset();
        std::filesystem::remove(StorePath());
        MakeStore();
        {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, (std::string("PRAGMA journal_mode = ") + c.journalMode).c_str(), nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(other);
        }
        NoteBoardReadNow();
        EXPECT_FALSE(ChangedElsewhereNow());

        // This copy's own write, through the kept connection.
        {
            auto store = StoreChangesOf().WriteConnection();
            wl::Transaction transaction(*store.db);
            store.db->SQLExecute("update Pictures set Text = 'mine' where ID = 1");
            ASSERT_TRUE(transaction.Commit()) << transaction.Problem();
        }
        EXPECT_FALSE(ChangedElsewhereNow());

        ChangeStore("update Pictures set Text = 'theirs' where ID = 2");
        EXPECT_TRUE(ChangedElsewhereNow());
        // Until the board is read again.
        EXPECT_TRUE(ChangedElsewhereNow());
        NoteBoardReadNow();
        EXPECT_FALSE(ChangedElsewhereNow());
    }
}

TEST_F(StoreChangesTest, AStorePutInThePlaceOfTheOneReadCountsAsChanged)
{
    MakeStore();
    NoteBoardReadNow();
    // The same content in another file is another store: a backup restored.
    fs::copy_file(StorePath(), TempPath("copy.rsd"));
    fs::rename(TempPath("copy.rsd"), StorePath());
    EXPECT_TRUE(ChangedElsewhereNow());
    // And the write goes to the file now at the path.
    {
        auto store = StoreChangesOf().WriteConnection();
        wl::Transaction transaction(*store.db);
        store.db->SQLExecute("update Pictures set Text = 'after the restore' where ID = 3");
        ASSERT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(StoredText("Pictures", 3), "after the restore");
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
    EXPECT_EQ(messages->texts[0],
              "Your board was changed by another program, or another copy of Wordlark, while this one was open.\n\n"
              "Your changes have been saved, and the board now shows the pictures and words as they are stored, "
              "with the other changes too. Where both changed the same picture, yours has been kept.\n\n"
              "To keep this from happening, run only one copy of Wordlark at a time, and change its file with no "
              "other program while it runs.");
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

TEST_F(StoreChangesTest, AnotherCopysWriteBeforeThisCopysTabSaveIsStillNoticed)
{
    auto main = Start();
    ChangeStore("update Pictures set Text = 'theirs' where ID = 4");
    // This copy's tab save comes after theirs: it must not hide it.
    global::App()->_MenuEditMode_Action();
    wltest::RunLater([] {
        auto tabs = global::WindowSetupTabs();
        tabs->EditFieldN(2)->Text("Mine");
        tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
    });
    main->PushButtonEditTabs()->Push();
    ASSERT_EQ(StoredText("Tabs", 2), "Mine");

    main->CClassA[6]->SpeakText = "six";
    main->SavePrefs();
    ASSERT_EQ(messages->texts.size(), 1u);
    EXPECT_EQ(main->CClassA[4]->SpeakText, "theirs");
}
