// The store beside another program: sqlite3, a backup, a sync tool. Whatever
// the other program does, SQLite keeps its locks, an edit the user saved is
// in the store or the user is told, and nothing that is not damaged is drawn
// blank.

#include "app/app.h"
#include "board/store_changes.h"
#include "board/window_main.h"
#include "platform/pictures/picture.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"
#include "support/files_and_pictures.h"
#include "platform/core/background_work.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace wordlark;

namespace {

class StoreSharingTest : public wltest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        MakeStore();
    }

    // Larger than what a select reads with its row, so it is left in the file.
    static std::string LargePng(int seed = 1) { return wltest::PngOf(wltest::Photo(700, 500, seed), 100); }
};

} // namespace

// Closing any descriptor of a file drops every lock the process holds on it,
// SQLite's included: nothing the program does beside a transaction may open
// and close the store's file itself.
TEST_F(StoreSharingTest, WhatTheBoardDoesBesideATransactionKeepsTheStoreLockedAgainstAnotherProcess)
{
    WritePicBytes(1, LargePng());
    const struct {
        const char* name;
        std::function<void()> run;
    } operations[] = {
        {"version check",
         [] {
             StoreChangesOf().Connection();
             StoreChangesOf().ChangedSinceBoardRead();
         }},
        {"stored picture read",
         [this] {
             auto db = OpenStore();
             auto rows = db->SQLSelect("select Pic from Pictures where ID = 1");
             ASSERT_TRUE(rows && !rows->EndOfFile());
             auto pic = rows->Field("Pic")->PictureValue();
             db->Close();
             ASSERT_TRUE(pic);
             pic->Encode("public.png", -1);
         }},
        {"select holding a large picture",
         [this] {
             auto db = OpenStore();
             auto rows = db->SQLSelect("select ID, Pic, Text from Pictures where ID = 1");
             EXPECT_TRUE(rows);
         }},
        {"start of a write",
         [this] {
             auto db = OpenStore();
             db->SQLExecute("update Pictures set Text = 'mine' where ID = 2");
             db->Rollback();
         }},
    };
    for (const bool write : {false, true}) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + (write ? ", write transaction held" : ", read transaction held"));
            {
                wltest::StoreHold hold(StorePath(), write ? "BEGIN IMMEDIATE" : "BEGIN; SELECT count(*) FROM Pictures");
                operation.run();
                EXPECT_FALSE(OtherProcessRuns("update Pictures set Text = 'other' where ID = 3", 0))
                    << "another process wrote while this one held the store";
            }
            EXPECT_NE(StoredText("Pictures", 3), "other");
            StoreChangesOf().Reset();
        }
    }
}

namespace {

// Breaks the chain of pages that holds row `id`'s picture in the middle, as a
// failing disk does: the engine then reports the row damaged.
void DamagePicturePages(const std::filesystem::path& store, const std::string& picture)
{
    std::string file = wltest::ReadAll(store);
    ASSERT_GT(file.size(), 100u);
    const std::size_t pageSize = (static_cast<unsigned char>(file[16]) << 8) | static_cast<unsigned char>(file[17]);
    // A piece from the middle of the picture, lying within one page's data.
    for (std::size_t at = picture.size() / 2; at + 64 < picture.size(); at += 64) {
        const std::size_t found = file.find(picture.substr(at, 64));
        if (found == std::string::npos)
            continue;
        const std::size_t page = found / pageSize * pageSize;
        if (found < page + 4)
            continue;
        // An overflow page begins with the number of the next: one past the file.
        std::fstream out(store, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(page));
        out.write("\x7f\xff\xff\xff", 4);
        return;
    }
    FAIL() << "the picture's pages were not found";
}

} // namespace

// Whatever another program did to the store, an edit is in the store or the
// user is told which was not, and an edit of another cell after it is saved.
TEST_F(StoreSharingTest, EditsAfterAnOutsideChangeAreSavedOrNamed)
{
    const std::string photo = LargePng();
    const struct {
        const char* name;
        // Run after the board was read, or before it for damage.
        std::function<void()> before;
        // Run as the first save is about to take the store.
        std::string duringFirstSave;
        // The edit of cell 3 cannot be kept whole: the user is told.
        bool cell3Told;
        bool changedElsewhere;
    } cases[] = {
        {"row deleted before the edit",
         [this] { EXPECT_TRUE(OtherProcessRuns("delete from Pictures where ID = 3")); }, "",
         true, true},
        {"row deleted during the save", nullptr, "delete from Pictures where ID = 3", true, true},
        {"row's pages damaged", nullptr, "", true, false},
        {"store replaced by a board without the row",
         [this] {
             const auto copy = std::filesystem::path(TempPath("restored.rsd"));
             std::filesystem::copy_file(StorePath(), copy);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "delete from Pictures where ID = 3", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
             std::filesystem::rename(copy, StorePath());
         },
         "", true, true},
        {"another row changed during the save", nullptr, "update Pictures set Text = 'theirs' where ID = 60", false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Finalise();
        std::filesystem::remove(StorePath());
        MakeStore();
        messages->texts.clear();
        WritePicBytes(3, photo);
        if (std::string(c.name) == "row's pages damaged")
            DamagePicturePages(StorePath(), photo);
        auto main = Start();
        main->FinishLoading();
        messages->texts.clear();
        if (c.before)
            c.before();

        bool once = !c.duringFirstSave.empty();
        wl::SetDatabaseObserverForTesting([&](const char* operation) {
            if (once && std::string(operation) == "begin") {
                once = false;
                EXPECT_TRUE(OtherProcessRuns(c.duringFirstSave));
            }
        });
        main->CClassA[3]->SpeakText = "edited three";
        main->SavePrefs();
        wl::SetDatabaseObserverForTesting(nullptr);
        main->CClassA[7]->SpeakText = "edited seven";
        main->SavePrefs();

        std::string told;
        for (const auto& text : messages->texts) {
            EXPECT_EQ(text.find("not handled"), std::string::npos) << text;
            told += text + "\n";
        }
        EXPECT_EQ(StoredText("Pictures", 7), "edited seven");
        EXPECT_EQ(told.find("column 7 of the tab"), std::string::npos) << told;
        const bool cell3Named = told.find("row 1, column 3 of the tab") != std::string::npos;
        EXPECT_EQ(cell3Named, c.cell3Told) << told;
        if (c.cell3Told && StoredText("Pictures", 3) != "edited three") {
            EXPECT_NE(told.find("could not be saved"), std::string::npos) << told;
        } else {
            EXPECT_EQ(StoredText("Pictures", 3), "edited three");
        }
        EXPECT_EQ(told.find("Your board was changed by another program") != std::string::npos, c.changedElsewhere) << told;
        if (std::string(c.name) == "row's pages damaged") {
            EXPECT_NE(told.find("damaged"), std::string::npos) << told;
        }
        // What is shown is what is stored, unless the user was told it is not.
        if (StoredText("Pictures", 3) != "edited three") {
            EXPECT_TRUE(told.find("The board keeps this change") != std::string::npos ||
                        told.find("The board shows these changes until Wordlark ends") != std::string::npos)
                << told;
        }
        if (StoredText("Pictures", 3) == "edited three" && main->CClassA[3]->Pic) {
            EXPECT_EQ(main->CClassA[3]->Pic->Encode("public.png", -1), StoredPicBytes(3));
        }
        if (std::string(c.name) == "another row changed during the save") {
            EXPECT_EQ(main->CClassA[60]->SpeakText, "theirs");
        }
    }
}

// A row missing when the board is read makes an empty cell, as the message
// says: it neither shows nor speaks what the cell held before. A damaged row,
// told at the start, is not told again at every read.
TEST_F(StoreSharingTest, RowsMissingOrDamagedWhenReadAreEmptyCellsAndSaidSo)
{
    const std::string photo = LargePng();
    WritePicBytes(4, photo);
    DamagePicturePages(StorePath(), photo);
    auto main = Start();
    ASSERT_EQ(main->CClassA[5]->SpeakText, "Add Text Here");
    ChangeStore("delete from Pictures where ID = 5");
    main->LoadIcons();
    wl::FinishBackgroundWorkForTesting();
    EXPECT_EQ(main->CClassA[5]->SpeakText, "");
    EXPECT_FALSE(main->CClassA[5]->Pic);
    ASSERT_FALSE(messages->texts.empty());
    EXPECT_EQ(messages->texts.back(),
              "Part of your board could not be read from \u201c" + StorePath().string() +
                  "\u201d:\n"
                  "\u2022 the cell in row 1, column 5 of the tab \u201cTab 1\u201d: it is missing from the file, so the "
                  "cell is empty.\n\n"
                  "Choose a picture and words for an empty cell in edit mode to fill it again. Your file has not been "
                  "changed.");
}

// Tab Setup saves the names the user typed and nothing else: another
// program's name stays, and a name the board never read from the store (the
// designed one it shows meanwhile) is never written over the stored one.
TEST_F(StoreSharingTest, TabSetupWritesOnlyTheNamesTheUserTypedBesideAnotherProgram)
{
    const struct {
        const char* name;
        // The store is held while the board opens, as another program's long
        // write holds it, so the board shows the designed tab names.
        bool busyAtOpening;
        // The other program commits after the board was read.
        bool toldOfTheirs;
    } cases[] = {
        {"another program renamed tab 5 while the board was open", false, true},
        {"the store was busy when the board opened", true, false},
    };
    const std::string theirs = "update Tabs set Text = 'Outside5' where ID = 5; "
                               "update Pictures set Text = 'theirs' where ID = 20";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Finalise();
        std::filesystem::remove(StorePath());
        MakeStore();
        // Names of the user's own, unlike the designed ones.
        for (int n = 1; n <= kTabCount; ++n)
            ChangeStore("update Tabs set Text = 'Real " + std::to_string(n) + "' where ID = " + std::to_string(n));

        std::optional<wltest::StoreHold> hold;
        if (c.busyAtOpening) {
            EXPECT_TRUE(OtherProcessRuns(theirs));
            hold.emplace(StorePath(), "BEGIN EXCLUSIVE");
        }
        auto main = Start();
        global::App()->_MenuEditMode_Action();
        if (!c.busyAtOpening) {
            EXPECT_TRUE(OtherProcessRuns(theirs));
        }
        messages->texts.clear();
        wltest::RunLater([&] {
            auto tabs = global::WindowSetupTabs();
            if (c.busyAtOpening) {
                EXPECT_EQ(tabs->EditFieldN(1)->Text(), "Tab 1") << "the board read the store after all";
            }
            // Let go only now: the dialog has opened on what the board showed
            // without the store.
            hold.reset();
            tabs->EditFieldN(2)->Text("Mine2");
            tabs->ControlAs<wl::PushButton>("PushButtonSave")->Push();
        });
        main->PushButtonEditTabs()->Push();
        wl::FinishBackgroundWorkForTesting();
        EXPECT_EQ(wl::Window::_GetImplicitWindow("WindowSetupTabs"), nullptr);

        for (int n = 1; n <= kTabCount; ++n) {
            SCOPED_TRACE("tab " + std::to_string(n));
            const std::string stored = n == 2 ? "Mine2" : n == 5 ? "Outside5" : "Real " + std::to_string(n);
            EXPECT_EQ(StoredText("Tabs", n), stored);
            EXPECT_EQ(main->TabPanelMain()->Caption(n - 1), stored);
        }
        if (c.toldOfTheirs) {
            EXPECT_EQ(messages->texts, std::vector<std::string>{TabNamesChangedElsewhere()});
            // The board shows the other program's other changes, as it says.
            EXPECT_EQ(main->CClassA[20]->SpeakText, "theirs");
        } else {
            for (const auto& text : messages->texts) {
                EXPECT_EQ(text.find("not handled"), std::string::npos) << text;
                EXPECT_NE(text, TabNamesChangedElsewhere());
            }
        }
    }
}

namespace {

// A message box that, as a modal one does, runs the event loop while it is
// up, until the work it waits for has come back.
class ModalMessageBox : public wl::MessageBoxPresenter {
public:
    void Show(const std::string& text) override
    {
        ++depth;
        deepest = std::max(deepest, depth);
        texts.push_back(text);
        wl::FinishBackgroundWorkForTesting();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        --depth;
    }
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> texts;
};

} // namespace

// Work that ends while a message is up tells its own after that one closes.
TEST_F(StoreSharingTest, MessagesComeOneAtATime)
{
    // A first tab of photos: the other tabs are read on a worker.
    WritePicBytes(1, wltest::PngOf(wltest::Photo(1200, 900)));
    ChangeStore("delete from Pictures where ID = 60");
    auto modal = std::make_shared<ModalMessageBox>();
    wl::SetMessageBoxPresenter(modal);
    auto main = Start();
    main->FinishLoading();
    ChangeStore("update Pictures set Text = 'theirs' where ID = 20");
    main->CClassA[2]->SpeakText = "two";
    main->SavePrefs();
    wl::FinishBackgroundWorkForTesting();
    QCoreApplication::processEvents();

    EXPECT_EQ(modal->deepest, 1);
    std::string told;
    for (const auto& text : modal->texts)
        told += text + "\n";
    EXPECT_NE(told.find("Your board was changed by another program"), std::string::npos) << told;
    EXPECT_NE(told.find("\u2022 the cell in row 1, column 4 of the tab \u201cTab 5\u201d: it is missing from the file, so "
                        "the cell is empty."),
              std::string::npos)
        << told;
}
