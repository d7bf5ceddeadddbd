#include "board/window_main.h"

#include "board/board_links.h"
#include "board/board_reading.h"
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

using namespace std::chrono_literals;

const char* const kSelectCellToSave = "select Pic, Text from Pictures where ID = ";

// A store another program holds is read again this long after.
constexpr auto kReadAgainAfter = 1s;
constexpr auto kReadAgainBusyWait = 200ms;
// A store held this long while the board waits to be read is told of: a
// backup reading it for a moment needs no word.
constexpr auto kTellBusyAfter = 5s;
// A save the user asked for waits this long for a store another program
// holds for a moment.
constexpr auto kSaveBusyWait = 5s;
// A change the file refused is written again by itself this long after,
// waiting for the file only briefly, so that the board never stalls on it.
constexpr auto kSaveAgainAfter = 3s;
constexpr auto kSaveAgainBusyWait = 250ms;
// A message waits for a dialog to close, looking again this often.
constexpr auto kTellWhenFreeAfter = 300ms;
// Damaged pictures found within this time of one another are told together.
constexpr auto kGatherDamagedFor = 300ms;

} // namespace

WindowMain::WindowMain() : ElasticWindow("WindowMain") {}

// A worker still reading the board for this window stops at its next row.
WindowMain::~WindowMain()
{
    if (m_readCancelled)
        *m_readCancelled = true;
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
    const auto window = std::weak_ptr<WindowMain>(std::static_pointer_cast<WindowMain>(shared_from_this()));
    // A picture whose data proves damaged draws as an empty cell; the user
    // is told which, once for each.
    wl::SetDamagedPictureHandler([window] {
        if (auto live = window.lock(); live && !live->IsClosed())
            live->tellDamagedPictures();
    });
    // A picture whose row another program changed after the board was read
    // belongs with that program's words: the board is read again.
    wl::SetStoredValueChangedHandler([window] {
        if (auto live = window.lock(); live && !live->IsClosed())
            live->readBoardAgainNow();
    });
    Visible(true);
    LoadClassArray();
    // Told over the board as it will stay, not over a half-opened window, and
    // not a second time when start-up has told why the store cannot be used.
    const bool toldAlready = TakeStoreProblemTold();
    // A new window has shown no version of the store yet.
    StoreChangesOf().ForgetBoardRead();
    readBoard();
    Maximize();
    if (toldAlready)
        m_readProblems.failure.clear();
    const bool toTell = !m_readProblems.failure.empty() || m_readProblems.Any();
    if (toTell && !m_readAgainSoon && m_nextCellToRead > kCellCount)
        ShowLaidOut();
    passEnded();
}

void WindowMain::Resized() { Refresh(true); }

void WindowMain::LoadClassArray()
{
    for (int k = 1; k <= kCellCount; ++k)
        CClassA[k] = CanvasClassN(k);
}

void WindowMain::Loadprefs()
{
    readBoard();
    passEnded();
}

// Tab names and cells are read together, as one version of the store: names
// read alone could belong to another version than the cells beside them.
void WindowMain::LoadTabs() { Loadprefs(); }

void WindowMain::LoadIcons() { Loadprefs(); }

void WindowMain::ReadBoardAgain()
{
    readBoard();
    // Its caller has told the user of the others' changes.
    m_othersChangesUntold = false;
    passEnded();
}

WindowMain::StoredCell WindowMain::cellAsShown(int n) const
{
    const auto& cell = wl::Deref(CClassA[n], "a picture cell");
    return {cell.Pic, cell.SpeakText};
}

std::vector<std::string> WindowMain::tabNames() const
{
    std::vector<std::string> names(kTabCount + 1);
    if (auto panel = TabPanelMain())
        for (int t = 1; t <= kTabCount; ++t)
            names[t] = panel->Caption(t - 1);
    return names;
}

// ---- reading ----------------------------------------------------------------------------

void WindowMain::cancelWaitingRead()
{
    ++m_pass;
    m_nextCellToRead = kCellCount + 1;
    if (m_readCancelled)
        *m_readCancelled = true;
    m_readCancelled = nullptr;
}

// The tab names and the first tab on this thread, in one read transaction
// of the kept connection, whose version later reads are compared with; the
// other tabs on a worker. The first busy read ends the pass, so that this
// thread waits on the store for one busy wait at most.
void WindowMain::readBoard()
{
    // Read again for others' changes: the next save tells of them.
    if (const auto changed = StoreChangesOf().ChangedSinceBoardRead(); changed && *changed)
        m_othersChangesUntold = true;
    cancelWaitingRead();
    m_readAgainSoon = false;
    m_readProblems = {};
    auto store = StoreChangesOf().Connection();
    if (store.busy) {
        readBoardSoon();
        return;
    }
    if (!store.db) {
        StoreChangesOf().ForgetBoardRead();
        m_readProblems.failure = store.problem;
        return;
    }
    // Read again while another program holds the store, it waits for it
    // only briefly: the board is read again a moment later anyway.
    const BoardPart part = [&] {
        std::optional<wl::WaitingWhenBusy> briefly;
        if (m_busySince)
            briefly.emplace(*store.db, kReadAgainBusyWait);
        return ReadBoardPart(*store.db, true, 1, kCellsPerTab, nullptr, [] { return StoreChangesOf().NoteBoardRead(); });
    }();
    if (part.outcome == BoardPart::Outcome::Busy) {
        readBoardSoon();
        return;
    }
    if (part.outcome != BoardPart::Outcome::Read) {
        StoreChangesOf().ForgetBoardRead();
        m_readProblems.failure = part.why;
        return;
    }
    m_busySince.reset();
    m_busyTold = false;
    takePart(part);
    Refresh(true);
    m_nextCellToRead = kCellsPerTab + 1;
    readWaitingCellsInBackground();
}

void WindowMain::readBoardSoon()
{
    if (m_readAgainSoon)
        return;
    m_readAgainSoon = true;
    cancelWaitingRead();
    const auto now = std::chrono::steady_clock::now();
    if (!m_busySince)
        m_busySince = now;
    if (!m_busyTold && now - *m_busySince >= kTellBusyAfter) {
        m_busyTold = true;
        wl::MsgBox(BoardWaitsForTheStore());
    }
    runLater(kReadAgainAfter, [](WindowMain& window) {
        if (!window.m_readAgainSoon)
            return;
        window.readBoard();
        window.passEnded();
    });
}

// What is read takes the place of what the board showed, apart from a change
// of the user's still waiting to be written, which stays over it: the
// picture or the words the user changed, each on its own.
void WindowMain::takePart(const BoardPart& part)
{
    if (!part.tabsProblem.empty())
        m_readProblems.tabsUnreadable = part.tabsProblem;
    if (!part.tabs.empty()) {
        auto& panel = wl::Deref(TabPanelMain(), "TabPanelMain");
        for (const TabRead& tab : part.tabs) {
            if (tab.outcome == RowRead::Read) {
                panel.Caption(tab.n - 1, tab.name);
                m_readProblemsTold.erase({2, tab.n});
                m_readProblemsTold.erase({3, tab.n});
                continue;
            }
            (tab.outcome == RowRead::Missing ? m_readProblems.missingTabs : m_readProblems.damagedTabs).push_back(tab.n);
        }
    }
    for (const CellRead& read : part.cells) {
        const StoredCell stored = read.outcome == RowRead::Read ? StoredCell{read.pic, read.text} : StoredCell{};
        if (read.outcome != RowRead::Read) {
            (read.outcome == RowRead::Missing ? m_readProblems.missingCells : m_readProblems.damagedCells)
                .push_back(read.n);
        } else {
            m_readProblemsTold.erase({0, read.n});
            m_readProblemsTold.erase({1, read.n});
        }
        auto& cell = wl::Deref(CClassA[read.n], "a picture cell");
        const StoredCell before = cellAsShown(read.n);
        if (cell.Pic == m_stored[read.n].pic)
            cell.Pic = stored.pic;
        if (cell.SpeakText == m_stored[read.n].text)
            cell.SpeakText = stored.text;
        if (cellAsShown(read.n) != before)
            cell.Refresh(true);
        m_stored[read.n] = stored;
    }
}

void WindowMain::readWaitingCellsInBackground()
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_readCancelled = cancelled;
    wl::Ref<wl::FolderItem> file;
    try {
        file = PictureStoreFile();
    } catch (const wl::RuntimeException&) {
    }
    const auto window = std::weak_ptr<WindowMain>(std::static_pointer_cast<WindowMain>(shared_from_this()));
    // A tab at a time, each in a read transaction of its own, so that another
    // program waits for one tab's rows at most; the window compares the
    // store's version as each tab comes.
    wl::RunInBackground([cancelled, window, file, first = m_nextCellToRead, pass = m_pass] {
        auto hand = [&](BoardPart part, int next) {
            wl::RunOnInterfaceThread([cancelled, window, part = std::move(part), next, pass] {
                auto live = window.lock();
                if (!*cancelled && live && !live->IsClosed())
                    live->takeWaitingCells(pass, part, next);
            });
        };
        auto db = std::make_shared<wl::SQLiteDatabase>();
        db->DatabaseFile(file);
        if (!file || !db->Connect()) {
            BoardPart failed;
            failed.outcome = db->ErrorIsBusy() ? BoardPart::Outcome::Busy : BoardPart::Outcome::Failed;
            failed.why = file ? db->ErrorInPlainWords() : "your settings folder cannot be found";
            hand(std::move(failed), first);
            return;
        }
        for (int from = first; from <= kCellCount && !*cancelled && !wl::BackgroundWorkStopping(); from += kCellsPerTab) {
            const int to = std::min(kCellCount, from + kCellsPerTab - 1);
            BoardPart part = ReadBoardPart(*db, false, from, to, cancelled.get());
            const bool read = part.outcome == BoardPart::Outcome::Read;
            hand(std::move(part), read ? to + 1 : from);
            if (!read)
                break;
        }
        db->Close();
    });
}

void WindowMain::takeWaitingCells(std::uint64_t pass, const BoardPart& part, int next)
{
    if (pass != m_pass)
        return;
    switch (part.outcome) {
    case BoardPart::Outcome::Cancelled:
        return;
    case BoardPart::Outcome::Busy:
        readBoardSoon();
        return;
    case BoardPart::Outcome::Failed:
        m_readProblems.failure = part.why;
        m_nextCellToRead = kCellCount + 1;
        passEnded();
        return;
    case BoardPart::Outcome::Read:
        break;
    }
    // Read in a transaction of its own: it belongs to the board's version
    // only when nobody committed since the board's read began.
    const auto changed = StoreChangesOf().ChangedSinceBoardRead();
    if (!changed) {
        readBoardSoon();
        return;
    }
    if (*changed) {
        readBoard();
        passEnded();
        return;
    }
    takePart(part);
    m_nextCellToRead = next;
    if (m_nextCellToRead > kCellCount)
        passEnded();
}

void WindowMain::passEnded()
{
    if (m_readAgainSoon || m_nextCellToRead <= kCellCount)
        return;
    BoardReadProblems problems = std::exchange(m_readProblems, {});
    // A row found missing or damaged is told once, not at every read again.
    auto untold = [this](std::vector<int>& items, int kind, std::vector<int>& into) {
        for (int item : items)
            if (m_readProblemsTold.insert({kind, item}).second)
                into.push_back(item);
    };
    BoardReadProblems& waiting = m_untoldRead;
    untold(problems.missingCells, 0, waiting.missingCells);
    untold(problems.damagedCells, 1, waiting.damagedCells);
    untold(problems.missingTabs, 2, waiting.missingTabs);
    untold(problems.damagedTabs, 3, waiting.damagedTabs);
    if (!problems.failure.empty())
        waiting.failure = problems.failure;
    if (!problems.tabsUnreadable.empty())
        waiting.tabsUnreadable = problems.tabsUnreadable;
    tellReadProblems();
}

// Told once no dialog or message is up, so that nothing comes over what the
// user is doing; a save that comes first tells them with what it did.
void WindowMain::tellReadProblems()
{
    if (m_holdReadTelling)
        return;
    if (wl::ModalWindowShowing()) {
        if (!std::exchange(m_tellReadPending, true))
            runLater(kTellWhenFreeAfter, [](WindowMain& window) {
                window.m_tellReadPending = false;
                window.tellReadProblems();
            });
        return;
    }
    const BoardReadProblems problems = takeUntoldReadProblems();
    if (!problems.failure.empty())
        wl::MsgBox(BoardCouldNotBeRead(problems.failure));
    else if (problems.Any())
        wl::MsgBox(PartsCouldNotBeRead(problems, tabNames(), !m_wroteFile));
}

BoardReadProblems WindowMain::takeUntoldReadProblems()
{
    BoardReadProblems problems = std::exchange(m_untoldRead, {});
    // A cell filled again since it was found empty, by the user or a later
    // read, is no longer empty as the message would say.
    auto filledAgain = [this](int n) { return cellAsShown(n) != StoredCell{}; };
    std::erase_if(problems.missingCells, filledAgain);
    std::erase_if(problems.damagedCells, filledAgain);
    return problems;
}

void WindowMain::FinishLoading()
{
    if (m_nextCellToRead > kCellCount)
        return;
    const int first = m_nextCellToRead;
    cancelWaitingRead();
    auto store = StoreChangesOf().Connection();
    if (store.busy) {
        readBoardSoon();
        return;
    }
    if (!store.db) {
        m_readProblems.failure = store.problem;
        passEnded();
        return;
    }
    // In one transaction: whether the board's version is still the store's
    // decides what must be read.
    BoardPart part;
    bool whole = false;
    {
        wl::ReadTransaction reading(*store.db);
        const auto changed = reading.Began() ? StoreChangesOf().ChangedSinceBoardRead() : std::nullopt;
        whole = !changed || *changed;
        m_othersChangesUntold = m_othersChangesUntold || (changed && *changed);
        part = ReadBoardPart(*store.db, whole, whole ? 1 : first, kCellCount, nullptr,
                             [] { return StoreChangesOf().NoteBoardRead(); });
    }
    if (part.outcome == BoardPart::Outcome::Busy) {
        readBoardSoon();
        return;
    }
    if (part.outcome != BoardPart::Outcome::Read) {
        m_readProblems.failure = part.why;
    } else {
        takePart(part);
        if (whole)
            Refresh(true);
    }
    passEnded();
}

void WindowMain::CheckStoreBeforeDrawing()
{
    if (m_storeCheckedThisTurn || m_readAgainSoon)
        return;
    m_storeCheckedThisTurn = true;
    runLater(0ms, [](WindowMain& window) { window.m_storeCheckedThisTurn = false; });
    const auto changed = StoreChangesOf().ChangedSinceBoardRead();
    if (changed && *changed)
        readBoardAgainNow();
    // Another program holds the store: asked again a moment later, as a cell
    // that draws nothing meanwhile asks for no paint.
    if (!changed)
        runLater(kReadAgainAfter, [](WindowMain& window) { window.CheckStoreBeforeDrawing(); });
}

void WindowMain::readBoardAgainNow()
{
    if (std::exchange(m_readAgainNow, true))
        return;
    runLater(0ms, [](WindowMain& window) {
        window.m_readAgainNow = false;
        window.readBoard();
        window.passEnded();
    });
}

void WindowMain::tellDamagedPictures()
{
    if (std::exchange(m_damagedTellPending, true))
        return;
    // The others found in the same paint come with it.
    runLater(kGatherDamagedFor, [](WindowMain& window) {
        window.m_damagedTellPending = false;
        std::vector<int> cells;
        for (int n = 1; n <= kCellCount; ++n) {
            const auto& pic = window.CClassA[n] ? window.CClassA[n]->Pic : nullptr;
            auto& told = window.m_damagedTold;
            if (pic && pic->ProvedDamaged() && std::find(told.begin(), told.end(), n) == told.end()) {
                told.push_back(n);
                cells.push_back(n);
            }
        }
        if (!cells.empty())
            wl::MsgBox(PicturesDamaged(cells, window.tabNames()));
    });
}

// ---- saving ----------------------------------------------------------------------------

std::vector<int> WindowMain::changedCells(bool withUnsaveable) const
{
    std::vector<int> changed;
    for (int n = 1; n <= kCellCount; ++n) {
        const StoredCell shown = cellAsShown(n);
        if (shown == m_stored[n])
            continue;
        const auto unsaveable = m_unsaveable.find(n);
        if (!withUnsaveable && unsaveable != m_unsaveable.end() && unsaveable->second == shown)
            continue;
        changed.push_back(n);
    }
    return changed;
}

void WindowMain::SavePrefs()
{
    FinishLoading();
    afterSave(writeChanges(kSaveBusyWait), false);
}

WindowMain::SaveOutcome WindowMain::writeChanges(std::chrono::milliseconds busyWait)
{
    SaveOutcome outcome;
    const std::vector<int> changed = changedCells();
    // What the store holds already needs no writing; this also keeps a board
    // that could not be read from being written over with empty cells.
    if (changed.empty())
        return outcome;
    auto allWaiting = [&](const std::string& why) {
        outcome.cells.clear();
        for (int n : changed)
            outcome.cells.push_back({n, CellSaved::Outcome::Waiting, why});
        return outcome;
    };

    // New pictures are encoded before the store is taken for writing: a
    // photo's encoding can take seconds, which no other program should wait.
    for (int n : changed)
        if (const auto& pic = CClassA[n]->Pic; pic && pic != m_stored[n].pic)
            pic->Encode("public.png", -1);

    auto store = StoreChangesOf().WriteConnection();
    if (!store.db)
        return allWaiting(store.problem);
    auto& db = *store.db;
    const wl::WaitingWhenBusy waiting(db, busyWait);

    std::vector<int> toWrite = changed;
    std::vector<CellSaved> unsaveable;
    for (;;) {
        // Taken before anything is read, so that what is read is what is
        // written over, and anyone else's commit since the board was read
        // shows here.
        wl::Transaction transaction(db);
        if (db.Error())
            return allWaiting(db.ErrorInPlainWords());
        outcome.changedElsewhere = StoreChangesOf().ChangedElsewhere();
        std::vector<CellSaved> written;
        std::optional<CellSaved> lostWith;
        for (int n : toWrite) {
            // One cell that cannot be written holds back none of the others.
            wl::Savepoint cellWrites(db);
            CellSaved saved = writeCell(db, n);
            if (!cellWrites.Release()) {
                const auto outcomeOfCell =
                    cellWrites.Damaged() ? CellSaved::Outcome::CannotBeSaved : CellSaved::Outcome::Waiting;
                saved = {n, outcomeOfCell, cellWrites.Problem()};
                // A disk that failed or is full fails the save as a whole.
                if (cellWrites.TransactionLost() && !cellWrites.Damaged())
                    return allWaiting(cellWrites.Problem());
                if (cellWrites.TransactionLost()) {
                    lostWith = std::move(saved);
                    break;
                }
            }
            written.push_back(std::move(saved));
        }
        // A damaged row can make the engine undo the whole transaction: the
        // other cells are written again without it.
        if (lostWith) {
            toWrite.erase(std::find(toWrite.begin(), toWrite.end(), lostWith->n));
            unsaveable.push_back(std::move(*lostWith));
            continue;
        }
        if (!transaction.Commit())
            return allWaiting(transaction.Problem());
        outcome.cells = std::move(written);
        outcome.cells.insert(outcome.cells.end(), unsaveable.begin(), unsaveable.end());
        return outcome;
    }
}

// The cell's row written as the cell stands: updated where it is, written
// again where it is missing.
CellSaved WindowMain::writeCell(wl::Database& db, int n)
{
    const auto& cell = *CClassA[n];
    const bool newPicture = cell.Pic != m_stored[n].pic;
    auto rows = db.SQLSelect(kSelectCellToSave + std::to_string(n), false);
    if (!rows) {
        const auto outcome = db.ErrorIsDamage() ? CellSaved::Outcome::CannotBeSaved : CellSaved::Outcome::Waiting;
        return {n, outcome, db.ErrorInPlainWords()};
    }
    if (rows->EndOfFile()) {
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
        return {n, withPicture ? CellSaved::Outcome::Saved : CellSaved::Outcome::SavedWithoutPicture, {}};
    }
    rows->Edit();
    if (newPicture) {
        try {
            wl::Deref(rows->Field("Pic"), "the field Pic").PictureValue(cell.Pic, "public.png", -1);
        } catch (const wl::UnsupportedFormatException&) {
            return {n, CellSaved::Outcome::CannotBeSaved, "its new picture could not be read again to be saved"};
        }
    }
    if (cell.SpeakText != m_stored[n].text)
        wl::Deref(rows->Field("Text"), "the field Text").StringValue(cell.SpeakText);
    rows->Update();
    rows->Close();
    return {n, CellSaved::Outcome::Saved, {}};
}

void WindowMain::afterSave(const SaveOutcome& saveOutcome, bool retried)
{
    SaveOutcome outcome = saveOutcome;
    // Others' changes the board took in just before the save are told with
    // it, as those the save found.
    if (!outcome.cells.empty() && std::exchange(m_othersChangesUntold, false))
        outcome.changedElsewhere = true;
    bool waiting = false;
    for (const CellSaved& saved : outcome.cells) {
        auto& cell = *CClassA[saved.n];
        switch (saved.outcome) {
        case CellSaved::Outcome::Saved:
            m_stored[saved.n] = cellAsShown(saved.n);
            m_unsaveable.erase(saved.n);
            m_wroteFile = true;
            break;
        case CellSaved::Outcome::SavedWithoutPicture:
            // The cell shows what its row now holds: its words alone.
            cell.Pic = nullptr;
            cell.Refresh(true);
            m_stored[saved.n] = cellAsShown(saved.n);
            m_wroteFile = true;
            break;
        case CellSaved::Outcome::Waiting:
            waiting = true;
            break;
        case CellSaved::Outcome::CannotBeSaved:
            m_unsaveable[saved.n] = cellAsShown(saved.n);
            break;
        }
    }
    if (waiting)
        saveAgainSoon();
    // Only this copy's changed cells were written, so nothing of another's
    // was undone except where both changed a cell; reading the board again
    // shows the other changes instead of keeping old cells.
    if (outcome.changedElsewhere) {
        m_holdReadTelling = true;
        readBoard();
        FinishLoading();
        m_holdReadTelling = false;
        m_othersChangesUntold = false;
    }
    const BoardReadProblems readAfter = takeUntoldReadProblems();
    const std::string text = AfterSave(outcome.cells, outcome.changedElsewhere, retried, readAfter, tabNames());
    if (!text.empty())
        wl::MsgBox(text);
}

void WindowMain::saveAgainSoon()
{
    if (std::exchange(m_saveAgainSoon, true))
        return;
    runLater(kSaveAgainAfter, [](WindowMain& window) {
        window.m_saveAgainSoon = false;
        window.afterSave(window.writeChanges(kSaveAgainBusyWait), true);
    });
}

void WindowMain::runLater(std::chrono::milliseconds delay, std::function<void(WindowMain&)> step)
{
    const auto window = std::weak_ptr<WindowMain>(std::static_pointer_cast<WindowMain>(shared_from_this()));
    wl::RunOnInterfaceThreadAfter(delay, [window, step = std::move(step)] {
        if (auto live = window.lock(); live && !live->IsClosed())
            step(*live);
    });
}

void WindowMain::WriteWaitingChangesBeforeQuit()
{
    for (;;) {
        if (changedCells(true).empty())
            return;
        const SaveOutcome outcome = writeChanges(kSaveBusyWait);
        for (const CellSaved& saved : outcome.cells)
            if (saved.outcome == CellSaved::Outcome::Saved || saved.outcome == CellSaved::Outcome::SavedWithoutPicture)
                m_stored[saved.n] = cellAsShown(saved.n);
        std::vector<CellSaved> notSaved;
        for (int n : changedCells(true)) {
            const auto found = std::find_if(outcome.cells.begin(), outcome.cells.end(),
                                            [n](const CellSaved& saved) { return saved.n == n; });
            if (found != outcome.cells.end())
                notSaved.push_back(*found);
            else
                notSaved.push_back({n, CellSaved::Outcome::CannotBeSaved, {}});
        }
        if (notSaved.empty())
            return;
        if (wl::Ask(QuitWouldLose(notSaved, tabNames()), kQuitChoices) != 0)
            return;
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
