#include "app/picture_store.h"

#include "app/app.h"
#include "app/shipped_pictures.h"
#include "board/store_file.h"
#include "platform/database.h"

#include <string>

namespace wordlark {

namespace {

constexpr const char* kStoreFolder = kStoreFolderName;
constexpr const char* kStoreName = kStoreFileName;
// The store is made under this name and renamed to its own only once complete,
// so that a creation cut short (a crash, a power cut, a full disk) never
// leaves a half-made store that every later start would take for the board.
constexpr const char* kStoreBeingMade = "WLKDB.rsd.new";

wl::Ref<wl::FolderItem> StoreFolder() { return PictureStoreFolder(); }

wl::Ref<wl::FolderItem> InStoreFolder(const char* name) { return wl::Deref(StoreFolder(), kStoreFolder).Child(name); }

} // namespace

void App::Event_Open()
{
    auto db = std::make_shared<wl::SQLiteDatabase>();
    auto record = std::make_shared<wl::DatabaseRecord>();

    auto folder = StoreFolder();
    if (!wl::Deref(folder, kStoreFolder).Exists())
        folder->CreateAsFolder();

    if (wl::Deref(PictureStoreFile(), kStoreName).Exists())
        return;

    auto beingMade = InStoreFolder(kStoreBeingMade);
    // Left by a creation that was cut short.
    if (wl::Deref(beingMade, kStoreBeingMade).Exists())
        beingMade->Delete();
    db->DatabaseFile(std::make_shared<wl::FolderItem>(*beingMade));
    if (!db->CreateDatabaseFile())
        return;

    db->SQLExecute("create table Pictures ( ID integer NOT NULL PRIMARY KEY, Pic Blob, Text varchar)");
    db->SQLExecute("create table Tabs ( ID integer NOT NULL PRIMARY KEY, Text varchar)");
    for (int n = 1; n <= 154; ++n) {
        record->IntegerColumn("ID", n);
        record->PictureColumn("Pic", global::AddPicture(), "public.png", -1);
        record->Column("Text", "Add Text Here");
        db->InsertRecord("Pictures", record);
    }
    db->Commit();
    bool complete = !db->Error();

    auto tabRecord = std::make_shared<wl::DatabaseRecord>();
    for (int t = 1; t <= 11; ++t) {
        tabRecord->IntegerColumn("ID", t);
        tabRecord->Column("Text", "Tab " + std::to_string(t));
        db->InsertRecord("Tabs", tabRecord);
    }
    db->Commit();
    complete = complete && !db->Error();
    db->Close();

    // A commit that failed rolled its rows back: such a file is not the store.
    if (!complete || !beingMade->MoveTo(wl::Deref(PictureStoreFile(), kStoreName)))
        beingMade->Delete();
}

} // namespace wordlark
