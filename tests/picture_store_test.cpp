// Creating the picture store at start-up: its folder, its exact schema and
// default rows, an existing store left alone, and a creation cut short that
// never leaves a half-made store behind.

#include "app/app.h"
#include "app/picture_store.h"
#include "app/shipped_pictures.h"
#include "platform/database.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "support/seams.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kTabsSchema = "create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)";

// SQLite records a table's statement with its first two words in capitals and
// the rest exactly as it was run.
const char* const kPicturesRecorded = "CREATE TABLE Pictures ( ID integer NOT NULL PRIMARY KEY, Pic Blob, Text varchar)";
const char* const kTabsRecorded = "CREATE TABLE Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void StartApplication()
{
    wordlark::App app;
    app.Event_Open();
}

class PictureStoreTest : public wltest::RuntimeTest {
protected:
    fs::path Preferences() const { return std::getenv("XDG_CONFIG_HOME"); }
    fs::path Folder() const { return Preferences() / "WLKE"; }
    fs::path Store() const { return Folder() / "WLKDB.rsd"; }

    std::set<std::string> FolderEntries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The store as a new one must be: the two tables as their statements
    // made them, cells 1 to 154 and tabs 1 to 11 with their default values.
    void ExpectDefaultStore(bool withPictures) const
    {
        wl::SQLiteDatabase db;
        db.DatabaseFile(std::make_shared<wl::FolderItem>(Store().string()));
        ASSERT_TRUE(db.Connect()) << db.ErrorMessage();

        auto schemaRows = db.SQLSelect("select type, name, sql from sqlite_master order by rowid", false);
        auto& schema = wl::Deref(schemaRows);
        ASSERT_EQ(schema.RecordCount(), 2);
        EXPECT_EQ(schema.Field("name")->StringValue(), "Pictures");
        EXPECT_EQ(schema.Field("sql")->StringValue(), kPicturesRecorded);
        schema.MoveNext();
        EXPECT_EQ(schema.Field("name")->StringValue(), "Tabs");
        EXPECT_EQ(schema.Field("sql")->StringValue(), kTabsRecorded);

        const std::string png = withPictures ? wl::Deref(wordlark::global::AddPicture()).Encode("public.png", -1) : "";
        auto cellRows = db.SQLSelect("select ID, Pic, Text from Pictures order by ID", false);
        auto& cells = wl::Deref(cellRows);
        ASSERT_EQ(cells.RecordCount(), 154);
        for (int n = 1; n <= 154; ++n, cells.MoveNext()) {
            SCOPED_TRACE("cell " + std::to_string(n));
            EXPECT_EQ(cells.Field("ID")->IntegerValue(), n);
            EXPECT_EQ(cells.Field("Text")->StringValue(), "Add Text Here");
            if (withPictures)
                EXPECT_EQ(cells.Field("Pic")->StringValue(), png);
            else
                EXPECT_TRUE(cells.Field("Pic")->IsNull());
        }

        for (int t = 1; t <= 11; ++t) {
            auto tab = db.SQLSelect("select Text from Tabs where ID = " + std::to_string(t), false);
            EXPECT_EQ(wl::Deref(wl::Deref(tab).Field("Text")).StringValue(), "Tab " + std::to_string(t));
        }
        auto count = db.SQLSelect("select count(*) as N from Tabs", false);
        EXPECT_EQ(wl::Deref(count).Field("N")->IntegerValue(), 11);
    }
};

} // namespace

TEST_F(PictureStoreTest, FirstStartCreatesTheFolderAndTheCompleteStore)
{
    ASSERT_FALSE(fs::exists(Folder()));
    StartApplication();
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    ExpectDefaultStore(true);

    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(wordlark::PictureStoreFile());
    ASSERT_TRUE(db->Connect());
    auto pic = wl::Deref(db->SQLSelect("select ID, Pic, Text from Pictures where ID = 154", false)).Field("Pic");
    auto picture = wl::Deref(pic).PictureValue();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), wordlark::global::AddPicture()->Width());
}

TEST_F(PictureStoreTest, ExistingFolderIsLeftAloneAndTheStoreMadeInIt)
{
    fs::create_directory(Folder());
    ::chmod(Folder().c_str(), 0750);
    StartApplication();
    EXPECT_EQ(fs::status(Folder()).permissions(), static_cast<fs::perms>(0750));
    ExpectDefaultStore(true);
}

TEST_F(PictureStoreTest, ExistingStoreIsNeverTouched)
{
    std::string oneTable;
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("one.rsd").toStdString();
        wl::SQLiteDatabase db;
        db.DatabaseFile(std::make_shared<wl::FolderItem>(path));
        ASSERT_TRUE(db.CreateDatabaseFile());
        db.SQLExecute(kTabsSchema);
        db.Commit();
        db.Close();
        oneTable = ReadAll(path);
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"only the Tabs table", oneTable},
        {"not a database", "a note\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        fs::create_directory(Folder());
        std::ofstream(Store(), std::ios::binary) << c.bytes;
        ::chmod(Store().c_str(), 0640);
        struct stat before {};
        ASSERT_EQ(::stat(Store().c_str(), &before), 0);

        StartApplication();

        struct stat after {};
        ASSERT_EQ(::stat(Store().c_str(), &after), 0);
        EXPECT_EQ(ReadAll(Store()), c.bytes);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    }
}

TEST_F(PictureStoreTest, MissingDefaultPictureStillMakesEveryRow)
{
    QTemporaryDir emptyResources;
    wl::SetResourcesFolderForTesting(emptyResources.path().toStdString());
    StartApplication();
    ExpectDefaultStore(false);
}

TEST_F(PictureStoreTest, FolderThatCannotBeMadeMeansNoStoreAndNoFailure)
{
    std::ofstream(Folder()) << "a file where the folder should be";
    EXPECT_NO_THROW(StartApplication());
    EXPECT_EQ(ReadAll(Folder()), "a file where the folder should be");
}

TEST_F(PictureStoreTest, LeftoversOfAnInterruptedCreationAreCleanedUp)
{
    fs::create_directory(Folder());
    std::ofstream(Folder() / "WLKDB.rsd.new") << "half a store";
    std::ofstream(Folder() / "WLKDB.rsd.new-journal") << std::string(2048, '\x11');
    StartApplication();
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    ExpectDefaultStore(true);
}

// A creation killed at any point leaves no "WLKDB.rsd": the next start still
// finds the store absent, and makes it whole.
TEST_F(PictureStoreTest, CreationKilledAtAnyPointLeavesNoStore)
{
    // The operations of one whole creation, made elsewhere.
    std::vector<std::string> operations;
    {
        QTemporaryDir scratch;
        const std::string own = Preferences().string();
        setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
        wl::SetDatabaseObserverForTesting([&](const char* operation) { operations.emplace_back(operation); });
        StartApplication();
        wl::SetDatabaseObserverForTesting(nullptr);
        setenv("XDG_CONFIG_HOME", own.c_str(), 1);
    }
    ASSERT_GT(operations.size(), 165u);
    auto after = [&](const std::string& operation, int occurrence) {
        for (std::size_t i = 0; i < operations.size(); ++i)
            if (operations[i] == operation && --occurrence == 0)
                return i + 1;
        return std::size_t{0};
    };
    const std::size_t points[] = {
        after("create", 1), after("execute", 1), after("execute", 2), after("insert", 1), after("insert", 77),
        after("commit", 1), after("insert", 155), after("commit", 2), after("close", 1),
    };

    for (std::size_t point : points) {
        ASSERT_NE(point, 0u);
        SCOPED_TRACE("killed after " + operations[point - 1] + ", operation " + std::to_string(point));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::size_t done = 0;
            wl::SetDatabaseObserverForTesting([&](const char*) {
                if (++done == point)
                    ::raise(SIGKILL);
            });
            try {
                StartApplication();
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_FALSE(fs::exists(Store()));
    }

    StartApplication();
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    ExpectDefaultStore(true);
}
