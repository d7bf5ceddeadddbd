#pragma once
// Notices when another copy of Wordlark has written the picture store since
// this copy last read the board from it, so that a save can tell the user
// instead of showing an old board as if it were the stored one. Two copies
// run at once only where the one-copy claim could not be made.
//
// The board's loading calls NoteBoardRead; every write of this copy goes
// between BeginWrite and EndWrite, so that its own writes (cells or tab
// names) never count as another copy's.

#include "platform/store/database_stamp.h"

#include <optional>
#include <string>

namespace wordlark {

class StoreChanges {
public:
    // Just before the board is read from the store.
    void NoteBoardRead();

    struct Write {
        // True when another copy wrote the store after this copy last read
        // the board, or after its last write.
        bool changedElsewhere = false;
        std::optional<wl::DatabaseFileStamp> before;
    };
    // Just before this copy writes the store.
    Write BeginWrite() const;
    // After the write has been committed. When another copy had written
    // before, the board is still out of date until it is read again.
    void EndWrite(const Write& write);

    // Forgets what was seen (tests; a store made anew).
    void Reset();

private:
    std::optional<wl::DatabaseFileStamp> m_seen;
};

// The process's one record, shared by every reader and writer of the store.
StoreChanges& StoreChangesOf();

// What the user is told when a save finds that another copy changed the board.
std::string AnotherCopyChangedTheBoard();

} // namespace wordlark
