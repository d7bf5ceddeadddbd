/*
 * Wraps SQLite's default file layer, counts each write, truncation, sync and deletion, and can
 * replace the result of a chosen one with an error code. Install registers the wrapper once, as
 * the default. Every file opened through it is a ShimFile header followed by the system's own
 * file, to which each call is passed. All connections share the counter and settings in g_faults;
 * FailChange and OnChange restart the count, and Disarm clears everything. IntegrityCheck and
 * BoardDigest open a store directly and render its state as text that tests compare.
 */
#include "support/fault_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <sstream>

namespace wltest {

namespace {

struct Faults {
    // Changes counted since the last reset; failAt 0 means no change fails.
    int changes = 0;
    int failAt = 0;
    int code = SQLITE_OK;
    bool sticky = false;
    bool readOnly = false;
    // Called with each change's number before the decision to fail it.
    std::function<void(int)> hook;
};

// Process-wide: every connection through the layer counts into it and is steered by it.
Faults g_faults;
// Null until Install; it also guards Install against registering twice.
sqlite3_vfs* g_system = nullptr;
sqlite3_vfs g_vfs;

// base must come first, so the sqlite3_file* SQLite passes in can be cast back to the shim; the
// system's file follows in the same allocation.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

// Counts one change and says what it must return instead of running, if
// anything.
int NextChange()
{
    // E.g. with failAt 3: changes 1 and 2 run, 3 returns code, 4 runs again; with sticky, 3 and
    // every later one fail.
    const int number = ++g_faults.changes;
    if (g_faults.hook)
        g_faults.hook(number);
    if (g_faults.failAt > 0 && (number == g_faults.failAt || (g_faults.sticky && number > g_faults.failAt)))
        return g_faults.code;
    return SQLITE_OK;
}

int Close(sqlite3_file* f)
{
    // The system file has no methods if its open failed; pMethods is cleared so SQLite calls
    // nothing more on it.
    const int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    // A failed change never reaches the disk, so the file keeps its earlier bytes.
    if (int rc = NextChange())
        return rc;
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (int rc = NextChange())
        return rc;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags)
{
    if (int rc = NextChange())
        return rc;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
// Reads, sizes, locks and shared memory are passed on unchanged and are not counted.
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// Version 1 only: no memory mapping and no write-ahead log, so every change
// to the file goes through Write and Sync above.
const sqlite3_io_methods kMethods = {
    1,    Close,    Read,     Write,   Truncate,  Sync,      FileSize, Lock, Unlock, CheckReservedLock, FileControl,
    SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    // Left null until the system's open succeeds, so that a failed open leaves no methods for
    // SQLite to call.
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // The space after the header is zeroed before the system's xOpen fills it.
    std::memset(shim->real, 0, static_cast<std::size_t>(g_system->szOsFile));
    // In read-only mode, making a new file such as a journal is refused; an existing file is
    // opened read-only instead.
    if (g_faults.readOnly && (flags & SQLITE_OPEN_READWRITE)) {
        if (flags & SQLITE_OPEN_CREATE)
            return SQLITE_CANTOPEN;
        flags = (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
    }
    const int rc = g_system->xOpen(g_system, name, shim->real, flags, outFlags);
    // Methods are installed only when the system's open set its own.
    if (shim->real->pMethods)
        shim->base.pMethods = &kMethods;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    // A deletion fails at once in read-only mode; SQLITE_FULL aimed at a deletion is reported as
    // SQLITE_IOERR_DELETE, and other codes pass as given.
    if (g_faults.readOnly)
        return SQLITE_IOERR_DELETE;
    if (int rc = NextChange())
        return rc == SQLITE_FULL ? SQLITE_IOERR_DELETE : rc;
    return g_system->xDelete(g_system, name, syncDir);
}
// The remaining calls go straight to the system's layer.
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_system->xAccess(g_system, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_system->xFullPathname(g_system, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_system->xDlOpen(g_system, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_system->xDlError(g_system, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_system->xDlSym(g_system, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { g_system->xDlClose(g_system, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_system->xRandomness(g_system, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_system->xSleep(g_system, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_system->xCurrentTime(g_system, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return g_system->xGetLastError(g_system, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_system->xCurrentTimeInt64(g_system, out); }

} // namespace

void FaultVfs::Install()
{
    if (g_system)
        return;
    // The default layer at the time of the call, the one every call is passed to.
    g_system = sqlite3_vfs_find(nullptr);
    g_vfs = {};
    // Version 2 covers the members up to xCurrentTimeInt64, all of which are set.
    g_vfs.iVersion = 2;
    // Room for the header plus the system's file, e.g. a 16-byte ShimFile and a 100-byte system
    // file give 116.
    g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_system->szOsFile;
    g_vfs.mxPathname = g_system->mxPathname;
    g_vfs.zName = "wordlark-fault";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The second argument 1 makes it the default, so connections that name no layer use it.
    sqlite3_vfs_register(&g_vfs, 1);
}

// Zero counts, failAt 0, no hook and read-only off.
void FaultVfs::Disarm() { g_faults = {}; }

int FaultVfs::Changes() { return g_faults.changes; }

void FaultVfs::FailChange(int n, int code, bool sticky)
{
    // The count restarts, so `n` counts from this call; a hook set earlier stays.
    g_faults.changes = 0;
    g_faults.failAt = n;
    g_faults.code = code;
    g_faults.sticky = sticky;
}

void FaultVfs::ReadOnly(bool on) { g_faults.readOnly = on; }

void FaultVfs::OnChange(std::function<void(int number)> hook)
{
    // The count restarts, so the hook sees 1 for the next change.
    g_faults.changes = 0;
    g_faults.hook = std::move(hook);
}

std::string IntegrityCheck(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite returns a handle even on most failed opens; only a failed allocation leaves it
        // null.
        result = db ? sqlite3_errmsg(db) : "out of memory";
    } else {
        // The board may be reading the file on a worker, or putting back a
        // journal left by a failed write: waited for, as another program would.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
            result = sqlite3_errmsg(db);
        } else {
            while (sqlite3_step(statement) == SQLITE_ROW)
                result += (result.empty() ? "" : "\n") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            // A failure part-way is reported only when no row came back.
            if (sqlite3_errcode(db) != SQLITE_DONE && sqlite3_errcode(db) != SQLITE_OK && result.empty())
                result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
    }
    // sqlite3_close_v2 accepts a null handle.
    sqlite3_close_v2(db);
    return result;
}

std::string BoardDigest(const std::string& path)
{
    sqlite3* db = nullptr;
    std::ostringstream digest;
    bool readable = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (readable)
        sqlite3_busy_timeout(db, 5000);
    // If the open failed, the loop breaks at once and the digest stays empty.
    for (const char* sql : {"select name from sqlite_master order by name", "select ID, Text from Tabs order by ID",
                            "select ID, Pic, Text from Pictures order by ID"}) {
        if (!readable)
            break;
        sqlite3_stmt* statement = nullptr;
        // A statement that cannot be prepared, such as one on a missing table, is written into the
        // digest instead of emptying it, so the digest still differs.
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            digest << sql << ": " << sqlite3_errmsg(db) << '\n';
            continue;
        }
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
                // Each column is read as raw bytes, and a NULL value gives "" of size 0; the type
                // number written before a value tells a NULL from empty text.
                const std::string value(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
                // Pictures are written as a hash and a size only, which keeps the digest short.
                if (std::string(sqlite3_column_name(statement, i)) == "Pic")
                    digest << "pic#" << std::hash<std::string>{}(value) << '/' << value.size() << '|';
                else
                    digest << sqlite3_column_type(statement, i) << ':' << value << '|';
            }
            digest << '\n';
        }
        // A failure while stepping makes the whole digest empty.
        if (rc != SQLITE_DONE)
            readable = false;
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return readable ? digest.str() : std::string();
}

} // namespace wltest
