// The store beside another program: sqlite3, a backup, a sync tool. Whatever
// the other program does, SQLite keeps its locks, an edit the user saved is
// in the store or the user is told, and nothing that is not damaged is drawn
// blank.

#include "board/store_changes.h"
#include "board/window_main.h"
#include "platform/pictures/picture.h"
#include "support/board_fixture.h"
#include "support/files_and_pictures.h"

#include <sqlite3.h>

#include <functional>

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

// A connection of this process's own that holds the store: a read
// transaction, or the file taken for writing.
class Holder {
public:
    Holder(const std::string& path, bool write)
    {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const char* begin = write ? "BEGIN IMMEDIATE" : "BEGIN; SELECT count(*) FROM Pictures";
        EXPECT_EQ(sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Holder()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    sqlite3* m_db = nullptr;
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
             StoreChangesOf().NoteBoardRead();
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
                Holder holder(StorePath().string(), write);
                operation.run();
                EXPECT_FALSE(OtherProcessRuns("update Pictures set Text = 'other' where ID = 3"))
                    << "another process wrote while this one held the store";
            }
            EXPECT_NE(StoredText("Pictures", 3), "other");
            StoreChangesOf().Reset();
        }
    }
}
