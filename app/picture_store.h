#pragma once
// The picture store's creation at the first start: the one database file that
// holds the board (where it lives: board/store_file.h), made with eleven
// default tabs and 154 default cells.

#include "platform/store/database.h"
#include "platform/files/files.h"
#include "platform/core/runtime.h"

#include <string>

namespace wordlark {

// Makes the store when it is missing, in the steps below. Every failure ends
// in one message to the user; the program goes on without a store.
void CreatePictureStoreIfMissing();

// The store's folder, made when missing; nil once the user has been told why
// there can be none.
wl::Ref<wl::FolderItem> ReadyStoreFolder();

// Whether a store must be made: true when none is there; false when there is
// one, or something else stands in its place (the user is then told).
bool StoreIsMissing(const wl::FolderItem& store);

// Writes the schema and the default tabs and cells into the new, empty
// database `db`; gives the first problem, or "" when every row is in.
std::string WriteDefaultBoard(wl::Database& db);

} // namespace wordlark
