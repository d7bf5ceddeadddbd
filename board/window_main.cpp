#include "board/window_main.h"

#include "board/board_links.h"
#include "board/store_changes.h"
#include "board/store_file.h"
#include "platform/core/background_work.h"
#include "platform/pictures/picture.h"
#include "platform/store/database.h"
#include "platform/ui/msgbox.h"
#include "platform/speech/speech.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace wordlark {

namespace {

const char* const kSelectTab = "select Text from Tabs where ID = ";
const char* const kSelectCellToLoad = "select ID, Pic, Text from Pictures where ID = ";
const char* const kSelectCellToSave = "select Pic, Text from Pictures where ID = ";

std::string CouldNotRead(const std::string& reason)
{
    return "Your board could not be read from " + PictureStorePathForMessages() + ": " + reason +
           ".\n\nWordlark shows what it could read. Your file has not been changed.";
}

std::string CouldNotSave(const std::string& reason)
{
    return "Your change could not be saved to " + PictureStorePathForMessages() + ": " + reason +
           ".\n\nThe board keeps your change while Wordlark runs, and Wordlark tries again at your next change. "
           "Your file still holds the board as it was before.";
}

// What a select of one row found: the row, no row, or a failure, which is
// no missing row.
struct SelectedRow {
    wl::Ref<wl::RecordSet> rows;
    bool missing = false;
    bool damaged = false;
    std::string problem;
};

SelectedRow SelectRow(wl::Database& db, const char* statement, int n)
{
    SelectedRow found;
    found.rows = db.SQLSelect(statement + std::to_string(n), false);
    if (!found.rows) {
        found.problem = db.ErrorInPlainWords();
        found.damaged = db.ErrorIsDamage();
        if (found.problem.empty())
            found.problem = "it could not be read";
    } else if (found.rows->EndOfFile()) {
        found.missing = true;
        found.rows = nullptr;
    }
    return found;
}

// Where a cell is, as the user finds it.
std::string CellForMessages(const WindowMain& window, int n)
{
    const CellPlace place = PlaceOfCell(n);
    std::string tab;
    if (auto panel = window.TabPanelMain())
        tab = panel->Caption(place.tab - 1);
    return "the cell in row " + std::to_string(place.row) + ", column " + std::to_string(place.column) +
           " of the tab \u201c" + tab + "\u201d";
}

} // namespace

WindowMain::WindowMain() : ElasticWindow("WindowMain") {}

// A worker still reading the board for this window stops at its next row.
WindowMain::~WindowMain()
{
    if (m_loadCancelled)
        *m_loadCancelled = true;
}

// ---- controls -----------------------------------------------------------------------

wl::Ref<wl::PushButton> WindowMain::PushButtonEditTabs() const { return ControlAs<wl::PushButton>("PushButtonEditTabs"); }
wl::Ref<wl::PushButton> WindowMain::PushButtonClear() const { return ControlAs<wl::PushButton>("PushButtonClear"); }
wl::Ref<wl::Label> WindowMain::StaticTextUserMode() const { return ControlAs<wl::Label>("StaticTextUserMode"); }
wl::Ref<wl::Label> WindowMain::StaticTextUserMode1() const { return ControlAs<wl::Label>("StaticTextUserMode1"); }
wl::Ref<wl::PushButton> WindowMain::PushButtonStop() const { return ControlAs<wl::PushButton>("PushButtonStop"); }
wl::Ref<wl::PushButton> WindowMain::PushButtonSpeak() const { return ControlAs<wl::PushButton>("PushButtonSpeak"); }
wl::Ref<wl::TextArea> WindowMain::EditFieldSpeech() const { return ControlAs<wl::TextArea>("EditFieldSpeech"); }
wl::Ref<wl::TabPanel> WindowMain::TabPanelMain() const { return ControlAs<wl::TabPanel>("TabPanelMain"); }
wl::Ref<wl::Label> WindowMain::Label1() const { return ControlAs<wl::Label>("Label1"); }

wl::Ref<CanvasClass> WindowMain::CanvasClassN(int n) const
{
    return ControlAs<CanvasClass>("CanvasClass" + std::to_string(n));
}

// ---- opening and resizing -------------------------------------------------------------

void WindowMain::Open()
{
    // A picture whose data proves damaged draws as an empty cell; the user
    // is told once, however many there are.
    wl::SetDamagedPictureHandler([told = std::make_shared<bool>(false)] {
        if (!std::exchange(*told, true))
            wl::MsgBox("A picture on your board is damaged and cannot be shown; its cell stays empty. Choose its "
                       "picture again in edit mode to replace it.");
    });
    Visible(true);
    LoadClassArray();
    auto problem = loadBoard();
    Maximize();
    // Told over the board as it will stay, not over a half-opened window, and
    // not a second time when start-up has told why the store cannot be used.
    if (TakeStoreProblemTold())
        return;
    if (problem) {
        ShowLaidOut();
        wl::MsgBox(CouldNotRead(*problem));
    }
}

void WindowMain::Resized() { Refresh(true); }

void WindowMain::LoadClassArray()
{
    for (int k = 1; k <= kCellCount; ++k)
        CClassA[k] = CanvasClassN(k);
}

void WindowMain::Loadprefs()
{
    if (auto problem = loadBoard())
        wl::MsgBox(CouldNotRead(*problem));
}

std::optional<std::string> WindowMain::loadBoard()
{
    auto tabsProblem = loadTabsFromStore();
    auto cellsProblem = loadIconsFromStore();
    // One failure, one message: a store that cannot be opened fails both.
    if (tabsProblem && cellsProblem && *tabsProblem != *cellsProblem)
        return *tabsProblem + "; " + *cellsProblem;
    return tabsProblem ? tabsProblem : cellsProblem;
}

void WindowMain::LoadTabs()
{
    if (auto problem = loadTabsFromStore())
        wl::MsgBox(CouldNotRead(*problem));
}

void WindowMain::LoadIcons()
{
    if (auto problem = loadIconsFromStore())
        wl::MsgBox(CouldNotRead(*problem));
}

std::optional<std::string> WindowMain::loadTabsFromStore()
{
    auto store = OpenStore();
    if (!store.db)
        return store.problem;
    auto& panel = wl::Deref(TabPanelMain(), "TabPanelMain");
    int missing = 0;
    for (int n = 1; n <= kTabCount; ++n) {
        auto row = SelectRow(*store.db, kSelectTab, n);
        auto text = row.rows ? row.rows->Field("Text") : nullptr;
        if (!text) {
            ++missing;
            continue;
        }
        panel.Caption(n - 1, text->StringValue());
        m_storedTabs[n] = text->StringValue();
        row.rows->Close();
    }
    store.db->Close();
    Refresh(true);
    if (missing)
        return std::to_string(missing) + " of the " + std::to_string(kTabCount) +
               " tab names are missing from it, so those tabs keep the names they showed";
    return std::nullopt;
}

namespace {

// A picture this large makes its row slow to read: its words lie beyond it
// in the file.
constexpr long long kLargePicturePixels = 1000 * 1000;

} // namespace

int WindowMain::CellReadProblems::Count() const { return missing + damaged + unread; }

std::string WindowMain::CellReadProblems::InPlainWords() const
{
    const std::string of = " of the " + std::to_string(kCellCount) + " pictures ";
    std::string words;
    auto add = [&](int count, const std::string& what) {
        if (count)
            words += (words.empty() ? "" : "; ") + std::to_string(count) + of + what;
    };
    add(damaged, "are damaged in it, so those cells are empty");
    add(missing, "are missing from it, so those cells are empty");
    add(unread, "could not be read (" + unreadReason + "), so those cells show nothing until Wordlark is started again");
    return words;
}

// A cell whose row is missing or damaged is empty, as the message says; one
// that could not be read for the moment keeps what it showed.
WindowMain::ReadCell WindowMain::readCell(wl::Database& db, int n)
{
    ReadCell cell{n, ReadCell::Outcome::Read, nullptr, {}, {}};
    auto row = SelectRow(db, kSelectCellToLoad, n);
    auto pic = row.rows ? row.rows->Field("Pic") : nullptr;
    auto text = row.rows ? row.rows->Field("Text") : nullptr;
    if (pic && text) {
        cell.pic = pic->PictureValue();
        cell.text = text->StringValue();
        row.rows->Close();
    } else if (row.missing || row.rows) {
        // A row without its columns is no cell's row either.
        cell.outcome = ReadCell::Outcome::Missing;
    } else {
        cell.outcome = row.damaged ? ReadCell::Outcome::Damaged : ReadCell::Outcome::Unread;
        cell.problem = row.problem;
    }
    return cell;
}

void WindowMain::takeCell(const ReadCell& read, CellReadProblems& problems)
{
    auto& cell = wl::Deref(CClassA[read.n], "a picture cell");
    switch (read.outcome) {
    case ReadCell::Outcome::Read:
        cell.Pic = read.pic;
        cell.SpeakText = read.text;
        break;
    case ReadCell::Outcome::Missing:
    case ReadCell::Outcome::Damaged:
        ++(read.outcome == ReadCell::Outcome::Missing ? problems.missing : problems.damaged);
        cell.Pic = nullptr;
        cell.SpeakText.clear();
        break;
    case ReadCell::Outcome::Unread:
        ++problems.unread;
        problems.unreadReason = read.problem;
        return;
    }
    m_stored[read.n] = {cell.Pic, cell.SpeakText};
}

bool WindowMain::loadCells(wl::Database& db, int first, int last, CellReadProblems& problems)
{
    bool large = false;
    for (int n = first; n <= last; ++n) {
        const ReadCell read = readCell(db, n);
        takeCell(read, problems);
        large = large || (read.pic && static_cast<long long>(read.pic->Width()) * read.pic->Height() >= kLargePicturePixels);
    }
    return large;
}

std::optional<std::string> WindowMain::loadIconsFromStore()
{
    // A new read replaces whatever was still waiting.
    m_nextCellToLoad = kCellCount + 1;
    if (m_loadCancelled)
        *m_loadCancelled = true;
    auto store = OpenStore();
    if (!store.db)
        return store.problem;
    StoreChangesOf().NoteBoardRead();
    CellReadProblems problems;
    const bool largeFirstTab = loadCells(*store.db, 1, kCellsPerTab, problems);
    // A board of photos shows its first tab at once and reads the other tabs
    // on a worker: each row of a photo is slow to read, as its words lie
    // beyond the photo in the file, and the window must answer meanwhile.
    if (largeFirstTab) {
        store.db->Close();
        m_nextCellToLoad = kCellsPerTab + 1;
        m_cellProblems = problems;
        m_cellProblemsTold = problems.Count();
        loadWaitingCellsInBackground();
        return problems.Count() ? std::optional<std::string>(problems.InPlainWords()) : std::nullopt;
    }
    loadCells(*store.db, kCellsPerTab + 1, kCellCount, problems);
    store.db->Close();
    if (problems.Count())
        return problems.InPlainWords();
    return std::nullopt;
}

void WindowMain::loadWaitingCellsInBackground()
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_loadCancelled = cancelled;
    wl::Ref<wl::FolderItem> file;
    try {
        file = PictureStoreFile();
    } catch (const wl::RuntimeException&) {
    }
    const auto window = std::weak_ptr<WindowMain>(std::static_pointer_cast<WindowMain>(shared_from_this()));
    wl::RunInBackground([cancelled, window, file, first = m_nextCellToLoad] {
        auto hand = [&](std::vector<ReadCell> cells, int next, bool storeGone) {
            wl::RunOnInterfaceThread([cancelled, window, cells = std::move(cells), next, storeGone] {
                auto live = window.lock();
                if (!*cancelled && live && !live->IsClosed())
                    live->takeLoadedCells(cells, next, storeGone);
            });
        };
        auto db = std::make_shared<wl::SQLiteDatabase>();
        db->DatabaseFile(file);
        if (!file || !db->Connect()) {
            hand({}, kCellCount + 1, true);
            return;
        }
        for (int from = first; from <= kCellCount && !*cancelled; from += kCellsPerTab) {
            std::vector<ReadCell> cells;
            const int to = std::min(kCellCount, from + kCellsPerTab - 1);
            for (int n = from; n <= to && !*cancelled; ++n)
                cells.push_back(readCell(*db, n));
            hand(std::move(cells), to + 1, false);
        }
        db->Close();
    });
}

void WindowMain::takeLoadedCells(const std::vector<ReadCell>& cells, int next, bool storeGone)
{
    if (storeGone) {
        // The store went away meanwhile: the cells not read show nothing.
        m_cellProblems.unread += kCellCount + 1 - m_nextCellToLoad;
        m_cellProblems.unreadReason = "the file could no longer be opened";
    }
    for (const auto& read : cells) {
        takeCell(read, m_cellProblems);
        wl::Deref(CClassA[read.n], "a picture cell").Refresh(true);
    }
    m_nextCellToLoad = next;
    if (m_nextCellToLoad > kCellCount)
        tellCellProblems();
}

void WindowMain::tellCellProblems()
{
    if (m_cellProblems.Count() > m_cellProblemsTold) {
        m_cellProblemsTold = m_cellProblems.Count();
        wl::MsgBox(CouldNotRead(m_cellProblems.InPlainWords()));
    }
}

void WindowMain::FinishLoading()
{
    if (m_nextCellToLoad > kCellCount)
        return;
    *m_loadCancelled = true;
    auto store = OpenStore();
    if (store.db) {
        loadCells(*store.db, m_nextCellToLoad, kCellCount, m_cellProblems);
        store.db->Close();
    } else {
        m_cellProblems.unread += kCellCount + 1 - m_nextCellToLoad;
        m_cellProblems.unreadReason = store.problem;
    }
    m_nextCellToLoad = kCellCount + 1;
    tellCellProblems();
}

std::optional<std::string> WindowMain::StoredTabName(int n) const { return m_storedTabs.at(n); }

void WindowMain::ReadBoardAgain() { Loadprefs(); }

void WindowMain::SavePrefs()
{
    FinishLoading();
    std::vector<int> changed;
    for (int n = 1; n <= kCellCount; ++n) {
        const auto& cell = wl::Deref(CClassA[n], "a picture cell");
        if (cell.Pic != m_stored[n].pic || cell.SpeakText != m_stored[n].text)
            changed.push_back(n);
    }
    // What the store holds already needs no writing; this also keeps a board
    // that could not be read from being written over with empty cells.
    if (changed.empty())
        return;

    // New pictures are encoded before the store is taken for writing: a
    // photo's encoding can take seconds, which no other program should wait.
    for (int n : changed)
        if (const auto& pic = CClassA[n]->Pic; pic && pic != m_stored[n].pic)
            pic->Encode("public.png", -1);

    auto store = StoreChangesOf().WriteConnection();
    if (!store.db) {
        wl::MsgBox(CouldNotSave(store.problem));
        return;
    }
    auto& db = *store.db;
    std::vector<CellSave> saves;
    std::optional<bool> changedElsewhere;
    std::vector<int> toWrite = changed;
    for (;;) {
        // Taken before anything is read, so that what is read is what is
        // written over, and anyone else's commit since the board was read
        // shows here.
        wl::Transaction transaction(db);
        if (db.Error()) {
            wl::MsgBox(CouldNotSave(db.ErrorInPlainWords()));
            return;
        }
        if (!changedElsewhere)
            changedElsewhere = StoreChangesOf().ChangedElsewhere();
        std::vector<CellSave> written;
        std::optional<CellSave> lostWith;
        for (int n : toWrite) {
            // One cell that cannot be written holds back none of the others.
            wl::Savepoint cellWrites(db);
            CellSave save = writeCell(db, n);
            if (!cellWrites.Release()) {
                save = {n, CellSave::Outcome::NotWritten, cellWrites.Problem()};
                // A disk that failed or is full fails the save as a whole.
                if (cellWrites.TransactionLost() && !cellWrites.Damaged()) {
                    wl::MsgBox(CouldNotSave(cellWrites.Problem()));
                    return;
                }
                if (cellWrites.TransactionLost()) {
                    lostWith = std::move(save);
                    break;
                }
            }
            written.push_back(std::move(save));
        }
        // A damaged row can make the engine undo the whole transaction: the
        // other cells are written again without it.
        if (lostWith) {
            toWrite.erase(std::find(toWrite.begin(), toWrite.end(), lostWith->n));
            saves.push_back(std::move(*lostWith));
            continue;
        }
        if (!transaction.Commit()) {
            wl::MsgBox(CouldNotSave(transaction.Problem()));
            return;
        }
        saves.insert(saves.end(), written.begin(), written.end());
        break;
    }
    std::string notSaved;
    for (const CellSave& save : saves) {
        auto& cell = *CClassA[save.n];
        switch (save.outcome) {
        case CellSave::Outcome::Written:
            m_stored[save.n] = {cell.Pic, cell.SpeakText};
            break;
        case CellSave::Outcome::WrittenWithoutPicture:
            // The cell shows what its row now holds: its words alone.
            cell.Pic = nullptr;
            cell.Refresh(true);
            m_stored[save.n] = {nullptr, cell.SpeakText};
            notSaved += "\n\u2022 " + CellForMessages(*this, save.n) +
                        ": its picture could no longer be read from the file, so only its words were saved. "
                        "Choose its picture again.";
            break;
        case CellSave::Outcome::NotWritten:
            // Kept as changed: the next save tries it again.
            notSaved += "\n\u2022 " + CellForMessages(*this, save.n) + ": " + save.problem + ".";
            break;
        }
    }
    // Only this copy's changed cells were written, so nothing of another's
    // was undone except where both changed a cell; reading the board again
    // shows the other changes instead of keeping old cells.
    std::optional<std::string> readProblem;
    if (*changedElsewhere)
        readProblem = loadBoard();
    if (!notSaved.empty())
        wl::MsgBox("Some of your changes could not be saved to " + PictureStorePathForMessages() + ":\n" + notSaved +
                   "\n\nYour other changes have been saved." +
                   (*changedElsewhere ? "" : " The board keeps what could not be saved while Wordlark runs, and Wordlark "
                                            "tries again at your next change."));
    if (*changedElsewhere) {
        wl::MsgBox(BoardChangedElsewhere());
        if (readProblem)
            wl::MsgBox(CouldNotRead(*readProblem));
    }
}

// The cell's row written as the cell stands: updated where it is, written
// again where it is missing.
WindowMain::CellSave WindowMain::writeCell(wl::Database& db, int n)
{
    const auto& cell = *CClassA[n];
    const bool newPicture = cell.Pic != m_stored[n].pic;
    auto row = SelectRow(db, kSelectCellToSave, n);
    if (!row.rows && !row.missing)
        return {n, CellSave::Outcome::NotWritten, row.problem};
    if (row.missing) {
        auto record = std::make_shared<wl::DatabaseRecord>();
        record->IntegerColumn("ID", n);
        bool withPicture = true;
        try {
            record->PictureColumn("Pic", cell.Pic, "public.png", -1);
        } catch (const wl::UnsupportedFormatException&) {
            // A picture left in the row that is gone can no longer be read.
            withPicture = false;
        }
        record->Column("Text", cell.SpeakText);
        db.InsertRecord("Pictures", record);
        return {n, withPicture ? CellSave::Outcome::Written : CellSave::Outcome::WrittenWithoutPicture, {}};
    }
    row.rows->Edit();
    if (newPicture) {
        try {
            wl::Deref(row.rows->Field("Pic"), "the field Pic").PictureValue(cell.Pic, "public.png", -1);
        } catch (const wl::UnsupportedFormatException&) {
            return {n, CellSave::Outcome::NotWritten, "its new picture could not be read again to be saved"};
        }
    }
    if (cell.SpeakText != m_stored[n].text)
        wl::Deref(row.rows->Field("Text"), "the field Text").StringValue(cell.SpeakText);
    row.rows->Update();
    row.rows->Close();
    return {n, CellSave::Outcome::Written, {}};
}

// ---- buttons ---------------------------------------------------------------------------

void WindowMain::PushButtonEditTabs_Action(wl::PushButton&)
{
    if (Links().showTabSetup)
        Links().showTabSetup();
    LoadTabs();
}

void WindowMain::PushButtonClear_Action(wl::PushButton&) { wl::Deref(EditFieldSpeech(), "EditFieldSpeech").Text(""); }

void WindowMain::PushButtonStop_Action(wl::PushButton&) { wl::Speak(" ", true); }

void WindowMain::PushButtonSpeak_Action(wl::PushButton&)
{
    wl::Speak(wl::Deref(EditFieldSpeech(), "EditFieldSpeech").Text(), true);
}

namespace global {
wl::Ref<wordlark::WindowMain> WindowMain() { return wl::ImplicitWindow<wordlark::WindowMain>("WindowMain"); }
} // namespace global

} // namespace wordlark
