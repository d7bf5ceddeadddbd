#pragma once
// The main window, the picture board: eleven tabs of fourteen picture cells,
// the text area with its Speak, Stop, Clear and Edit Tabs buttons, and the
// mode label. The board lives in the window while the program runs and in the
// picture store between runs.

#include "board/board_messages.h"
#include "board/canvas_class.h"
#include "layout/elastic_window.h"
#include "platform/ui/buttons.h"
#include "platform/ui/controls.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wl {
class Database;
}

namespace wordlark {

struct BoardPart;

inline constexpr int kCellCount = 154;
inline constexpr int kTabCount = 11;
inline constexpr int kCellsPerTab = 14;

class WindowMain : public ElasticWindow {
public:
    WindowMain();
    ~WindowMain() override;

    // The exchange slot between a cell and the picture setup dialog.
    wl::Ref<wl::Picture> SetupPic;
    std::string SetupText;
    // Element n is cell n once the window has opened; element 0 stays nil.
    std::array<wl::Ref<CanvasClass>, kCellCount + 1> CClassA{};

    // ---- controls, looked up by name on every call ----
    wl::Ref<wl::PushButton> PushButtonEditTabs() const;
    wl::Ref<wl::PushButton> PushButtonClear() const;
    wl::Ref<wl::Label> StaticTextUserMode() const;
    wl::Ref<wl::Label> StaticTextUserMode1() const;
    wl::Ref<wl::PushButton> PushButtonStop() const;
    wl::Ref<wl::PushButton> PushButtonSpeak() const;
    wl::Ref<wl::TextArea> EditFieldSpeech() const;
    wl::Ref<wl::TabPanel> TabPanelMain() const;
    // The control CanvasClass<n>, n from 1 to 154.
    wl::Ref<CanvasClass> CanvasClassN(int n) const;
    wl::Ref<wl::Label> Label1() const;

    // ---- buttons ----
    void PushButtonEditTabs_Action(wl::PushButton& button);
    void PushButtonClear_Action(wl::PushButton& button);
    void PushButtonStop_Action(wl::PushButton& button);
    void PushButtonSpeak_Action(wl::PushButton& button);

    // ---- the board and the store ----
    // Reads the board: tab names and the first tab at once, the other tabs
    // on a worker; a store another program holds is read again a moment
    // later, until it is read. Tells the user what could not be read.
    void Loadprefs();
    // Writes the cells the user changed, in one transaction in which each
    // cell stands or falls alone; a change the file refused is kept and
    // written again by itself a moment later. Tells the user what could not
    // be saved, and why.
    void SavePrefs();
    void LoadTabs();
    void LoadIcons();
    void LoadClassArray();
    // Reads at once the cells still waiting to be read; whatever changes or
    // saves the board calls it first.
    void FinishLoading();
    // Reads the whole board again, as the store now holds it: after another
    // program changed it.
    void ReadBoardAgain();
    // Before the program quits: writes the changes still waiting and, where
    // they still cannot be written, asks the user whether to try again or to
    // quit without them.
    void WriteWaitingChangesBeforeQuit();
    // Before a picture from the store is drawn: once another program has
    // changed the store since the board was read, the board is read again
    // first, so that a cell never shows one version's picture with
    // another's words.
    void CheckStoreBeforeDrawing();

    // ---- building the window from its design ----
    void _CreateControls0();
    void _CreateControls1();
    void _CreateControls2();
    void _CreateControls3();
    void _CreateControls4();
    void _CreateControls5();

    // The elastic base's Open and Resized events.
    void Open() override;
    void Resized() override;
    // Closing the main window quits the program.
    void Event_Closing() override { WriteWaitingChangesBeforeQuit(); }

protected:
    void Layout() override;
    void CreateControls() override;

private:
    // What the store holds for a cell's row, as far as this window knows: a
    // cell equal to it needs no writing. A row never read holds nothing the
    // window could write back, so it counts as the empty cell.
    struct StoredCell {
        wl::Ref<wl::Picture> pic;
        std::string text;
        bool operator==(const StoredCell&) const = default;
    };
    StoredCell cellAsShown(int n) const;

    // ---- reading ----
    // One pass of reading the whole board; `tell` the user what could not
    // be read once the pass ends.
    void readBoard();
    // After a moment: the store was busy.
    void readBoardSoon();
    // From the event loop, as soon as it can: the store was changed.
    void readBoardAgainNow();
    // Takes a part read; false when the board must be read again whole
    // first (another program committed since the pass began).
    void takePart(const BoardPart& part);
    void readWaitingCellsInBackground();
    void takeWaitingCells(std::uint64_t pass, const BoardPart& part, int next);
    // The end of a pass, or of a part that could not be read.
    void passEnded();
    void tellReadProblems();
    // What reads found and the user has not been told yet, apart from cells
    // filled again since.
    BoardReadProblems takeUntoldReadProblems();
    void cancelWaitingRead();
    // What the board shows for each tab, by tab number, for messages.
    std::vector<std::string> tabNames() const;

    // ---- saving ----
    // The changed cells: those that differ from what the store holds, apart
    // from those whose place in the file proved damaged, unless changed
    // again since (`withUnsaveable` counts those too).
    std::vector<int> changedCells(bool withUnsaveable = false) const;
    struct SaveOutcome {
        std::vector<CellSaved> cells;
        bool changedElsewhere = false;
    };
    SaveOutcome writeChanges(std::chrono::milliseconds busyWait);
    CellSaved writeCell(wl::Database& db, int n);
    // Keeps what the save did, tries the waiting cells again later, and
    // tells the user what there is to tell.
    void afterSave(const SaveOutcome& outcome, bool retried);
    void saveAgainSoon();
    // Runs `step` on this window from the event loop `delay` from now,
    // unless the window has gone by then.
    void runLater(std::chrono::milliseconds delay, std::function<void(WindowMain&)> step);

    void tellDamagedPictures();
    void createCells(int firstTab, int lastTab);

    std::array<StoredCell, kCellCount + 1> m_stored{};
    // Each pass of reading has its number; a worker's part of an older pass
    // is dropped.
    std::uint64_t m_pass = 0;
    // The first cell the pass has not read yet; past the last when none waits.
    int m_nextCellToRead = kCellCount + 1;
    // What the pass could not read, told when it ends.
    BoardReadProblems m_readProblems;
    BoardReadProblems m_untoldRead;
    bool m_tellReadPending = false;
    // A save reading the board again tells what it found itself.
    bool m_holdReadTelling = false;
    // The rows told missing (0 a cell, 2 a tab) or damaged (1, 3), by kind and
    // number, until they are read again.
    std::set<std::pair<int, int>> m_readProblemsTold;
    bool m_readAgainSoon = false;
    bool m_readAgainNow = false;
    // The board was read again for others' changes, which the next save tells.
    bool m_othersChangesUntold = false;
    // Since when the store has been busy for this pass; told once after a while.
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
    bool m_busyTold = false;
    // Whether this copy has written to the file since it started.
    bool m_wroteFile = false;
    bool m_saveAgainSoon = false;
    // Cells whose place in the file proved damaged, with what they showed
    // then: not tried again until the user changes them again.
    std::map<int, StoredCell> m_unsaveable;
    // The cells whose damaged pictures the user has been told of.
    std::vector<int> m_damagedTold;
    bool m_damagedTellPending = false;
    // Whether the store was checked for others' changes this turn of the
    // event loop.
    bool m_storeCheckedThisTurn = false;
    // Set to stop the worker reading the waiting cells.
    std::shared_ptr<std::atomic<bool>> m_readCancelled;
};

// The tab (1 to 11), row and column (1-based) of cell n.
struct CellPlace {
    int tab, row, column;
};
CellPlace PlaceOfCell(int n);
// The designed left and top of cell n, in window coordinates.
int DesignedCellLeft(int n);
int DesignedCellTop(int n);
// The cells of a tab in the order the window creates them.
std::array<int, kCellsPerTab> CellCreationOrder(int tab);

namespace global {
// The live main window, built and opened when there is none.
wl::Ref<wordlark::WindowMain> WindowMain();
} // namespace global

} // namespace wordlark
