#include "app/picture_store.h"

#include "app/shipped_pictures.h"
#include "board/store_file.h"
#include "board/window_main.h"
#include "platform/store/database.h"
#include "platform/ui/msgbox.h"

#include <string>

namespace wordlark {

namespace {

// The store is made under a name of this process's own, this one followed by
// its process number, and renamed to its own only once complete, so that a
// creation cut short (a crash, a power cut, a full disk) never leaves a
// half-made store that every later start would take for the board, and two
// copies started at once never write one file.
const std::string kStoreBeingMade = "WLKDB.rsd.new";
// How long a start waits for another copy of the program to finish making the
// store; a creation takes well under a second.
constexpr int kCreationWaitMs = 10000;

std::string Quoted(const wl::FolderItem& item) { return "\"" + item.NativePath() + "\""; }

std::string Describe(const wl::FolderItem& item)
{
    switch (item.Kind()) {
    case wl::ItemKind::File:
        return "a file";
    case wl::ItemKind::Folder:
        return "a folder";
    case wl::ItemKind::DanglingLink:
        return "a symbolic link to \"" + item.LinkTarget() + "\", which does not exist";
    case wl::ItemKind::Other:
        return "a special file, or a link that cannot be followed";
    case wl::ItemKind::Missing:
        break;
    }
    return "nothing";
}

// Every failure of the creation ends in one message; the program goes on
// without a store, as it does when the store cannot be opened.
void Tell(const std::string& problem)
{
    NoteStoreProblemTold();
    wl::MsgBox(problem + wl::EndOfLine() + wl::EndOfLine() +
               "Wordlark goes on, but it cannot keep your board until this is put right.");
}

void TellNotMade(const wl::FolderItem& store, const std::string& reason)
{
    Tell("Wordlark could not make its picture store " + Quoted(store) + ": " + reason + ".");
}

bool IsLeftover(const std::string& name)
{
    return name == kStoreBeingMade || name.rfind(kStoreBeingMade + ".", 0) == 0 ||
           name.rfind(kStoreBeingMade + "-", 0) == 0;
}

// Only while the creation lock is held: then no live creation owns any of
// them. A folder of that name is the user's and stays.
void RemoveLeftovers(const wl::FolderItem& folder)
{
    for (const auto& item : folder.Children())
        if (IsLeftover(item->Name()) && item->Kind() != wl::ItemKind::Folder)
            item->Delete();
}

// The file being made, removed on every way out (an exception included)
// unless it has become the store.
class StoreBeingMade {
public:
    StoreBeingMade(wl::Ref<wl::FolderItem> file, wl::Database& db) : m_file(std::move(file)), m_db(db) {}
    ~StoreBeingMade()
    {
        if (!m_kept) {
            m_db.Close();
            m_file->Delete();
        }
    }
    StoreBeingMade(const StoreBeingMade&) = delete;
    StoreBeingMade& operator=(const StoreBeingMade&) = delete;

    void Keep() { m_kept = true; }

private:
    wl::Ref<wl::FolderItem> m_file;
    wl::Database& m_db;
    bool m_kept = false;
};

} // namespace

wl::Ref<wl::FolderItem> ReadyStoreFolder()
{
    auto folderRef = PictureStoreFolder();
    const auto& folder = wl::Deref(folderRef, kStoreFolderName);
    if (folder.Kind() == wl::ItemKind::Missing && !folder.CreateAsFolder() && !folder.Directory()) {
        Tell("Wordlark could not make the folder for its picture store, " + Quoted(folder) + ": " + folder.LastError() +
             ".");
        return nullptr;
    }
    if (!folder.Directory()) {
        Tell("Wordlark cannot make its picture store, because there is " + Describe(folder) + " at " + Quoted(folder) +
             ", where its folder should be.");
        return nullptr;
    }
    return folderRef;
}

bool StoreIsMissing(const wl::FolderItem& store)
{
    switch (store.Kind()) {
    case wl::ItemKind::Missing:
        return true;
    case wl::ItemKind::File:
        return false;
    default:
        Tell("Wordlark cannot make its picture store, because there is " + Describe(store) + " at " + Quoted(store) +
             ", where the store should be.");
        return false;
    }
}

std::string WriteDefaultBoard(wl::Database& db)
{
    db.SQLExecute("create table Pictures ( ID integer NOT NULL PRIMARY KEY, Pic Blob, Text varchar)");
    db.SQLExecute("create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)");
    auto record = std::make_shared<wl::DatabaseRecord>();
    for (int n = 1; n <= kCellCount; ++n) {
        record->IntegerColumn("ID", n);
        record->PictureColumn("Pic", global::AddPicture(), "public.png", -1);
        record->Column("Text", "Add Text Here");
        db.InsertRecord("Pictures", record);
    }
    db.Commit();
    std::string problem = db.Error() ? db.ErrorMessage() : "";

    auto tabRecord = std::make_shared<wl::DatabaseRecord>();
    for (int t = 1; t <= kTabCount; ++t) {
        tabRecord->IntegerColumn("ID", t);
        tabRecord->Column("Text", "Tab " + std::to_string(t));
        db.InsertRecord("Tabs", tabRecord);
    }
    db.Commit();
    if (problem.empty() && db.Error())
        problem = db.ErrorMessage();
    // A commit that failed rolled its rows back: such a file is not the store.
    return problem;
}

void CreatePictureStoreIfMissing()
{
    auto folderRef = ReadyStoreFolder();
    if (!folderRef)
        return;
    const auto& folder = *folderRef;

    // Held until the store is complete, so that a second copy started at the
    // same time waits and then finds the store made.
    wl::FolderLock lock(folder, kCreationWaitMs);
    if (lock.Status() == wl::FolderLock::State::Busy) {
        Tell("Wordlark could not make its picture store in " + Quoted(folder) +
             ", because another copy of Wordlark has been making it for too long.");
        return;
    }

    auto storeRef = PictureStoreFile();
    const auto& store = wl::Deref(storeRef, kStoreFileName);
    if (!StoreIsMissing(store))
        return;

    // Without the lock (a file system that has none) another copy may be
    // making its own file: then leftovers are left alone.
    if (lock.Status() == wl::FolderLock::State::Held)
        RemoveLeftovers(folder);
    auto beingMade = folder.Child(kStoreBeingMade + "." + std::to_string(wl::ProcessID()));
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(std::make_shared<wl::FolderItem>(wl::Deref(beingMade, kStoreFileName)));
    if (!db->CreateDatabaseFile()) {
        TellNotMade(store, db->ErrorMessage());
        return;
    }
    StoreBeingMade made(beingMade, *db);
    const std::string problem = WriteDefaultBoard(*db);
    db->Close();
    if (!problem.empty()) {
        TellNotMade(store, problem);
        return;
    }
    if (!beingMade->MoveTo(store)) {
        // Another copy that could take no lock may have made it meanwhile.
        if (store.Kind() != wl::ItemKind::File)
            TellNotMade(store, beingMade->LastError());
        return;
    }
    made.Keep();
}

} // namespace wordlark
