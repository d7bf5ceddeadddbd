/*
 * Runs the whole program against a preferences folder of the fixture's own and reaches its picture
 * store from outside. SetUp points XDG_CONFIG_HOME at that folder, so the store lands where
 * StorePath says. OpenStore, StoredText, StoredPicBytes and ChangeStore go through the program's
 * own database layer. StoreHold, WritePicBytes and OtherProcessRuns use SQLite or the sqlite3
 * shell directly, as another program would. MakeStore must run before any test that needs a store
 * to exist already.
 */
#include "support/board_fixture.h"

#include "board/store_changes.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace wltest {

StoreHold::StoreHold(const std::filesystem::path& store, const char* begin)
{
    // No SQLITE_OPEN_CREATE, so the store must exist; the transaction `begin` opens lasts as long
    // as the object.
    EXPECT_EQ(sqlite3_open_v2(store.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr), SQLITE_OK);
}

StoreHold::~StoreHold()
{
    // Ends the transaction and frees its lock before closing; its result is ignored, so a
    // transaction that never opened does no harm.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
}

void BoardTest::SetUp()
{
    RuntimeTest::SetUp();
    ASSERT_TRUE(m_preferences.isValid());
    // Overrides the config folder RuntimeTest::SetUp chose, so the program's preferences and store
    // go under m_preferences.
    setenv("XDG_CONFIG_HOME", m_preferences.path().toLocal8Bit().constData(), 1);
    wl::SetFileChooser(files);
}

void BoardTest::TearDown()
{
    // The program is finalised first, while the chooser and the runtime it may still call are in
    // place.
    wordlark::Finalise();
    wl::SetFileChooser(nullptr);
    RuntimeTest::TearDown();
}

std::filesystem::path BoardTest::StorePath() const
{
    return std::filesystem::path(m_preferences.path().toStdString()) / "WLKE" / "WLKDB.rsd";
}

wl::Ref<wordlark::WindowMain> BoardTest::Start(bool wholeBoard)
{
    wl::RunStartup(wordlark::_Startup);
    // The tabs after the first are read on a worker: the board as the user
    // sees it once they are in.
    if (wholeBoard)
        wl::FinishBackgroundWorkForTesting();
    return wordlark::global::WindowMain();
}

void BoardTest::MakeStore()
{
    Start();
    // The presenter is set again after the runtime reset, so the next Start reports through the
    // test's messages.
    wordlark::Finalise();
    // The program that read the board is gone: the next start knows nothing
    // of what it read.
    wordlark::StoreChangesOf().Reset();
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(messages);
}

wl::Ref<wl::SQLiteDatabase> BoardTest::OpenStore() const
{
    // A new connection on each call; a failed Connect is only recorded, and the database is
    // returned anyway.
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(std::make_shared<wl::FolderItem>(StorePath().string()));
    EXPECT_TRUE(db->Connect());
    return db;
}

std::string BoardTest::StoredText(const char* table, int id) const
{
    auto db = OpenStore();
    auto rows = db->SQLSelect(std::string("select Text from ") + table + " where ID = " + std::to_string(id));
    // "<missing>" covers both a failed select (null rows) and an id with no row.
    return rows && !rows->EndOfFile() ? rows->Field("Text")->StringValue() : "<missing>";
}

std::string BoardTest::StoredPicBytes(int id) const
{
    auto db = OpenStore();
    auto rows = db->SQLSelect("select Pic from Pictures where ID = " + std::to_string(id));
    return rows && !rows->EndOfFile() ? rows->Field("Pic")->StringValue() : "<missing>";
}

void BoardTest::ChangeStore(const std::string& statement) const
{
    auto db = OpenStore();
    db->SQLExecute(statement);
    // The commit makes the change visible to the program's own connection before the error check.
    db->Commit();
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    db->Close();
}

void BoardTest::WritePicBytes(int id, const std::string& bytes) const
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StorePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // As another program would, it waits for the board's reads a moment.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "update Pictures set Pic = ? where ID = ?", -1, &statement, nullptr), SQLITE_OK);
    // SQLITE_TRANSIENT makes SQLite copy the bytes; as a blob, embedded zero bytes are kept.
    sqlite3_bind_blob64(statement, 1, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, id);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

bool BoardTest::OtherProcessRuns(const std::string& statements, int waitMs) const
{
    // Spawned, not forked, as StartChild is: a fork would copy this
    // process's threads half-way through their work.
    std::vector<std::string> texts{"sqlite3", "-bail", "-cmd", ".timeout " + std::to_string(waitMs), StorePath().string(), statements};
    std::vector<char*> argv;
    // The strings in `texts` must outlive the spawn, since argv points into them.
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Standard error is duplicated from the /dev/null just opened, so both are silenced; the open
    // must come first.
    posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
    pid_t shell = -1;
    const int spawned = ::posix_spawnp(&shell, "sqlite3", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    EXPECT_EQ(spawned, 0) << "the sqlite3 shell did not start";
    if (spawned != 0)
        return false;
    int status = 0;
    // Polls with WNOHANG until the child is reaped or 30 seconds pass.
    const bool ended = WaitUntil([&] { return ::waitpid(shell, &status, WNOHANG) == shell; }, std::chrono::seconds(30));
    if (!ended) {
        ::kill(shell, SIGKILL);
        ::waitpid(shell, &status, 0);
    }
    EXPECT_TRUE(ended) << "the sqlite3 shell did not end";
    // True only for a normal exit with status 0; a killed shell or a failed statement gives false.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace wltest
