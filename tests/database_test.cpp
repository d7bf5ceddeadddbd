// The store's database: connecting, selecting a row, editing and updating it
// through its fields, transactions, and damaged or missing files.

#include "platform/store/database.h"
#include "platform/files/files.h"
#include "platform/pictures/picture.h"
#include "support/files_and_pictures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

// Fixture pictures are read from the folder the build supplies in WORDLARK_FIXTURES_DIR; the
// trailing slash lets a bare file name be appended.
const std::string kPictures = std::string(WORDLARK_FIXTURES_DIR) + "/pictures/";

using wltest::ReadAll;

// gtest builds a new fixture for each test, so each test gets its own QTemporaryDir and a fresh
// store.rsd. That store holds Tabs rows 1 to 3 with "Tab 1" to "Tab 3", and Pictures row 1 with
// sample.png and "Add Text Here". The tests' expected values come from these rows.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store must be created before any SQL runs against it. An ASSERT failing in SetUp
        // ends the test before its body runs.
        auto db = Make();
        ASSERT_TRUE(db->CreateDatabaseFile());
        db->SQLExecute("create table Pictures ( ID integer NOT NULL PRIMARY KEY, Pic Blob, Text varchar)");
        db->SQLExecute("create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)");
        // One record is reused for all three inserts. Later checks such as TabText(3) == "Tab 3"
        // rely on each IntegerColumn or Column call replacing that column's value rather than
        // adding a second column.
        auto record = std::make_shared<wl::DatabaseRecord>();
        for (int n = 1; n <= 3; ++n) {
            record->IntegerColumn("ID", n);
            record->Column("Text", "Tab " + std::to_string(n));
            db->InsertRecord("Tabs", record);
        }
        auto cell = std::make_shared<wl::DatabaseRecord>();
        cell->IntegerColumn("ID", 1);
        // "public.png" with -1 is the format pair that every PNG write in this file passes.
        cell->PictureColumn("Pic", wl::FolderItem(kPictures + "sample.png").OpenAsPicture(), "public.png", -1);
        cell->Column("Text", "Add Text Here");
        db->InsertRecord("Pictures", cell);
        // Commit must come before Close: WritesWithoutCommitAreRolledBack shows that uncommitted
        // writes are dropped, which would leave every test with an empty store.
        db->Commit();
        ASSERT_FALSE(db->Error()) << db->ErrorMessage();
        db->Close();
    }

    // Names resolve inside the test's temporary directory; the default name is the seeded store.
    std::string Path(const std::string& name = "store.rsd") const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // Make only points a database at a file and does not connect, so a test can choose between
    // Connect and CreateDatabaseFile and see what each one does to the file.
    std::shared_ptr<wl::SQLiteDatabase> Make(const std::string& name = "store.rsd") const
    {
        auto db = std::make_shared<wl::SQLiteDatabase>();
        db->DatabaseFile(std::make_shared<wl::FolderItem>(Path(name)));
        return db;
    }

    // EXPECT rather than ASSERT, because gtest allows fatal assertions only in functions returning
    // void. A failed Connect is therefore recorded, and the database is still returned.
    std::shared_ptr<wl::SQLiteDatabase> Connected() const
    {
        auto db = Make();
        EXPECT_TRUE(db->Connect()) << db->ErrorMessage();
        return db;
    }

    // TabText reads through a connection of its own, so it sees only what another connection to
    // the store would see. A failed select makes Deref throw NilObjectException instead of
    // dereferencing nil.
    std::string TabText(int id) const
    {
        auto db = Connected();
        auto rs = db->SQLSelect("select Text from Tabs where ID = " + std::to_string(id), false);
        return wl::Deref(wl::Deref(rs).Field("Text")).StringValue();
    }

    // QTemporaryDir removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(DatabaseTest, ConnectNeverCreatesAMissingFile)
{
    // Connect must fail and set Error without creating the absent file.
    auto db = Make("absent.rsd");
    EXPECT_FALSE(db->Connect());
    EXPECT_TRUE(db->Error());
    EXPECT_FALSE(std::filesystem::exists(Path("absent.rsd")));

    // A database given no file at all also fails to connect, and its select yields nil.
    wl::SQLiteDatabase noFile;
    EXPECT_FALSE(noFile.Connect());
    EXPECT_FALSE(noFile.SQLSelect("select Text from Tabs where ID = 1", false));
}

TEST_F(DatabaseTest, DamagedFilesFailToConnectAndAreLeftAsTheyWere)
{
    // The seeded store's bytes are the base for the header-damaged case.
    const std::string store = ReadAll(Path());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Three cases: plain text, 8192 repeated bytes, and the real store with its leading SQLite
    // format string changed.
    const Case cases[] = {
        {"text", "These are words, not a database.\n"},
        {"noise", std::string(8192, '\x5A')},
        {"header damaged", "SQLite format 2\0" + store.substr(16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        // The temporary ofstream is destroyed at the end of this statement, so the file is flushed
        // and closed before Make opens it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        auto db = Make(c.name);
        EXPECT_FALSE(db->Connect());
        EXPECT_TRUE(db->Error());
        EXPECT_FALSE(db->SQLSelect("select Text from Tabs where ID = 1", false));
        // The file must read back byte for byte, so a failed Connect neither repairs nor rewrites
        // it.
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
}

// A zero-length file is an empty database to SQLite, so Connect succeeds. The select then fails
// because no Tabs table exists, and Close must leave the file at zero bytes.
TEST_F(DatabaseTest, EmptyFileConnectsButSelectsNothingAndStaysEmpty)
{
    std::ofstream(Path("empty.rsd"));
    auto db = Make("empty.rsd");
    EXPECT_TRUE(db->Connect());
    EXPECT_FALSE(db->SQLSelect("select Text from Tabs where ID = 1", false));
    EXPECT_TRUE(db->Error());
    db->Close();
    EXPECT_EQ(std::filesystem::file_size(Path("empty.rsd")), 0u);
}

TEST_F(DatabaseTest, EditAndUpdateChangeExactlyTheSelectedRow)
{
    // The value mixes quotes, a semicolon, an SQL comment marker, a newline and non-ASCII bytes.
    // It must be stored as plain data and read back unchanged.
    const std::string awkward = "It's \"quoted\"; DROP TABLE Tabs; --\nsecond line \xC3\xA9";
    {
        auto db = Connected();
        auto rs = db->SQLSelect("select Text from Tabs where ID = 2", false);
        ASSERT_TRUE(rs);
        EXPECT_FALSE(rs->EndOfFile());
        EXPECT_EQ(rs->RecordCount(), 1);
        rs->Edit();
        // The lower-case "text" relies on field lookup ignoring case; the next line reads the same
        // field as "Text".
        wl::Deref(rs->Field("text")).StringValue(awkward);
        EXPECT_EQ(rs->Field("Text")->StringValue(), awkward) << "a set value reads back before the update";
        rs->Update();
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
        db->Commit();
        rs->Close();
        // After Close, Field returns nil rather than a stale field.
        EXPECT_FALSE(rs->Field("Text")) << "a closed record set has no fields";
        db->Close();
    }
    // Rows 1 and 3 must keep their seeded text, so the update touched row 2 alone.
    EXPECT_EQ(TabText(1), "Tab 1");
    EXPECT_EQ(TabText(2), awkward);
    EXPECT_EQ(TabText(3), "Tab 3");
}

TEST_F(DatabaseTest, UpdateFindsTheRowOfEachStepOfAMultiRowSelect)
{
    auto db = Connected();
    // Ordered descending, so the first row is ID 3 and MoveNext reaches ID 2. Update must then
    // write the current row, not the first one selected.
    auto rs = db->SQLSelect("select Text, ID from Tabs where ID > 1 order by ID desc", false);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Field("ID")->IntegerValue(), 3);
    rs->MoveNext();
    // The same integer field also reads as the string "2".
    EXPECT_EQ(rs->Field("ID")->StringValue(), "2");
    rs->Edit();
    rs->Field("Text")->StringValue("second");
    rs->Update();
    rs->MoveNext();
    // Moving past the second row reaches EndOfFile.
    EXPECT_TRUE(rs->EndOfFile());
    db->Commit();
    db->Close();
    EXPECT_EQ(TabText(2), "second");
    EXPECT_EQ(TabText(3), "Tab 3");
}

// The program relies only on nil for a missing record set or field name; a
// select that finds no row gives a record set whose fields read as empty and
// whose update writes nothing.
TEST_F(DatabaseTest, SelectThatFindsNoRowReadsEmptyAndWritesNothing)
{
    auto db = Connected();
    // No Pictures row has ID 99. The set still exists, its Text field reads as empty and null, and
    // its Pic field gives no picture.
    auto rs = db->SQLSelect("select Pic, Text from Pictures where ID = 99", false);
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->EndOfFile());
    EXPECT_EQ(rs->RecordCount(), 0);
    auto text = rs->Field("Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->StringValue(), "");
    EXPECT_TRUE(text->IsNull());
    EXPECT_FALSE(rs->Field("Pic")->PictureValue());
    rs->Edit();
    text->StringValue("nowhere");
    rs->Update();
    db->Commit();
    // "count(*)" is the column name the engine gives an expression that has no alias. A result of
    // 1 shows the Update added no row.
    auto count = db->SQLSelect("select count(*) from Pictures", false);
    EXPECT_EQ(wl::Deref(count).Field("count(*)")->StringValue(), "1");
}

TEST_F(DatabaseTest, MissingFieldOrFailedSelectIsNil)
{
    auto db = Connected();
    auto rs = db->SQLSelect("select Text from Tabs where ID = 1", false);
    ASSERT_TRUE(rs);
    // A field that was not selected is nil, and Deref with a name throws NilObjectException
    // instead of crashing.
    EXPECT_FALSE(rs->Field("Pic"));
    EXPECT_THROW(wl::Deref(rs->Field("Pic"), "Pic"), wl::NilObjectException);

    // A select naming an unknown table gives nil and sets Error.
    EXPECT_FALSE(db->SQLSelect("select Text from Nowhere where ID = 1", false));
    EXPECT_TRUE(db->Error());
    // A write passed to SQLSelect yields nil, and row 1 keeps "Tab 1".
    EXPECT_FALSE(db->SQLSelect("update Tabs set Text = 'x'", false)) << "a select runs no writes";
    EXPECT_EQ(TabText(1), "Tab 1");
}

TEST_F(DatabaseTest, PictureValueIsStoredAsPngAndReadBack)
{
    // The GIF is opened as a picture and then written with the PNG format.
    auto gif = wl::FolderItem(kPictures + "sample.gif").OpenAsPicture();
    ASSERT_TRUE(gif);
    {
        auto db = Connected();
        auto rs = db->SQLSelect("select Pic, Text from Pictures where ID = 1", false);
        rs->Edit();
        rs->Field("Pic")->PictureValue(gif, "public.png", -1);
        rs->Update();
        db->Commit();
        db->Close();
    }
    auto db = Connected();
    auto rs = db->SQLSelect("select ID, Pic, Text from Pictures where ID = 1", false);
    auto pic = wl::Deref(rs).Field("Pic");
    // StringValue gives the raw stored bytes; their first eight must be the PNG file signature.
    EXPECT_EQ(pic->StringValue().substr(0, 8), "\x89PNG\r\n\x1A\n");
    auto back = pic->PictureValue();
    ASSERT_TRUE(back);
    // Both images are converted to ARGB32 before comparing, so only their pixels count and not
    // their formats in memory.
    EXPECT_EQ(back->decodedImage().convertToFormat(QImage::Format_ARGB32), gif->decodedImage().convertToFormat(QImage::Format_ARGB32));

    struct Case {
        const char* name;
        std::function<void(wl::DatabaseField&)> set;
    };
    // Three ways to overwrite the picture: no picture (stored as NULL), bytes that are not an
    // image, and empty bytes. Each must read back as no picture.
    const Case cases[] = {
        {"no picture is stored as NULL", [](wl::DatabaseField& f) { f.PictureValue(nullptr, "public.png", -1); }},
        {"undecodable data", [](wl::DatabaseField& f) { f.StringValue("not a picture"); }},
        {"empty data", [](wl::DatabaseField& f) { f.StringValue(""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same record set is edited again in each round; the commit lets the fresh select see
        // that round's write.
        rs->Edit();
        c.set(*rs->Field("Pic"));
        rs->Update();
        db->Commit();
        auto again = db->SQLSelect("select Pic from Pictures where ID = 1", false);
        EXPECT_FALSE(wl::Deref(again).Field("Pic")->PictureValue());
    }
    // An unsupported format throws UnsupportedFormatException.
    EXPECT_THROW(rs->Field("Pic")->PictureValue(gif, "public.heic", -1), wl::UnsupportedFormatException);
}

TEST_F(DatabaseTest, WritesWithoutCommitAreRolledBack)
{
    // An uncommitted write must be lost whether the database is closed explicitly or just released
    // with its last reference.
    for (bool closeExplicitly : {true, false}) {
        SCOPED_TRACE(closeExplicitly ? "closed" : "released");
        auto db = Connected();
        auto rs = db->SQLSelect("select Text from Tabs where ID = 1", false);
        rs->Edit();
        rs->Field("Text")->StringValue("not committed");
        rs->Update();
        if (closeExplicitly)
            db->Close();
        // The record set is released before the database that produced it.
        rs.reset();
        db.reset();
        EXPECT_EQ(TabText(1), "Tab 1");
    }
}

TEST_F(DatabaseTest, CommitAfterAFailedWriteKeepsNoneOfTheTransaction)
{
    auto db = Connected();
    auto record = std::make_shared<wl::DatabaseRecord>();
    // ID 4 is new, so this insert succeeds.
    record->IntegerColumn("ID", 4);
    record->Column("Text", "Tab 4");
    db->InsertRecord("Tabs", record);
    EXPECT_FALSE(db->Error());
    // The same record is reused with only its ID changed. ID 1 breaks the primary key, so this
    // insert fails.
    record->IntegerColumn("ID", 1);
    db->InsertRecord("Tabs", record);
    EXPECT_TRUE(db->Error()) << "ID 1 exists";
    db->Commit();
    // Commit reports the earlier failure, and the later check finds no row 4: one failed write
    // discards the whole transaction.
    EXPECT_TRUE(db->Error());
    db->Close();
    auto check = Connected();
    auto rs = check->SQLSelect("select Text from Tabs where ID = 4", false);
    EXPECT_TRUE(wl::Deref(rs).EndOfFile());
}

// A transaction guard keeps all of its writes or none: a write that failed
// undoes the others at Commit, which says why; a guard ended without Commit
// (a return, an exception) keeps none either.
TEST_F(DatabaseTest, TransactionKeepsAllItsWritesOrNone)
{
    // The helper inserts row id with the text "Tab id".
    auto insert = [](wl::Database& db, int id) {
        auto record = std::make_shared<wl::DatabaseRecord>();
        record->IntegerColumn("ID", id);
        record->Column("Text", "Tab " + std::to_string(id));
        db.InsertRecord("Tabs", record);
    };
    // Each case sets whether a failing write follows, whether Commit is called, and whether row id
    // must survive.
    const struct {
        const char* name;
        bool failingWrite, commit, kept;
    } cases[] = {
        {"committed", false, true, true},
        {"a write failed", true, true, false},
        {"ended without Commit", false, false, false},
    };
    // The cases use IDs 21, 22 and 23, so a row kept by one case never collides with the next.
    int id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        auto db = Connected();
        {
            // The guard covers only this block; leaving it without Commit must keep nothing.
            wl::Transaction transaction(*db);
            insert(*db, id);
            if (c.failingWrite)
                insert(*db, 1); // ID 1 exists
            if (c.commit) {
                // Commit returns whether the writes were kept, and Problem is empty exactly when
                // they were.
                EXPECT_EQ(transaction.Commit(), c.kept);
                EXPECT_EQ(transaction.Problem().empty(), c.kept);
            }
        }
        // Whatever the guard left undone stays undone.
        db->Commit();
        db->Close();
        auto check = Connected();
        auto rs = check->SQLSelect("select Text from Tabs where ID = " + std::to_string(id), false);
        // The new row exists only when the case expects it, and row 1 keeps its text in every
        // case.
        EXPECT_EQ(!wl::Deref(rs).EndOfFile(), c.kept);
        EXPECT_EQ(TabText(1), "Tab 1");
    }
}

TEST_F(DatabaseTest, OnlyOneStatementRunsPerCall)
{
    auto db = Connected();
    // Two statements in one call must fail as a whole; the later select of A shows neither table
    // was created.
    db->SQLExecute("create table A (x); create table B (y)");
    EXPECT_TRUE(db->Error());
    // A select followed by a drop gives nil, and Tabs still answers afterwards.
    EXPECT_FALSE(db->SQLSelect("select Text from Tabs where ID = 1; drop table Tabs", false));
    db->Commit();
    db->Close();
    auto check = Connected();
    EXPECT_FALSE(check->SQLSelect("select x from A", false));
    EXPECT_EQ(TabText(1), "Tab 1");
}

TEST_F(DatabaseTest, RowsOfComputedSelectsCannotBeWrittenBack)
{
    auto db = Connected();
    // An aggregate, a distinct and a join: none of these gives rows that map to one stored row.
    for (const char* select : {"select count(*) as N from Tabs", "select distinct Text from Tabs where ID = 1",
                               "select t.Text from Tabs t join Pictures p on p.ID = t.ID"}) {
        SCOPED_TRACE(select);
        auto rs = db->SQLSelect(select, false);
        ASSERT_TRUE(rs) << db->ErrorMessage();
        rs->Edit();
        // Only the count case has a field named N; the other two are edited through Text.
        wl::Deref(rs->Field(rs->Field("N") ? "N" : "Text")).StringValue("changed");
        rs->Update();
        // Update on such a row must set Error, and row 1 stays "Tab 1".
        EXPECT_TRUE(db->Error());
    }
    db->Commit();
    db->Close();
    EXPECT_EQ(TabText(1), "Tab 1");
}

TEST_F(DatabaseTest, TableWithAColumnNamedRowidIsStillUpdatedByItsRow)
{
    auto db = Connected();
    // In SQLite, a declared column named rowid takes that name from the table's own row id. The
    // update must still change only row 'b'.
    db->SQLExecute("create table Odd (rowid text, v text)");
    auto record = std::make_shared<wl::DatabaseRecord>();
    // The record is reused; each round replaces both values.
    for (const char* key : {"a", "b"}) {
        record->Column("rowid", key);
        record->Column("v", "old");
        db->InsertRecord("Odd", record);
    }
    auto rs = db->SQLSelect("select v from Odd where rowid = 'b'", false);
    rs->Edit();
    rs->Field("v")->StringValue("new");
    rs->Update();
    db->Commit();
    EXPECT_EQ(db->SQLSelect("select v from Odd where rowid = 'a'", false)->Field("v")->StringValue(), "old");
    EXPECT_EQ(db->SQLSelect("select v from Odd where rowid = 'b'", false)->Field("v")->StringValue(), "new");
}

// The rowid's name is found once per table and connection; a column added
// later under that name must not make the next update write the wrong row.
TEST_F(DatabaseTest, TableThatGainsAColumnNamedRowidIsStillUpdatedByItsRow)
{
    auto db = Connected();
    db->SQLExecute("create table Late (k text, v text)");
    auto record = std::make_shared<wl::DatabaseRecord>();
    for (const char* key : {"a", "b"}) {
        record->Column("k", key);
        record->Column("v", "old");
        db->InsertRecord("Late", record);
    }
    db->Commit();
    // Before the column is added, row 'b' reads as "old".
    ASSERT_EQ(db->SQLSelect("select v from Late where k = 'b'", false)->Field("v")->StringValue(), "old");
    // The new column holds nothing: read as the rowid, no row could be found.
    db->SQLExecute("alter table Late add column rowid integer");
    db->Commit();
    auto rs = db->SQLSelect("select v from Late where k = 'b'", false);
    rs->Edit();
    rs->Field("v")->StringValue("new");
    rs->Update();
    db->Commit();
    // The test stops here if the update failed, before comparing row values.
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    EXPECT_EQ(db->SQLSelect("select v from Late where k = 'a'", false)->Field("v")->StringValue(), "old");
    EXPECT_EQ(db->SQLSelect("select v from Late where k = 'b'", false)->Field("v")->StringValue(), "new");
}

TEST_F(DatabaseTest, CreateDatabaseFileNeverReplacesAndDropsAStaleJournal)
{
    // A second CreateDatabaseFile on an existing store returns false and leaves its bytes as they
    // were.
    const std::string before = ReadAll(Path());
    auto db = Make();
    EXPECT_FALSE(db->CreateDatabaseFile());
    EXPECT_EQ(ReadAll(Path()), before);

    // A journal left by a crash, without its database, must not be played
    // back into a new one.
    std::ofstream(Path("new.rsd-journal"), std::ios::binary) << std::string(4096, '\x7F');
    // SQLite names a rollback journal after its database with "-journal" appended. Creating
    // new.rsd must delete the stale journal left beside it.
    auto fresh = Make("new.rsd");
    ASSERT_TRUE(fresh->CreateDatabaseFile());
    EXPECT_FALSE(std::filesystem::exists(Path("new.rsd-journal")));
    fresh->SQLExecute("create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)");
    fresh->Commit();
    EXPECT_FALSE(fresh->Error());
    fresh->Close();
    // The new store must open afterwards, so nothing was played back into it.
    EXPECT_TRUE(Make("new.rsd")->Connect());

    // CreateDatabaseFile fails when the file's folder does not exist.
    EXPECT_FALSE(Make("missing-folder/new.rsd")->CreateDatabaseFile());
}

// Whether a row can be written back is the engine's word on where its columns
// come from; words inside the statement, its string literals among them,
// play no part.
TEST_F(DatabaseTest, EveryRowSelectedFromOneTableIsUpdatedWhateverTheStatementSays)
{
    {
        auto db = Connected();
        // Row 2 gets the text 'Group' so that one case selects by a word that is also SQL syntax.
        db->SQLExecute("update Tabs set Text = 'Group' where ID = 2");
        db->Commit();
        ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    }
    struct Case {
        const char* select;
        const char* table;
        int id;
    };
    // Each case selects from a single table. SQL words appear inside string literals and a
    // trailing comment, names are quoted, keywords are upper case, the statement starts with a
    // newline, and ID is not always selected. Each case must update exactly the row named by id.
    const Case cases[] = {
        {"select Text from Tabs where ID = 3", "Tabs", 3},
        {"select ID, Pic, Text from Pictures where ID = 1", "Pictures", 1},
        {"select Pic, Text from Pictures where ID = 1", "Pictures", 1},
        {"select Text from Tabs where Text = 'Group'", "Tabs", 2},
        {"select Text from Tabs where Text <> 'a union of distinct words' and ID = 1", "Tabs", 1},
        {"\n  SELECT \"Text\" FROM \"Tabs\" WHERE ID = 2 -- group by", "Tabs", 2},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        // A new value each round ("changed 1" and onwards), so a row written in an earlier round
        // never matches; rounds 2 and 3 both hit Pictures row 1.
        const std::string value = "changed " + std::to_string(++round);
        auto db = Connected();
        auto rs = db->SQLSelect(c.select, false);
        ASSERT_TRUE(rs) << db->ErrorMessage();
        ASSERT_EQ(rs->RecordCount(), 1);
        rs->Edit();
        rs->Field("Text")->StringValue(value);
        rs->Update();
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
        db->Commit();
        db->Close();

        auto check = Connected();
        // The whole table is scanned: the target row holds the value and no other row does.
        auto rows = check->SQLSelect(std::string("select ID, Text from ") + c.table + " order by ID", false);
        for (; !rows->EndOfFile(); rows->MoveNext()) {
            if (rows->Field("ID")->IntegerValue() == c.id) {
                EXPECT_EQ(rows->Field("Text")->StringValue(), value);
            } else {
                EXPECT_NE(rows->Field("Text")->StringValue(), value) << "row " << rows->Field("ID")->IntegerValue();
            }
        }
    }
}

// A picture that cannot be encoded must neither vanish in silence nor take
// the place of the stored one.
TEST_F(DatabaseTest, PictureThatCannotBeEncodedThrowsAndKeepsTheStoredOne)
{
    // Reads the raw stored picture bytes through a connection of its own.
    auto stored = [this] {
        auto db = Connected();
        return db->SQLSelect("select Pic from Pictures where ID = 1", false)->Field("Pic")->StringValue();
    };
    const std::string before = stored();
    ASSERT_FALSE(before.empty());
    // A 0 by 0 picture cannot be encoded.
    auto unencodable = std::make_shared<wl::Picture>(0, 0);

    auto db = Connected();
    auto rs = db->SQLSelect("select Pic, Text from Pictures where ID = 1", false);
    rs->Edit();
    EXPECT_THROW(rs->Field("Pic")->PictureValue(unencodable, "public.png", -1), wl::UnsupportedFormatException);
    // After the throw, the field still holds the earlier bytes, so the Update that follows writes
    // the old picture or nothing at all.
    EXPECT_EQ(rs->Field("Pic")->StringValue(), before);
    rs->Update();
    db->Commit();
    db->Close();
    EXPECT_EQ(stored(), before);

    auto record = std::make_shared<wl::DatabaseRecord>();
    EXPECT_THROW(record->PictureColumn("Pic", unencodable, "public.png", -1), wl::UnsupportedFormatException);
    // A record whose PictureColumn threw gains no column.
    EXPECT_TRUE(record->columns().empty());
}

// Saving a board that has not changed rewrites every row with the values it
// holds: that must not reach the file at all, and a row in which one value
// changed is still written.
TEST_F(DatabaseTest, UpdateWithTheValuesTheRowHoldsWritesNothing)
{
    const std::string before = ReadAll(Path());
    int writes = 0;
    // Counts each operation reported as "update". The observer is global, so it is cleared before
    // the test ends.
    wl::SetDatabaseObserverForTesting([&](const char* operation) { writes += std::string(operation) == "update"; });
    // Writes every field back: the picture re-encoded from its own decoded value, and the given
    // text. Tabs has no Pic field, so only Text is set there.
    auto rewrite = [](wl::RecordSet& rs, const std::string& text) {
        rs.Edit();
        if (auto pic = rs.Field("Pic"))
            pic->PictureValue(pic->PictureValue(), "public.png", -1);
        rs.Field("Text")->StringValue(text);
        rs.Update();
    };
    {
        auto db = Connected();
        for (const char* select : {"select Pic, Text from Pictures where ID = 1", "select Text from Tabs where ID = 2"}) {
            SCOPED_TRACE(select);
            auto rs = db->SQLSelect(select, false);
            // Each row is written back with the text it already holds.
            rewrite(*rs, rs->Field("Text")->StringValue());
            EXPECT_FALSE(db->Error()) << db->ErrorMessage();
        }
        db->Commit();
        EXPECT_FALSE(db->Error()) << db->ErrorMessage();
        db->Close();
    }
    // No update operation ran, and the file's bytes are unchanged.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(ReadAll(Path()), before);

    {
        auto db = Connected();
        auto rs = db->SQLSelect("select Pic, Text from Pictures where ID = 1", false);
        // One changed value in one row must cause exactly one update.
        rewrite(*rs, "new words");
        db->Commit();
        db->Close();
    }
    wl::SetDatabaseObserverForTesting(nullptr);
    EXPECT_EQ(writes, 1);
    auto db = Connected();
    EXPECT_EQ(db->SQLSelect("select Text from Pictures where ID = 1", false)->Field("Text")->StringValue(), "new words");
}

// A large picture written to a row leaves its data there once, and only once,
// the write is committed: a write undone in any way (its savepoint, the
// transaction, a rollback run as a statement, the connection closed) leaves
// the picture holding its data, as does an encoding that is not its own.
TEST_F(DatabaseTest, WrittenLargePictureLeavesItsDataInItsRowOnlyOnceCommitted)
{
    auto update = [](wl::Database& db, const wl::Ref<wl::Picture>& picture, const std::string& format = "public.png") {
        auto rs = db.SQLSelect("select Pic from Pictures where ID = 1", false);
        rs->Edit();
        // JPEG writes pass 90 as the second argument; PNG writes pass -1.
        rs->Field("Pic")->PictureValue(picture, format, format == "public.png" ? -1 : 90);
        rs->Update();
        EXPECT_FALSE(db.Error()) << db.ErrorMessage();
    };
    auto insert = [](wl::Database& db, const wl::Ref<wl::Picture>& picture) {
        auto record = std::make_shared<wl::DatabaseRecord>();
        record->IntegerColumn("ID", 1);
        record->PictureColumn("Pic", picture, "public.png", -1);
        // Row 1 is deleted first, so the insert does not break its primary key.
        db.SQLExecute("delete from Pictures where ID = 1");
        db.InsertRecord("Pictures", record);
        EXPECT_FALSE(db.Error()) << db.ErrorMessage();
    };
    using Steps = std::function<void(wl::SQLiteDatabase&, const wl::Ref<wl::Picture>&)>;
    // leftInRow expects true only for a PNG write that is committed, whether directly or through a
    // released savepoint. A rollback by call or by statement, Close, an undone savepoint, and JPEG
    // encoding all expect false.
    const struct {
        const char* name;
        Steps steps;
        bool leftInRow;
    } cases[] = {
        {"updated and committed", [&](auto& db, auto& p) { update(db, p), db.Commit(); }, true},
        {"inserted and committed", [&](auto& db, auto& p) { insert(db, p), db.Commit(); }, true},
        {"written in a savepoint released, then committed",
         [&](auto& db, auto& p) {
             wl::Transaction transaction(db);
             wl::Savepoint part(db);
             update(db, p);
             EXPECT_TRUE(part.Release());
             EXPECT_TRUE(transaction.Commit());
         },
         true},
        {"rolled back", [&](auto& db, auto& p) { update(db, p), db.Rollback(); }, false},
        {"rolled back by a statement, then another write committed",
         [&](auto& db, auto& p) {
             update(db, p);
             db.SQLExecute("ROLLBACK");
             db.SQLExecute("update Tabs set Text = 'later' where ID = 2");
             db.Commit();
         },
         false},
        {"closed before the commit", [&](auto& db, auto& p) { update(db, p), db.Close(); }, false},
        {"its savepoint undone by a later write in it, the rest committed",
         [&](auto& db, auto& p) {
             wl::Transaction transaction(db);
             {
                 wl::Savepoint part(db);
                 update(db, p);
                 // ID 1 exists, so this insert fails. Release then returns false, and the
                 // savepoint's picture update is undone with it.
                 db.SQLExecute("insert into Tabs (ID, Text) values (1, 'taken')");
                 EXPECT_FALSE(part.Release());
             }
             db.SQLExecute("update Tabs set Text = 'later' where ID = 2");
             EXPECT_TRUE(transaction.Commit());
         },
         false},
        {"encoded as JPEG", [&](auto& db, auto& p) { update(db, p, "public.jpeg"), db.Commit(); }, false},
    };
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another each time: a row set to the bytes it holds is not written.
        const QImage photo = wltest::Photo(640, 480, ++seed);
        // The first call to Encode gives the reference PNG; it must exceed 256 KiB for the picture
        // to be large enough.
        auto picture = std::make_shared<wl::Picture>(photo);
        const std::string png = picture->Encode("public.png", -1);
        ASSERT_GT(png.size(), 256u * 1024) << "large enough to be left in its row";
        auto db = Connected();
        c.steps(*db, picture);
        // Whatever happened to the row, the picture must still encode to the same PNG bytes and
        // decode to the original pixels.
        EXPECT_EQ(picture->_LeftInStore(), c.leftInRow);
        EXPECT_EQ(picture->Encode("public.png", -1), png);
        EXPECT_EQ(picture->decodedImage().convertToFormat(QImage::Format_RGB32), photo);
        db->Close();
    }
}
