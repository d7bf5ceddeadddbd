#pragma once
// The picture store: the one database file that holds the board.

#include "board/store_file.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace wordlark {

// The store's file and folder are the board's (board/store_file.h); the
// application creates the store at the first start.

} // namespace wordlark
