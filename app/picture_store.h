#pragma once
// The picture store: the one database file that holds the board.

#include "platform/files.h"
#include "platform/runtime.h"

namespace wordlark {

// The store's file, "WLKDB.rsd" in the folder "WLKE" of the preferences
// folder, looked up afresh; the nil-object exception when there is no
// preferences folder.
wl::Ref<wl::FolderItem> PictureStoreFile();

} // namespace wordlark
