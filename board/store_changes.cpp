#include "board/store_changes.h"

#include "platform/core/runtime.h"

#include <utility>

namespace wordlark {

namespace {

bool Usable(const wl::Ref<wl::SQLiteDatabase>& db) { return db && db->StillTheConnectedFile(); }

} // namespace

void StoreChanges::NoteBoardRead()
{
    if (!Usable(m_db)) {
        if (m_db)
            m_db->Close();
        m_db = OpenStore().db;
    }
    m_boardRead = true;
    m_replaced = false;
    m_rebaseline = false;
    m_seen = m_db ? m_db->OthersCommitVersion() : std::nullopt;
}

StoreConnection StoreChanges::WriteConnection()
{
    if (Usable(m_db) && m_db->Writable())
        return {m_db, {}};
    if (Usable(m_db)) {
        // Opened while the file could not be written: a connection of its own
        // now, which knows nothing of what the old one saw. What others
        // committed meanwhile cannot be told; from this write on it can.
        auto store = OpenStore();
        if (!store.db || !store.db->Writable())
            return store;
        m_db->Close();
        m_db = store.db;
        m_rebaseline = true;
        return store;
    }
    if (m_db) {
        // The board was read from a file that is no longer the store.
        m_replaced = m_boardRead;
        m_db->Close();
        m_db = nullptr;
    } else if (m_boardRead) {
        // The store could not be opened when the board was read.
        m_replaced = true;
    }
    auto store = OpenStore();
    m_db = store.db;
    return store;
}

bool StoreChanges::ChangedElsewhere()
{
    if (!m_boardRead)
        return false;
    if (m_replaced || !m_db)
        return true;
    const auto now = m_db->OthersCommitVersion();
    if (std::exchange(m_rebaseline, false)) {
        m_seen = now;
        return false;
    }
    if (!m_seen)
        return true;
    return !now || *now != *m_seen;
}

void StoreChanges::Reset()
{
    if (m_db)
        m_db->Close();
    m_db = nullptr;
    m_boardRead = false;
    m_seen.reset();
    m_replaced = false;
    m_rebaseline = false;
}

StoreChanges& StoreChangesOf()
{
    static StoreChanges changes;
    return changes;
}

std::string BoardChangedElsewhere()
{
    return "Your board was changed by another program, or another copy of Wordlark, while this one was open.\n\n"
           "Your change has been saved, and the board now shows the pictures and words as they are stored, "
           "with the other changes too. Where both changed the same picture, yours has been kept.\n\n"
           "To keep this from happening, run only one copy of Wordlark at a time, and change its file with no "
           "other program while it runs.";
}

// Said before the board is read again, so it promises only the reading: a
// read that fails tells its own message after this one.
std::string TabNamesChangedElsewhere()
{
    return "Your board was changed by another program, or another copy of Wordlark, while this one was open.\n\n"
           "Your new tab names have been saved; where both renamed the same tab, your name has been kept. Wordlark "
           "now reads the board again from its file, so that it shows the tab names and pictures as they are "
           "stored, with the other changes too.\n\n"
           "To keep this from happening, run only one copy of Wordlark at a time, and change its file with no "
           "other program while it runs.";
}

} // namespace wordlark
