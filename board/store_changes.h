#pragma once
// Notices when another program, or another copy of Wordlark, has committed to
// the picture store since this copy last read the board from it, so that a
// save can tell the user instead of showing an old board as if it were the
// stored one. A backup restores the store, a sync tool replaces it, someone
// edits it with another program; two copies run at once only where the
// one-copy claim could not be made.
//
// The board's reading calls NoteBoardRead. Every write of this copy goes
// through WriteConnection, the one connection kept open from that read on:
// the engine counts every other connection's commits against it and never
// its own, so this copy's writes (cells or tab names) never count as
// another's.

#include "board/store_file.h"

#include <cstdint>
#include <optional>

namespace wordlark {

class StoreChanges {
public:
    // Just before the board is read from the store.
    void NoteBoardRead();
    // The connection this copy writes the store through, kept open; opened
    // anew when there is none or another file stands at the store's path.
    // Its users never close it.
    StoreConnection WriteConnection();
    // Within a write transaction of WriteConnection's connection, begun
    // before anything was read: true when anyone else committed to the store
    // after this copy last read the board, or put another file in its place.
    // False when the board was never read: nothing of another's could be
    // undone then.
    bool ChangedElsewhere();

    // Closes the kept connection and forgets what was seen (tests; the end of
    // the program; a store made anew).
    void Reset();

private:
    wl::Ref<wl::SQLiteDatabase> m_db;
    bool m_boardRead = false;
    // The engine's count of others' commits when the board was read; nothing
    // when it could not be read then.
    std::optional<std::int64_t> m_seen;
    // The file the board was read from is no longer at the store's path.
    bool m_replaced = false;
    // The kept connection is new since the board was read: the next write
    // starts counting others' commits afresh.
    bool m_rebaseline = false;
};

// The process's one record, shared by every reader and writer of the store.
StoreChanges& StoreChangesOf();

// What the user is told when a save finds that someone else changed the board.
std::string BoardChangedElsewhere();
// The same, when the save was of the names typed in Tab Setup.
std::string TabNamesChangedElsewhere();

} // namespace wordlark
