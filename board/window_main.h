#pragma once
// The main window, the picture board: eleven tabs of fourteen picture cells,
// the text area with its Speak, Stop, Clear and Edit Tabs buttons, and the
// mode label. The board lives in the window while the program runs and in the
// picture store between runs.

#include "board/canvas_class.h"
#include "layout/elastic_window.h"
#include "platform/ui/buttons.h"
#include "platform/ui/controls.h"
#include "platform/ui/panels.h"
#include "platform/ui/text_controls.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wl {
class Database;
}

namespace wordlark {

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
    // Tab names, then cells; tells the user once when the store could not be
    // read whole.
    void Loadprefs();
    // Writes the cells that differ from what the store holds, in one
    // transaction in which each cell stands or falls alone; tells the user
    // which could not be written, and keeps those as changed.
    void SavePrefs();
    void LoadTabs();
    void LoadIcons();
    void LoadClassArray();
    // Reads at once the cells still waiting to be read after the first paint;
    // whatever changes or saves the board calls it first.
    void FinishLoading();
    // The name of tab n (1 to 11) as the board last read it from the store;
    // nothing when it has not been read (the store was busy, or its row is
    // missing), so that a caption the store never gave is never written back.
    std::optional<std::string> StoredTabName(int n) const;
    // Reads the whole board again, as the store now holds it: after another
    // program changed it.
    void ReadBoardAgain();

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
    };

    // Each returns the problem in plain words, or nothing when all went well.
    std::optional<std::string> loadBoard();
    std::optional<std::string> loadTabsFromStore();
    std::optional<std::string> loadIconsFromStore();
    // The cells that could not be read from the store, by why.
    struct CellReadProblems {
        int missing = 0;
        int damaged = 0;
        // Not read for another reason, such as the store busy.
        int unread = 0;
        std::string unreadReason;
        int Count() const;
        std::string InPlainWords() const;
    };
    struct ReadCell {
        enum class Outcome { Read, Missing, Damaged, Unread };
        int n = 0;
        Outcome outcome = Outcome::Read;
        wl::Ref<wl::Picture> pic;
        std::string text;
        std::string problem;
    };
    // Safe on a worker: touches nothing of the window's.
    static ReadCell readCell(wl::Database& db, int n);
    void takeCell(const ReadCell& read, CellReadProblems& problems);
    // Reads cells first..last from the open store. True when one of them
    // holds a large picture.
    bool loadCells(wl::Database& db, int first, int last, CellReadProblems& problems);
    // Reads the cells still waiting on a worker, handing them to the window
    // a tab at a time.
    void loadWaitingCellsInBackground();
    void takeLoadedCells(const std::vector<ReadCell>& cells, int next, bool storeGone);
    // Tells the user of the cells that could not be read, when there are
    // more than were told already.
    void tellCellProblems();

    struct CellSave {
        enum class Outcome { Written, WrittenWithoutPicture, NotWritten };
        int n = 0;
        Outcome outcome = Outcome::Written;
        std::string problem;
    };
    CellSave writeCell(wl::Database& db, int n);
    void createCells(int firstTab, int lastTab);

    std::array<StoredCell, kCellCount + 1> m_stored{};
    std::array<std::optional<std::string>, kTabCount + 1> m_storedTabs{};
    // The first cell not yet read when the board of a large first tab is
    // read after the first paint; past the last cell when none waits.
    int m_nextCellToLoad = kCellCount + 1;
    CellReadProblems m_cellProblems;
    // How many of them the user has been told of already.
    int m_cellProblemsTold = 0;
    // Set to stop the worker reading the waiting cells, and to drop what it
    // has read but not yet handed over.
    std::shared_ptr<std::atomic<bool>> m_loadCancelled;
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
