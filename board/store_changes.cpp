#include "board/store_changes.h"

#include "board/store_file.h"
#include "platform/core/runtime.h"

namespace wordlark {

namespace {

std::optional<wl::DatabaseFileStamp> StampNow()
{
    try {
        if (auto file = PictureStoreFile())
            return wl::ReadDatabaseFileStamp(*file);
    } catch (const wl::RuntimeException&) {
    }
    return std::nullopt;
}

} // namespace

void StoreChanges::NoteBoardRead() { m_seen = StampNow(); }

StoreChanges::Write StoreChanges::BeginWrite() const
{
    Write write;
    write.before = StampNow();
    // Never read: nothing to compare with, and nothing of another copy's that
    // this copy could undo.
    write.changedElsewhere = m_seen && write.before != m_seen;
    return write;
}

void StoreChanges::EndWrite(const Write& write)
{
    // Only a write made over what this copy had seen brings it up to date;
    // otherwise the other copy's change stays noticed until the next read.
    if (!write.changedElsewhere)
        m_seen = StampNow();
}

void StoreChanges::Reset() { m_seen.reset(); }

StoreChanges& StoreChangesOf()
{
    static StoreChanges changes;
    return changes;
}

std::string AnotherCopyChangedTheBoard()
{
    return "Another copy of Wordlark changed your board while this one was open.\n\n"
           "Your change has been saved, and the board now shows the pictures and words as they are stored, "
           "with the other copy's changes too. Where both copies changed the same picture, yours has been kept.\n\n"
           "To keep this from happening, run only one copy of Wordlark at a time.";
}

} // namespace wordlark
