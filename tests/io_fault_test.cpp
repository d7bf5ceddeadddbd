// Saving the board when the disk fails under it: full, failing, or not
// writable. A file layer under SQLite makes each change to the files of a save
// fail in turn. Every time the user is told in plain words, the file holds the
// whole board from before (or, where the failure came after the save was
// safe, the new one), and the edit stays in the window so that the next try
// saves it.

#include "app/app.h"
#include "board/store_changes.h"
#include "board/window_main.h"
#include "platform/ui/application.h"
#include "platform/pictures/picture.h"
#include "setup/window_setup_tabs.h"
#include "support/board_fixture.h"
#include "support/fault_vfs.h"
#include "support/files_and_pictures.h"

#include <sqlite3.h>

#include <filesystem>

using namespace wordlark;
namespace fs = std::filesystem;

namespace {

struct Fault {
    const char* name;
    // The case's name in the test's name.
    const char* label;
    int code;
    bool sticky;
};

const Fault kFaults[] = {
    {"disk full from then on", "DiskFull", SQLITE_FULL, true},
    {"one failed write", "OneFailedWrite", SQLITE_IOERR_WRITE, false},
};

class IoFaultTest : public wltest::BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        wltest::FaultVfs::Install();
        wltest::FaultVfs::Disarm();
    }
    void TearDown() override
    {
        wltest::FaultVfs::Disarm();
        BoardTest::TearDown();
    }

    std::string Pristine() const { return StorePath().string() + ".pristine"; }
    std::string Board() const { return wltest::BoardDigest(StorePath().string()); }

    // The board from before, as a fresh start made it.
    void KeepPristine()
    {
        fs::copy_file(StorePath(), Pristine());
        m_before = Board();
    }
    void Restore()
    {
        for (const char* suffix : {"", "-journal"})
            fs::remove(StorePath().string() + suffix);
        fs::copy_file(Pristine(), StorePath());
    }

    // After a save under a fault: a sound file with a whole board, and the
    // user told unless it is the new one.
    void ExpectNothingLost(const std::string& after, std::size_t toldBefore)
    {
        ++m_faults;
        const bool told = messages->texts.size() > toldBefore;
        const std::string board = Board();
        const bool lost = wltest::IntegrityCheck(StorePath().string()) != "ok" || (board != m_before && board != after) ||
                          (!told && board != after);
        if (lost)
            ++m_lost;
        EXPECT_EQ(wltest::IntegrityCheck(StorePath().string()), "ok");
        EXPECT_TRUE(board == m_before || board == after) << "neither the old board nor the new one";
        if (!told)
            EXPECT_EQ(board, after) << "the save failed without a word to the user";
        else
            EXPECT_NE(messages->texts.back().find("could not be saved"), std::string::npos) << messages->texts.back();
    }

    void RecordFigures(const std::string& what)
    {
        RecordProperty("faults_injected", m_faults);
        RecordProperty("boards_lost", m_lost);
        std::printf("%s: %d faults injected, %d boards lost\n", what.c_str(), m_faults, m_lost);
    }

    std::string m_before;
    int m_faults = 0;
    int m_lost = 0;
};

// Each write of a save, or of the store's creation, fails in turn with the
// case's fault.
class FailingWriteTest : public IoFaultTest, public ::testing::WithParamInterface<Fault> {};

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) { return info.param.label; }

// A small edit, so that failing each of its writes in turn stays quick.
void EditCells(WindowMain& main)
{
    main.CClassA[8]->SpeakText = "words for 8";
    main.CClassA[154]->SpeakText = "words for 154";
    main.CClassA[5]->Pic = wltest::Solid(32, 24, Qt::red);
}

} // namespace

TEST_P(FailingWriteTest, SavingTheCellsLosesNothing)
{
    const Fault& fault = GetParam();
    MakeStore();
    KeepPristine();
    auto main = Start();

    // One clean save counts its writes and gives the board after it.
    EditCells(*main);
    wltest::FaultVfs::Disarm();
    main->SavePrefs();
    const int writes = wltest::FaultVfs::Changes();
    const std::string after = Board();
    ASSERT_GT(writes, 2);
    ASSERT_NE(after, m_before);
    ASSERT_TRUE(messages->texts.empty());

    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(std::string(fault.name) + " at write " + std::to_string(n) + " of " + std::to_string(writes));
        Restore();
        main->Loadprefs();
        // As a click in edit mode does, the whole board is read first.
        main->FinishLoading();
        EditCells(*main);
        const std::size_t told = messages->texts.size();
        wltest::FaultVfs::FailChange(n, fault.code, fault.sticky);
        main->SavePrefs();
        wltest::FaultVfs::Disarm();
        ExpectNothingLost(after, told);
        // The edit is still on the board, and the next save keeps it.
        EXPECT_EQ(main->CClassA[8]->SpeakText, "words for 8");
        main->SavePrefs();
        EXPECT_EQ(Board(), after);
    }
    RecordFigures(std::string("cells, ") + fault.name);
}

TEST_P(FailingWriteTest, SavingTheTabNamesLosesNothing)
{
    const Fault& fault = GetParam();
    MakeStore();
    KeepPristine();
    auto main = Start();
    auto save = [](WindowSetupTabs& tabs) {
        tabs.PushButtonSave_Action(*tabs.ControlAs<wl::PushButton>("PushButtonSave"));
    };
    auto open = [] {
        auto tabs = global::WindowSetupTabs();
        for (int n = 1; n <= kTabCount; ++n)
            tabs->EditFieldN(n)->Text("name " + std::to_string(n));
        return tabs;
    };

    wltest::FaultVfs::Disarm();
    save(*open());
    const int writes = wltest::FaultVfs::Changes();
    const std::string after = Board();
    ASSERT_GT(writes, 2);
    ASSERT_NE(after, m_before);
    wltest::ProcessEvents();

    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(std::string(fault.name) + " at write " + std::to_string(n) + " of " + std::to_string(writes));
        Restore();
        // The board shows the restored names, as after any start: the dialog
        // then opens on them, and the save finds no other program's change.
        main->Loadprefs();
        auto tabs = open();
        const std::size_t told = messages->texts.size();
        wltest::FaultVfs::FailChange(n, fault.code, fault.sticky);
        save(*tabs);
        wltest::FaultVfs::Disarm();
        ExpectNothingLost(after, told);
        if (messages->texts.size() > told) {
            // The dialog stays with the typed names for another try.
            ASSERT_NE(wl::Window::_GetImplicitWindow("WindowSetupTabs"), nullptr);
            EXPECT_EQ(tabs->EditFieldN(11)->Text(), "name 11");
            save(*tabs);
        }
        EXPECT_EQ(Board(), after);
        wltest::ProcessEvents();
    }
    RecordFigures(std::string("tab names, ") + fault.name);
}

TEST_P(FailingWriteTest, CreatingTheStoreFailsAndTheNextStartMakesIt)
{
    const Fault& fault = GetParam();
    fs::create_directories(StorePath().parent_path());
    wltest::FaultVfs::Disarm();
    App().Event_Open();
    const int writes = wltest::FaultVfs::Changes();
    const std::string made = Board();
    ASSERT_GT(writes, 2);

    // The creation writes over a thousand times: thirty writes spread over
    // them, the first and the last among them, keep this quick.
    constexpr int kTries = 30;
    for (int i = 0; i < kTries; ++i) {
        const int n = 1 + i * (writes - 1) / (kTries - 1);
        SCOPED_TRACE(std::string(fault.name) + " at write " + std::to_string(n) + " of " + std::to_string(writes));
        fs::remove_all(StorePath().parent_path());
        fs::create_directories(StorePath().parent_path());
        wltest::FaultVfs::FailChange(n, fault.code, fault.sticky);
        EXPECT_NO_THROW(App().Event_Open());
        wltest::FaultVfs::Disarm();
        ++m_faults;
        // Either no store at all, or the whole of it.
        if (fs::exists(StorePath())) {
            EXPECT_EQ(wltest::IntegrityCheck(StorePath().string()), "ok");
            EXPECT_EQ(Board(), made);
            m_lost += Board() != made;
        }
        App().Event_Open();
        EXPECT_EQ(Board(), made);
    }
    RecordFigures(std::string("creation, ") + fault.name);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FailingWriteTest, ::testing::ValuesIn(kFaults), FaultName);

TEST_F(IoFaultTest, StoreThatCannotBeWrittenIsNamedAndTheEditsStay)
{
    MakeStore();
    KeepPristine();
    auto main = Start();
    EditCells(*main);
    wltest::FaultVfs::ReadOnly(true);
    // The board's kept connection was opened writable before the fault: a
    // store that cannot be written is one opened so.
    StoreChangesOf().Reset();
    main->SavePrefs();
    auto tabs = global::WindowSetupTabs();
    tabs->EditFieldN(2)->Text("Drinks");
    tabs->PushButtonSave_Action(*tabs->ControlAs<wl::PushButton>("PushButtonSave"));
    wltest::FaultVfs::Disarm();

    ASSERT_EQ(messages->texts.size(), 2u);
    for (const auto& text : messages->texts) {
        EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
        EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
    }
    EXPECT_EQ(Board(), m_before);
    EXPECT_EQ(main->CClassA[8]->SpeakText, "words for 8");
    EXPECT_EQ(tabs->EditFieldN(2)->Text(), "Drinks");

    // Writable again: both tries succeed.
    main->SavePrefs();
    tabs->PushButtonSave_Action(*tabs->ControlAs<wl::PushButton>("PushButtonSave"));
    EXPECT_EQ(messages->texts.size(), 2u);
    EXPECT_EQ(StoredText("Pictures", 8), "words for 8");
    EXPECT_EQ(StoredText("Tabs", 2), "Drinks");
}
