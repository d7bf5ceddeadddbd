/*
 * Finds the picture store's folder and file in the preferences folder, gives its path for
 * messages, and holds a flag that start-up already told of a store problem. OpenStore connects
 * only to a store file that already exists; when it cannot, it returns a null connection with the
 * reason in plain words and whether another program holds the file.
 */
#include "board/store_file.h"

#include <utility>

namespace wordlark {

wl::Ref<wl::FolderItem> PictureStoreFolder()
{
    return wl::Deref(wl::SpecialFolder::Preferences(), "the preferences folder").Child(kStoreFolderName);
}

wl::Ref<wl::FolderItem> PictureStoreFile()
{
    return wl::Deref(PictureStoreFolder(), kStoreFolderName).Child(kStoreFileName);
}

namespace {
bool g_storeProblemTold = false;
} // namespace

void NoteStoreProblemTold() { g_storeProblemTold = true; }

// The flag is cleared as it is read, so only the first call after NoteStoreProblemTold returns
// true.
bool TakeStoreProblemTold() { return std::exchange(g_storeProblemTold, false); }

std::string PictureStorePathForMessages()
{
    try {
        return "\u201c" + wl::Deref(PictureStoreFile(), kStoreFileName).NativePath() + "\u201d";
    } catch (const wl::RuntimeException&) {
        // Reached when Deref throws because there is no preferences folder.
        return "\u201c" + std::string(kStoreFolderName) + "/" + kStoreFileName + "\u201d in your settings folder";
    }
}

StoreConnection OpenStore()
{
    wl::Ref<wl::FolderItem> file;
    try {
        file = PictureStoreFile();
    } catch (const wl::RuntimeException&) {
        return {nullptr, "your settings folder cannot be found"};
    }
    if (!file->Exists())
        return {nullptr, "the file does not exist"};
    auto db = std::make_shared<wl::SQLiteDatabase>();
    db->DatabaseFile(file);
    if (!db->Connect())
        return {nullptr, db->ErrorInPlainWords(), db->ErrorIsBusy()};
    return {db, {}};
}

} // namespace wordlark
