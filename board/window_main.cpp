#include "board/window_main.h"

#include "board/board_links.h"
#include "board/store_changes.h"
#include "board/store_file.h"
#include "platform/core/background_work.h"
#include "platform/store/database.h"
#include "platform/ui/msgbox.h"
#include "platform/speech/speech.h"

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

// The record set of a select that found its row, or nil.
wl::Ref<wl::RecordSet> SelectRow(wl::Database& db, const char* statement, int n)
{
    auto rows = db.SQLSelect(statement + std::to_string(n), false);
    if (!rows || rows->EndOfFile())
        return nullptr;
    return rows;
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
        auto rows = SelectRow(*store.db, kSelectTab, n);
        auto text = rows ? rows->Field("Text") : nullptr;
        if (!text) {
            ++missing;
            continue;
        }
        panel.Caption(n - 1, text->StringValue());
        rows->Close();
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

std::string MissingCells(int missing)
{
    return std::to_string(missing) + " of the " + std::to_string(kCellCount) +
           " pictures are missing from it, so those cells are empty";
}

} // namespace

bool WindowMain::loadCells(wl::Database& db, int first, int last, int& missing)
{
    bool large = false;
    for (int n = first; n <= last; ++n) {
        auto rows = SelectRow(db, kSelectCellToLoad, n);
        auto pic = rows ? rows->Field("Pic") : nullptr;
        auto text = rows ? rows->Field("Text") : nullptr;
        if (!pic || !text) {
            ++missing;
            continue;
        }
        auto& cell = wl::Deref(CClassA[n], "a picture cell");
        cell.Pic = pic->PictureValue();
        cell.SpeakText = text->StringValue();
        m_stored[n] = {cell.Pic, cell.SpeakText};
        large = large || (cell.Pic && static_cast<long long>(cell.Pic->Width()) * cell.Pic->Height() >= kLargePicturePixels);
        rows->Close();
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
    int missing = 0;
    const bool largeFirstTab = loadCells(*store.db, 1, kCellsPerTab, missing);
    // A board of photos shows its first tab at once and reads the other tabs
    // on a worker: each row of a photo is slow to read, as its words lie
    // beyond the photo in the file, and the window must answer meanwhile.
    if (largeFirstTab) {
        store.db->Close();
        m_nextCellToLoad = kCellsPerTab + 1;
        m_missingCells = missing;
        m_missingTold = missing;
        loadWaitingCellsInBackground();
        return missing ? std::optional<std::string>(MissingCells(missing)) : std::nullopt;
    }
    loadCells(*store.db, kCellsPerTab + 1, kCellCount, missing);
    store.db->Close();
    if (missing)
        return MissingCells(missing);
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
        auto hand = [&](std::vector<LoadedCell> cells, int next, bool storeGone) {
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
            std::vector<LoadedCell> cells;
            const int to = std::min(kCellCount, from + kCellsPerTab - 1);
            for (int n = from; n <= to && !*cancelled; ++n) {
                LoadedCell cell{n, false, nullptr, {}};
                auto rows = SelectRow(*db, kSelectCellToLoad, n);
                auto pic = rows ? rows->Field("Pic") : nullptr;
                auto text = rows ? rows->Field("Text") : nullptr;
                if (pic && text) {
                    cell.found = true;
                    cell.pic = pic->PictureValue();
                    cell.text = text->StringValue();
                    rows->Close();
                }
                cells.push_back(std::move(cell));
            }
            hand(std::move(cells), to + 1, false);
        }
        db->Close();
    });
}

void WindowMain::takeLoadedCells(const std::vector<LoadedCell>& cells, int next, bool storeGone)
{
    if (storeGone) {
        // The store went away meanwhile: the cells not read stay empty.
        m_missingCells += kCellCount + 1 - m_nextCellToLoad;
    }
    for (const auto& loaded : cells) {
        if (!loaded.found) {
            ++m_missingCells;
            continue;
        }
        auto& cell = wl::Deref(CClassA[loaded.n], "a picture cell");
        cell.Pic = loaded.pic;
        cell.SpeakText = loaded.text;
        m_stored[loaded.n] = {cell.Pic, cell.SpeakText};
        cell.Refresh(true);
    }
    m_nextCellToLoad = next;
    if (m_nextCellToLoad > kCellCount && m_missingCells > m_missingTold)
        wl::MsgBox(CouldNotRead(storeGone ? "the file could no longer be read" : MissingCells(m_missingCells)));
}

void WindowMain::FinishLoading()
{
    if (m_nextCellToLoad > kCellCount)
        return;
    *m_loadCancelled = true;
    auto store = OpenStore();
    if (store.db) {
        loadCells(*store.db, m_nextCellToLoad, kCellCount, m_missingCells);
        store.db->Close();
    } else {
        m_missingCells += kCellCount + 1 - m_nextCellToLoad;
    }
    m_nextCellToLoad = kCellCount + 1;
    if (m_missingCells > m_missingTold)
        wl::MsgBox(CouldNotRead(store.db ? MissingCells(m_missingCells) : store.problem));
}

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

    auto store = OpenStore();
    if (!store.db) {
        wl::MsgBox(CouldNotSave(store.problem));
        return;
    }
    auto& db = *store.db;
    const auto write = StoreChangesOf().BeginWrite();
    wl::Transaction transaction(db);
    for (int n : changed) {
        const auto& cell = *CClassA[n];
        auto rows = SelectRow(db, kSelectCellToSave, n);
        if (!rows) {
            // A row missing from the file: the cell's edit goes in as a new row.
            auto record = std::make_shared<wl::DatabaseRecord>();
            record->IntegerColumn("ID", n);
            record->PictureColumn("Pic", cell.Pic, "public.png", -1);
            record->Column("Text", cell.SpeakText);
            db.InsertRecord("Pictures", record);
        } else {
            rows->Edit();
            if (cell.Pic != m_stored[n].pic)
                wl::Deref(rows->Field("Pic"), "the field Pic").PictureValue(cell.Pic, "public.png", -1);
            if (cell.SpeakText != m_stored[n].text)
                wl::Deref(rows->Field("Text"), "the field Text").StringValue(cell.SpeakText);
            rows->Update();
            rows->Close();
        }
        if (db.Error())
            break;
    }
    // The whole save or none of it: a failed write rolls everything back.
    const bool saved = transaction.Commit();
    db.Close();
    if (!saved) {
        wl::MsgBox(CouldNotSave(transaction.Problem()));
        return;
    }
    for (int n : changed)
        m_stored[n] = {CClassA[n]->Pic, CClassA[n]->SpeakText};
    StoreChangesOf().EndWrite(write);
    // Only this copy's changed cells were written, so nothing of the other
    // copy's was undone except where both changed a cell; reading the board
    // again shows the other copy's changes instead of keeping old cells.
    if (write.changedElsewhere) {
        auto problem = loadBoard();
        wl::MsgBox(AnotherCopyChangedTheBoard());
        if (problem)
            wl::MsgBox(CouldNotRead(*problem));
    }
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
