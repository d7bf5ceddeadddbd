/*
 * Sorts the database's last error code into the cases callers act on: damage, a file held by
 * another program, and a message a user can read. Every check masks the code to its low byte, so
 * extended result codes fall into their primary class.
 */
#include "platform/store/database.h"

#include <sqlite3.h>

namespace wl {

bool Database::ErrorIsDamage() const
{
    // Extended codes keep the primary code in the low eight bits; SQLITE_IOERR_READ (266) masks to
    // SQLITE_IOERR (10).
    const int primary = ErrorCode() & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool Database::ErrorIsBusy() const
{
    const int primary = ErrorCode() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string Database::ErrorInPlainWords() const
{
    switch (ErrorCode() & 0xff) {
    case SQLITE_OK:
        return {};
    case SQLITE_CANTOPEN:
        return "the file is missing or cannot be opened";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "the file is damaged";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "another program is using the file";
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "the file or its folder cannot be written";
    case SQLITE_IOERR:
        return "the disk could not be read or written";
    case SQLITE_NOMEM:
        return "the computer ran out of memory";
    case SQLITE_ERROR:
        // A missing table or column: the file is not a complete board.
        return "the file does not hold a complete board (" + ErrorMessage() + ")";
    default:
        // Codes without a phrase of their own give the engine's message text.
        return ErrorMessage();
    }
}

} // namespace wl
