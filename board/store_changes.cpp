#include "board/store_changes.h"

#include "platform/core/runtime.h"

#include <utility>

namespace wordlark {

namespace {

bool Usable(const wl::Ref<wl::SQLiteDatabase>& db) { return db && db->StillTheConnectedFile(); }

} // namespace

StoreConnection StoreChanges::Connection()
{
    if (Usable(m_db))
        return {m_db, {}};
    if (m_db)
        m_db->Close();
    auto store = OpenStore();
    m_db = store.db;
    return store;
}

bool StoreChanges::NoteBoardRead()
{
    const auto version = m_db ? m_db->OthersCommitVersion() : std::nullopt;
    if (!version)
        return false;
    m_boardRead = true;
    m_replaced = false;
    m_rebaseline = false;
    m_seen = version;
    return true;
}

std::optional<bool> StoreChanges::ChangedSinceBoardRead()
{
    if (!m_boardRead)
        return false;
    if (m_replaced || !Usable(m_db))
        return true;
    const auto now = m_db->OthersCommitVersion();
    if (!now)
        return std::nullopt;
    // A connection new since the board was read counts from now on.
    if (std::exchange(m_rebaseline, false)) {
        m_seen = now;
        return false;
    }
    return *now != *m_seen;
}

void StoreChanges::ForgetBoardRead()
{
    m_boardRead = false;
    m_seen.reset();
    m_replaced = false;
    m_rebaseline = false;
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

} // namespace wordlark
