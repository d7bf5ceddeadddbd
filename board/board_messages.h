#pragma once
// Everything the board tells the user about its store, built from what
// happened: which cells were saved or read and which were not, and why.
// Cells are named by their place, as the user finds them; nothing is said of
// the file that is not known to be true.

#include <string>
#include <vector>

namespace wordlark {

// "the cell in row 1, column 3 of the tab “Food”".
std::string CellInWords(int n, const std::string& tabName);

// What became of one changed cell at a save.
struct CellSaved {
    enum class Outcome {
        Saved,
        // Its row was gone and was written again, but its picture could no
        // longer be read to be written with it.
        SavedWithoutPicture,
        // Not written for now (the file busy, not writable, the disk full):
        // written by itself once the file can be.
        Waiting,
        // Its row is damaged in the file: no write can reach it.
        CannotBeSaved,
    };
    int n = 0;
    Outcome outcome = Outcome::Saved;
    std::string why;
};

// What a read of the board could not read, and why.
struct BoardReadProblems {
    // Why the board could not be read at all; empty when it could.
    std::string failure;
    std::vector<int> missingCells;
    std::vector<int> damagedCells;
    std::vector<int> missingTabs;
    std::vector<int> damagedTabs;
    // Why no tab name could be read, when none could.
    std::string tabsUnreadable;
    bool Any() const
    {
        return !tabsUnreadable.empty() || !missingCells.empty() || !damagedCells.empty() || !missingTabs.empty() || !damagedTabs.empty();
    }
};

// Tab names by tab number (element 0 unused), for naming cells.
using TabNames = std::vector<std::string>;

// The board could not be read at all; the file was not written.
std::string BoardCouldNotBeRead(const std::string& why);
// Parts of the board could not be read. `fileUntouched` when this copy has
// not written to the file since it started, which the message then says.
std::string PartsCouldNotBeRead(const BoardReadProblems& problems, const TabNames& tabs, bool fileUntouched);
// The store has been held by another program for a while since the board
// was first to be read.
std::string BoardWaitsForTheStore();
// What a save did, when there is anything to tell: empty when every change
// was saved and nobody else had changed the board. `retried` when the save
// is one Wordlark tried again by itself, whose waiting cells were told of
// already. `readAfter` holds what the board, read again after another
// program's change, could not read.
std::string AfterSave(const std::vector<CellSaved>& cells, bool changedElsewhere, bool retried,
                      const BoardReadProblems& readAfter, const TabNames& tabs);
// Tab Setup's names were saved after another program had changed the board.
std::string TabNamesChangedElsewhere();
// At quit: the changes of these cells are still not in the file.
std::string QuitWouldLose(const std::vector<CellSaved>& notSaved, const TabNames& tabs);
inline const std::vector<std::string> kQuitChoices = {"Try Again", "Quit Without Saving"};
// Pictures on the board proved damaged when they were to be drawn.
std::string PicturesDamaged(const std::vector<int>& cells, const TabNames& tabs);

} // namespace wordlark
