#include "support/board_fixture.h"

#include <gtest/gtest.h>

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

} // namespace wltest
