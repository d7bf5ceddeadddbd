// Creating the picture store at start-up: its folder, its exact schema and
// default rows, an existing store left alone, a creation cut short or raced by
// a second copy that never leaves a half-made store behind, and failures told
// to the user once.

#include "app/app.h"
#include "app/picture_store.h"
#include "board/store_file.h"
#include "app/shipped_pictures.h"
#include "platform/store/database.h"
#include "platform/files/files.h"
#include "platform/pictures/picture.h"
#include "support/files_and_pictures.h"
#include "support/seams.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kTabsSchema = "create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)";

// SQLite records a table's statement with its first two words in capitals and
// the rest exactly as it was run.
const char* const kPicturesRecorded = "CREATE TABLE Pictures ( ID integer NOT NULL PRIMARY KEY, Pic Blob, Text varchar)";
const char* const kTabsRecorded = "CREATE TABLE Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)";

using wltest::ReadAll;

void StartApplication()
{
    wordlark::App app;
    app.Event_Open();
}

// The creation in a process of its own, as a second copy of the program would
// run it: arguments are the operation after which it kills itself (0 for
// none), the one after which it waits (0 for none), and a folder for its
// signs: "started" before it begins, "paused" while it waits for "go".
int CreateStoreChild(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::size_t killAfter = std::strtoul(argv[0], nullptr, 10);
    const std::size_t pauseAfter = std::strtoul(argv[1], nullptr, 10);
    const fs::path signs = argv[2];
    // Pictures are read and encoded as in the program, whose screen gives
    // them their resolution.
    int noArguments = 0;
    QGuiApplication toolkit(noArguments, argv);
    auto sign = [&](const char* name) { std::ofstream(signs / name) << "."; };

    class ToStandardError : public wl::MessageBoxPresenter {
        void Show(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    };
    wl::SetMessageBoxPresenter(std::make_shared<ToStandardError>());
    std::size_t done = 0;
    wl::SetDatabaseObserverForTesting([&](const char*) {
        ++done;
        if (done == killAfter)
            ::raise(SIGKILL);
        if (done == pauseAfter) {
            sign("paused");
            while (!fs::exists(signs / "go"))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    sign("started");
    try {
        StartApplication();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        return 3;
    }
    return 0;
}

const wltest::ChildEntry createStoreChild("--create-store-child", &CreateStoreChild);

int WaitForExit(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

class PictureStoreTest : public wltest::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        wordlark::global::ResetShippedPicturesForTesting();
        ASSERT_TRUE(m_preferences.isValid());
        if (const char* own = std::getenv("XDG_CONFIG_HOME"))
            m_ownPreferences = own;
        setenv("XDG_CONFIG_HOME", m_preferences.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        setenv("XDG_CONFIG_HOME", m_ownPreferences.c_str(), 1);
        wl::SetDatabaseObserverForTesting(nullptr);
        wl::SetResourcesFolderForTesting("");
        RuntimeTest::TearDown();
    }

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

    // The operations of one whole creation, made elsewhere.
    std::vector<std::string> OperationsOfACreation() const
    {
        std::vector<std::string> operations;
        QTemporaryDir scratch;
        const std::string own = Preferences().string();
        setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
        wl::SetDatabaseObserverForTesting([&](const char* operation) { operations.emplace_back(operation); });
        StartApplication();
        wl::SetDatabaseObserverForTesting(nullptr);
        setenv("XDG_CONFIG_HOME", own.c_str(), 1);
        return operations;
    }

    // The number of the operation that is the `occurrence`th `operation`; 0
    // when there is none.
    static std::size_t After(const std::vector<std::string>& operations, const std::string& operation, int occurrence)
    {
        for (std::size_t i = 0; i < operations.size(); ++i)
            if (operations[i] == operation && --occurrence == 0)
                return i + 1;
        return 0;
    }

    pid_t StartCreation(std::size_t killAfter, std::size_t pauseAfter, const fs::path& signs) const
    {
        fs::create_directories(signs);
        return wltest::StartChild({"--create-store-child", std::to_string(killAfter), std::to_string(pauseAfter),
                                   signs.string()});
    }

    static void WaitForSign(const fs::path& sign, pid_t child)
    {
        bool ended = false;
        const bool signed_ = wltest::WaitUntil([&] {
            if (fs::exists(sign))
                return true;
            ended = ::waitpid(child, nullptr, WNOHANG) != 0;
            return ended;
        });
        ASSERT_FALSE(ended) << "the child ended before " << sign;
        ASSERT_TRUE(signed_) << "no " << sign << " in time";
    }

    // The one message shown, which must name `path`.
    void ExpectOneMessageNaming(const fs::path& path) const
    {
        ASSERT_EQ(messages->texts.size(), 1u);
        EXPECT_NE(messages->texts[0].find(path.string()), std::string::npos) << messages->texts[0];
    }

    QTemporaryDir m_signs;

private:
    QTemporaryDir m_preferences;
    std::string m_ownPreferences;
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

TEST_F(PictureStoreTest, FolderThatCannotBeMadeIsToldOnceAndNothingFails)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> block;
        const char* said;
    };
    const Case cases[] = {
        {"a file in its place", [](const fs::path& f) { std::ofstream(f) << "a file where the folder should be"; },
         "a file"},
        {"a link to nowhere in its place", [](const fs::path& f) { fs::create_symlink("nowhere", f); },
         "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->texts.clear();
        fs::remove_all(Folder());
        c.block(Folder());
        EXPECT_NO_THROW(StartApplication());
        ExpectOneMessageNaming(Folder());
        if (!messages->texts.empty()) {
            EXPECT_NE(messages->texts[0].find(c.said), std::string::npos) << messages->texts[0];
        }
        EXPECT_FALSE(fs::is_directory(Folder()));
    }
}

TEST_F(PictureStoreTest, StoreThatCannotBeMadeIsToldOnceAndNothingFails)
{
    // A folder in which nobody, not even the administrator, can make a file.
    fs::create_directory_symlink("/proc/self", Folder());
    EXPECT_NO_THROW(StartApplication());
    ExpectOneMessageNaming(Store());
}

// Something that is no store where the store should be is never built
// around, and the user learns what it is.
TEST_F(PictureStoreTest, WhatStandsInTheStoresPlaceIsToldOnceAndLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& store)> block;
        const char* said;
    };
    const Case cases[] = {
        {"a link to nowhere", [](const fs::path& s) { fs::create_symlink("WLKDB-gone.rsd", s); }, "WLKDB-gone.rsd"},
        {"a folder", [](const fs::path& s) { fs::create_directory(s); }, "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->texts.clear();
        fs::remove_all(Folder());
        fs::create_directory(Folder());
        c.block(Store());
        StartApplication();
        ExpectOneMessageNaming(Store());
        if (!messages->texts.empty()) {
            EXPECT_NE(messages->texts[0].find(c.said), std::string::npos) << messages->texts[0];
        }
        EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    }
}

// A leftover of a creation cut short under the old name, of whatever kind,
// never blocks a new one; a folder of the user's is not removed.
TEST_F(PictureStoreTest, LeftoverOfAnyKindDoesNotBlockTheCreation)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& leftover)> leave;
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"a folder with a file in it",
         [](const fs::path& l) {
             fs::create_directory(l);
             std::ofstream(l / "note.txt") << "mine";
         },
         {"WLKDB.rsd", "WLKDB.rsd.new"}},
        {"a link to nowhere", [](const fs::path& l) { fs::create_symlink("nowhere", l); }, {"WLKDB.rsd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages->texts.clear();
        fs::remove_all(Folder());
        fs::create_directory(Folder());
        c.leave(Folder() / "WLKDB.rsd.new");
        StartApplication();
        EXPECT_TRUE(messages->texts.empty());
        EXPECT_EQ(FolderEntries(), c.after);
        ExpectDefaultStore(true);
    }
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
    const auto operations = OperationsOfACreation();
    ASSERT_GT(operations.size(), 165u);
    const std::size_t points[] = {
        After(operations, "create", 1), After(operations, "execute", 1), After(operations, "execute", 2),
        After(operations, "insert", 1), After(operations, "insert", 77), After(operations, "commit", 1),
        After(operations, "insert", 155), After(operations, "commit", 2), After(operations, "close", 1),
    };

    for (std::size_t point : points) {
        ASSERT_NE(point, 0u);
        SCOPED_TRACE("killed after " + operations[point - 1] + ", operation " + std::to_string(point));
        const pid_t child = StartCreation(point, 0, m_signs.path().toStdString());
        ASSERT_GT(child, 0);
        const int status = WaitForExit(child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_FALSE(fs::exists(Store()));
    }

    StartApplication();
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    ExpectDefaultStore(true);
    EXPECT_TRUE(messages->texts.empty());
}

// A second copy started while the first is making the store must neither take
// the first one's file for a leftover nor leave a half-made store of its own:
// here the second copy dies halfway through whatever creation it may start.
TEST_F(PictureStoreTest, TwoCopiesStartedTogetherLeaveOneWholeStore)
{
    const auto operations = OperationsOfACreation();
    const fs::path signs = m_signs.path().toStdString();
    const pid_t first = StartCreation(0, After(operations, "insert", 100), signs / "first");
    ASSERT_GT(first, 0);
    WaitForSign(signs / "first" / "paused", first);

    const pid_t second = StartCreation(After(operations, "insert", 77), 0, signs / "second");
    ASSERT_GT(second, 0);
    WaitForSign(signs / "second" / "started", second);
    // Give the second copy time to reach the store; whether it has matters
    // only to how surely a fault would show, not to what must hold.
    for (int i = 0; i < 100 && ::waitpid(second, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ofstream(signs / "first" / "go") << ".";

    EXPECT_EQ(WaitForExit(first), 0);
    WaitForExit(second);
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"WLKDB.rsd"});
    ExpectDefaultStore(true);
}
