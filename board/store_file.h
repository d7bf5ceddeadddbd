#pragma once
// Where the board is kept: the picture store, one database file.

#include "platform/store/database.h"
#include "platform/files/files.h"
#include "platform/core/runtime.h"

#include <string>

namespace wordlark {

inline constexpr const char* kStoreFolderName = "WLKE";
inline constexpr const char* kStoreFileName = "WLKDB.rsd";

// The store's folder, "WLKE" in the preferences folder, looked up afresh; the
// nil-object exception when there is no preferences folder.
wl::Ref<wl::FolderItem> PictureStoreFolder();
// The store's file, "WLKDB.rsd" in that folder.
wl::Ref<wl::FolderItem> PictureStoreFile();
// Set once the user has been told at start-up why the store cannot be used
// (a folder or a broken link in its place, a file that cannot be made): the
// board's first load then adds no second message about the same store.
void NoteStoreProblemTold();
// True once after NoteStoreProblemTold; reading it clears it.
bool TakeStoreProblemTold();

// The store file's path for messages, in quotation marks, or a description
// when there is no preferences folder.
std::string PictureStorePathForMessages();

// A connection to the existing store, or the reason there is none in plain
// words ("the file does not exist"); the store is never made here.
struct StoreConnection {
    wl::Ref<wl::SQLiteDatabase> db;
    std::string problem;
    // Another program holds the file for now.
    bool busy = false;
};
StoreConnection OpenStore();

} // namespace wordlark
