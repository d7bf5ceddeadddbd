#pragma once
// A fixture that starts the whole program on a preferences folder of its own
// and reads the picture store back.

#include "app/startup.h"
#include "board/window_main.h"
#include "platform/core/background_work.h"
#include "platform/ui/application.h"
#include "platform/store/database.h"
#include "platform/ui/file_dialog.h"
#include "support/seams.h"

#include <QTemporaryDir>

#include <deque>
#include <filesystem>

struct sqlite3;

namespace wltest {

// Answers the open-file dialog with prepared paths, "" for a cancel.
class PreparedFileChooser : public wl::FileChooser {
public:
    std::string ChooseFileToOpen(const wl::OpenFileDialogSetup& setup) override
    {
        setups.push_back(setup);
        if (answers.empty())
            return {};
        std::string next = answers.front();
        answers.pop_front();
        return next;
    }
    std::deque<std::string> answers;
    // How each dialog opened.
    std::vector<wl::OpenFileDialogSetup> setups;
};

// A connection of the test's own that holds the store in the transaction
// `begin` starts (a read, "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"), as another
// program would; rolled back when it goes.
class StoreHold {
public:
    StoreHold(const std::filesystem::path& store, const char* begin);
    ~StoreHold();
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;

private:
    sqlite3* m_db = nullptr;
};

class BoardTest : public RuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path StorePath() const;
    // The program's start-up: the store is made when missing, then the main
    // window opens and, unless not `wholeBoard`, reads the whole board.
    wl::Ref<wordlark::WindowMain> Start(bool wholeBoard = true);
    // Makes the store as the first start does, and closes the program again.
    void MakeStore();

    wl::Ref<wl::SQLiteDatabase> OpenStore() const;
    // The Text of row `id` of `table`, or "<missing>".
    std::string StoredText(const char* table, int id) const;
    std::string StoredPicBytes(int id) const;
    void ChangeStore(const std::string& statement) const;
    // Writes the Pic of row `id` through SQLite itself, as another program
    // would.
    void WritePicBytes(int id, const std::string& bytes) const;
    // Runs `statements` in another process (the sqlite3 shell) on the store,
    // waiting `waitMs` at most for a lock, as programs do: true when they all
    // went through.
    bool OtherProcessRuns(const std::string& statements, int waitMs = 3000) const;

    std::shared_ptr<PreparedFileChooser> files = std::make_shared<PreparedFileChooser>();
    QTemporaryDir m_preferences;
};

} // namespace wltest
