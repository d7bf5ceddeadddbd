#include "support/board_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sqlite3.h>

#include <cstdlib>

namespace wltest {

void BoardTest::SetUp()
{
    RuntimeTest::SetUp();
    ASSERT_TRUE(m_preferences.isValid());
    setenv("XDG_CONFIG_HOME", m_preferences.path().toLocal8Bit().constData(), 1);
    wl::SetFileChooser(files);
}

void BoardTest::TearDown()
{
    wordlark::Finalise();
    wl::SetFileChooser(nullptr);
    RuntimeTest::TearDown();
}

std::filesystem::path BoardTest::StorePath() const
{
    return std::filesystem::path(m_preferences.path().toStdString()) / "WLKE" / "WLKDB.rsd";
}

wl::Ref<wordlark::WindowMain> BoardTest::Start()
{
    wl::RunStartup(wordlark::_Startup);
    return wordlark::global::WindowMain();
}

void BoardTest::MakeStore()
{
    Start();
    wordlark::Finalise();
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(messages);
}

wl::Ref<wl::SQLiteDatabase> BoardTest::OpenStore() const
{
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(std::make_shared<wl::FolderItem>(StorePath().string()));
    EXPECT_TRUE(db->Connect());
    return db;
}

std::string BoardTest::StoredText(const char* table, int id) const
{
    auto db = OpenStore();
    auto rows = db->SQLSelect(std::string("select Text from ") + table + " where ID = " + std::to_string(id));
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
    db->Commit();
    ASSERT_FALSE(db->Error()) << db->ErrorMessage();
    db->Close();
}

void BoardTest::WritePicBytes(int id, const std::string& bytes) const
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StorePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "update Pictures set Pic = ? where ID = ?", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_blob64(statement, 1, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, id);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

bool BoardTest::OtherProcessRuns(const std::string& statements) const
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start("sqlite3", {"-bail", "-cmd", ".timeout 0", QString::fromStdString(StorePath().string()),
                            QString::fromStdString(statements)});
    EXPECT_TRUE(shell.waitForFinished(30000)) << "the sqlite3 shell did not end";
    return shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

} // namespace wltest
