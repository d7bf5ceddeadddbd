#include "platform/store/database.h"

#include "platform/core/background_work.h"
#include "platform/files/files.h"
#include "platform/pictures/picture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wl {

// Another copy of the program, or a backup, may hold the file for a moment.
constexpr int kDefaultBusyWaitMs = 1000;

struct DatabaseConnection {
    sqlite3* db = nullptr;
    int busyWaitMs = kDefaultBusyWaitMs;
    int errorCode = SQLITE_OK;
    std::string errorMessage;
    // A write of the open transaction failed: Commit must not keep the rest.
    bool writeFailed = false;
    // The rowid name of each table selected from, found once per connection:
    // a board's load runs one select per cell. Forgotten when this connection
    // writes (a statement that may change a table's columns) or closes.
    std::map<std::string, std::string> rowidNames;
    // Each picture the open transaction wrote as a large value, with where
    // its data now is: once committed, and only then, the picture leaves its
    // data there. Dropped with the writes when they are undone.
    std::vector<std::pair<Ref<Picture>, std::shared_ptr<const StoredData>>> savedPictures;

    void Succeed()
    {
        errorCode = SQLITE_OK;
        errorMessage.clear();
    }
    void Fail(int code, std::string message)
    {
        errorCode = code;
        errorMessage = std::move(message);
    }
    void FailFromEngine() { Fail(sqlite3_errcode(db), sqlite3_errmsg(db)); }
    bool Open()
    {
        if (db)
            return true;
        Fail(SQLITE_MISUSE, "the database is not open");
        return false;
    }
    void CloseHandle()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        writeFailed = false;
        rowidNames.clear();
        savedPictures.clear();
    }
    std::string Path() const
    {
        const char* path = db ? sqlite3_db_filename(db, "main") : nullptr;
        return path ? path : "";
    }
};

namespace {

// Tells of a large value changed behind its select, from the event loop.
InterfaceNotice& g_valueChanged = MakeInterfaceNotice();

void TellOfChangedValue() { g_valueChanged.Post(); }

} // namespace

void SetStoredValueChangedHandler(std::function<void()> handler) { g_valueChanged.Set(std::move(handler)); }

// A large blob left in its row: where it is, how long, and its first bytes.
class StoredValue : public StoredData {
public:
    StoredValue(std::string path, std::string table, std::string column, std::int64_t rowid, std::size_t size,
                std::string head)
        : m_path(std::move(path)), m_table(std::move(table)), m_column(std::move(column)), m_rowid(rowid),
          m_size(size), m_head(std::move(head))
    {
    }

    std::size_t Size() const { return m_size; }
    const std::string& Head() const { return m_head; }

    // The value as its row holds it now: its own connection, so that a
    // worker can read while the store is used elsewhere. A value of another
    // length or beginning than the one selected is another program's, which
    // belongs with that program's words, not with those selected beside it:
    // it is not handed out as this one.
    StoredRead Read() const override
    {
        StoredRead result;
        sqlite3* db = nullptr;
        // Never created, as the store is never made by a read.
        int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_blob* blob = nullptr;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kDefaultBusyWaitMs);
            // The read transaction holds the row still while it is read.
            rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_blob_open(db, "main", m_table.c_str(), m_column.c_str(), m_rowid, 0, &blob);
        if (rc == SQLITE_OK) {
            result.bytes.resize(static_cast<std::size_t>(sqlite3_blob_bytes(blob)));
            rc = sqlite3_blob_read(blob, result.bytes.data(), static_cast<int>(result.bytes.size()), 0);
        }
        sqlite3_blob_close(blob);
        sqlite3_close_v2(db);
        result.outcome = OutcomeOf(rc);
        if (result.outcome == StoredRead::Outcome::Read &&
            (result.bytes.size() != m_size || result.bytes.compare(0, m_head.size(), m_head) != 0))
            result.outcome = StoredRead::Outcome::Missing;
        // Its row gone or holding another's value: the rest of what was
        // selected beside it may be gone or another's too.
        if (result.outcome == StoredRead::Outcome::Missing)
            TellOfChangedValue();
        if (result.outcome != StoredRead::Outcome::Read)
            result.bytes.clear();
        return result;
    }

private:
    static StoredRead::Outcome OutcomeOf(int rc)
    {
        switch (rc & 0xff) {
        case SQLITE_OK:
            return StoredRead::Outcome::Read;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StoredRead::Outcome::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return StoredRead::Outcome::Damaged;
        default:
            // No such row, table or column any more, or no file.
            return StoredRead::Outcome::Missing;
        }
    }

    std::string m_path;
    std::string m_table;
    std::string m_column;
    std::int64_t m_rowid;
    std::size_t m_size;
    std::string m_head;
};

struct RecordSetState {
    Ref<DatabaseConnection> connection;
    std::vector<std::string> names;
    std::vector<std::string> origins;
    // Empty when the rows cannot be written back.
    std::string table;
    std::string rowidName;
    std::vector<std::vector<DatabaseValue>> rows;
    std::vector<std::int64_t> rowids;
    std::size_t current = 0;
    std::map<int, DatabaseValue> pending;
    // The picture each pending value was encoded from, as the store's PNG.
    std::map<int, Ref<Picture>> pendingPictures;
    bool closed = false;

    void DropPending()
    {
        pending.clear();
        pendingPictures.clear();
    }

    bool OnRow() const { return !closed && current < rows.size(); }
};

namespace {

// Workers use the store too: the observers are taken under a lock, and
// called outside it, as one may wait.
std::mutex g_observerMutex;
std::function<void(const char*)> g_observer;
std::function<void(const std::string&)> g_selectObserver;

void Notify(const char* operation)
{
    std::function<void(const char*)> observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_observer;
    }
    if (observer)
        observer(operation);
}

void NotifySelect(const std::string& statement)
{
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(g_observerMutex);
        observer = g_selectObserver;
    }
    if (observer)
        observer(statement);
}

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt** Out() { return &m_statement; }
    operator sqlite3_stmt*() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

std::string Quote(const std::string& identifier)
{
    std::string quoted = "\"";
    for (char c : identifier) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

bool OnlySpaceOrSemicolons(const char* text)
{
    for (; *text; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';')
            return false;
    return true;
}

// One statement per call: a text that holds a second one is refused, so
// nothing rides along behind the statement the program meant.
bool Prepare(DatabaseConnection& c, const std::string& sql, Statement& statement, bool reportErrors = true)
{
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(c.db, sql.c_str(), static_cast<int>(sql.size() + 1), statement.Out(), &tail);
    if (rc != SQLITE_OK || !statement) {
        if (reportErrors) {
            if (rc != SQLITE_OK)
                c.FailFromEngine();
            else
                c.Fail(SQLITE_MISUSE, "no statement");
        }
        return false;
    }
    if (tail && !OnlySpaceOrSemicolons(tail)) {
        if (reportErrors)
            c.Fail(SQLITE_MISUSE, "only one statement at a time");
        return false;
    }
    return true;
}

void Bind(sqlite3_stmt* statement, int index, const DatabaseValue& value)
{
    switch (value.kind) {
    case DatabaseValue::Kind::Null:
        sqlite3_bind_null(statement, index);
        break;
    case DatabaseValue::Kind::Integer:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case DatabaseValue::Kind::Real:
    case DatabaseValue::Kind::Text:
        sqlite3_bind_text64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case DatabaseValue::Kind::Blob:
        sqlite3_bind_blob64(statement, index, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
}

DatabaseValue ReadValue(sqlite3_stmt* statement, int column)
{
    DatabaseValue value;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value.kind = DatabaseValue::Kind::Integer;
        value.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
    case SQLITE_TEXT: {
        value.kind = sqlite3_column_type(statement, column) == SQLITE_FLOAT ? DatabaseValue::Kind::Real
                                                                            : DatabaseValue::Kind::Text;
        const auto* text = sqlite3_column_text(statement, column);
        value.bytes.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        break;
    }
    case SQLITE_BLOB: {
        value.kind = DatabaseValue::Kind::Blob;
        const void* blob = sqlite3_column_blob(statement, column);
        value.bytes.assign(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        break;
    }
    default:
        break;
    }
    return value;
}

// No encoding is ever stored as an empty value: that would put nothing in the
// place of the picture held before, without a word.
DatabaseValue PictureData(const Ref<Picture>& picture, const std::string& formatType, int quality)
{
    DatabaseValue value;
    if (picture) {
        value.kind = DatabaseValue::Kind::Blob;
        value.bytes = picture->Encode(formatType, quality);
        if (value.bytes.empty())
            throw UnsupportedFormatException("the picture of " + std::to_string(picture->Width()) + " x " +
                                             std::to_string(picture->Height()) + " pixels could not be encoded as \"" +
                                             formatType + "\"");
    }
    return value;
}

// The bytes of a value, read from the file when they were left there; nothing
// when they can no longer be read as they were.
std::optional<std::string> BytesOf(const DatabaseValue& value)
{
    if (!value.stored)
        return value.bytes;
    auto read = value.stored->Read();
    if (read.outcome != StoredRead::Outcome::Read)
        return std::nullopt;
    return std::move(read.bytes);
}

bool SameValue(const DatabaseValue& a, const DatabaseValue& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == DatabaseValue::Kind::Integer)
        return a.integer == b.integer;
    if (!a.stored && !b.stored)
        return a.bytes == b.bytes;
    if (a.stored == b.stored)
        return true;
    const auto sizeOf = [](const DatabaseValue& v) { return v.stored ? v.stored->Size() : v.bytes.size(); };
    if (sizeOf(a) != sizeOf(b))
        return false;
    const auto bytesA = BytesOf(a), bytesB = BytesOf(b);
    return bytesA && bytesB && *bytesA == *bytesB;
}

bool BeginIfNeeded(DatabaseConnection& c)
{
    if (!sqlite3_get_autocommit(c.db))
        return true;
    // Pictures noted in a transaction that ended without Commit were undone
    // with it.
    c.savedPictures.clear();
    if (sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    c.FailFromEngine();
    c.writeFailed = true;
    return false;
}

// Runs a prepared write inside the transaction; a failure marks the
// transaction so that Commit does not keep part of it.
bool RunWrite(DatabaseConnection& c, sqlite3_stmt* statement)
{
    if (!BeginIfNeeded(c))
        return false;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        c.FailFromEngine();
        c.writeFailed = true;
        return false;
    }
    c.Succeed();
    return true;
}

// The one table of the main database from which every column of the select
// is read as stored, as the engine reports it; empty when there is none (an
// expression, an aggregate, columns of two tables).
std::string SourceTable(sqlite3_stmt* statement)
{
    std::string table;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char* database = sqlite3_column_database_name(statement, i);
        const char* columnTable = sqlite3_column_table_name(statement, i);
        if (!database || !columnTable || std::string(database) != "main" || (i > 0 && table != columnTable))
            return {};
        table = columnTable;
    }
    return table;
}

// The name under which the table's rowid can be selected, unless a column of
// the table has taken all three.
std::string FindRowidName(DatabaseConnection& c, const std::string& table)
{
    Statement columns;
    if (!Prepare(c, "SELECT name FROM pragma_table_info(?)", columns, false))
        return {};
    sqlite3_bind_text(columns, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> names;
    while (sqlite3_step(columns) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 0));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        names.push_back(name);
    }
    for (const char* candidate : {"rowid", "_rowid_", "oid"})
        if (std::find(names.begin(), names.end(), candidate) == names.end())
            return candidate;
    return {};
}

std::string RowidName(DatabaseConnection& c, const std::string& table)
{
    if (auto known = c.rowidNames.find(table); known != c.rowidNames.end())
        return known->second;
    std::string name = FindRowidName(c, table);
    if (!name.empty())
        c.rowidNames.emplace(table, name);
    return name;
}

bool SameOrigin(sqlite3_stmt* a, int columnA, sqlite3_stmt* b, int columnB)
{
    auto same = [](const char* x, const char* y) { return x && y && std::string(x) == y; };
    return same(sqlite3_column_database_name(a, columnA), sqlite3_column_database_name(b, columnB)) &&
           same(sqlite3_column_table_name(a, columnA), sqlite3_column_table_name(b, columnB)) &&
           same(sqlite3_column_origin_name(a, columnA), sqlite3_column_origin_name(b, columnB));
}

// The select with the table's rowid as a first column of its own, so that
// Update can find each row again whatever the select's columns are. Only the
// select's leading keyword is looked at; the engine then has the last word:
// the new statement must read the rowid of `table` first and, after it,
// exactly the columns of the original. Anything else (a distinct, a join, a
// compound select) leaves the rows unwritable.
bool PrepareWithRowid(DatabaseConnection& c, const std::string& sql, sqlite3_stmt* original, const std::string& table,
                      const std::string& rowidName, Statement& statement, std::string& withRowid)
{
    std::size_t at = 0;
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
        ++at;
    constexpr std::size_t kSelect = 6;
    if (sql.size() < at + kSelect + 1 || !std::isspace(static_cast<unsigned char>(sql[at + kSelect])))
        return false;
    std::string keyword = sql.substr(at, kSelect);
    std::transform(keyword.begin(), keyword.end(), keyword.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (keyword != "select")
        return false;
    withRowid = "SELECT " + rowidName + ", " + sql.substr(at + kSelect + 1);
    if (!Prepare(c, withRowid, statement, false))
        return false;
    const int columns = sqlite3_column_count(original);
    if (sqlite3_column_count(statement) != columns + 1)
        return false;
    // The name chosen is no column of the table, so the engine can only have
    // read it as the rowid (reported as "rowid", or as the integer primary
    // key that stands for it).
    const char* rowidTable = sqlite3_column_table_name(statement, 0);
    if (!rowidTable || table != rowidTable || SourceTable(statement) != table)
        return false;
    for (int i = 0; i < columns; ++i)
        if (!SameOrigin(original, i, statement, i + 1))
            return false;
    return true;
}

// A blob longer than this, of a row that can be found again, is left in the
// file when selected: a board of photos opens without reading them.
constexpr std::int64_t kLeftInFileBytes = 256 * 1024;
constexpr int kHeadBytes = 16 * 1024;

// The select with the rowid first, run so that the engine reads of each
// column its type and a blob's length but never the bytes of a long blob.
// The select is wrapped whole, its columns named by place, and the engine
// flattens it: an unused column's overflow pages are never read. Result
// columns: the rowid, then for each column its type, a blob's length, and
// its value unless it is a long blob.
bool PrepareLeavingLongBlobs(DatabaseConnection& c, std::string withRowid, int columns, Statement& statement)
{
    while (!withRowid.empty() && (std::isspace(static_cast<unsigned char>(withRowid.back())) || withRowid.back() == ';'))
        withRowid.pop_back();
    std::string names = "c0", results = "c0";
    const std::string limit = std::to_string(kLeftInFileBytes);
    for (int i = 1; i <= columns; ++i) {
        const std::string name = "c" + std::to_string(i);
        names += ", " + name;
        results += ", typeof(" + name + "), CASE WHEN typeof(" + name + ") = 'blob' THEN length(" + name + ") END, " +
                   "CASE WHEN typeof(" + name + ") = 'blob' AND length(" + name + ") > " + limit + " THEN NULL ELSE " +
                   name + " END";
    }
    // The line break ends a comment the select may close with.
    const std::string sql = "WITH wl_rows_leaving_long_blobs(" + names + ") AS (" + withRowid + "\n) SELECT " + results +
                            " FROM wl_rows_leaving_long_blobs";
    return Prepare(c, sql, statement, false) && sqlite3_column_count(statement) == 1 + 3 * columns;
}

// Column i of the current row of a statement made by PrepareLeavingLongBlobs;
// a long blob is left in the file, with its first bytes read now.
// A blob whose first bytes cannot be read sets `failure` to the engine's
// code, so that a damaged row fails its select rather than passing as empty.
DatabaseValue ReadLeavingLongBlob(DatabaseConnection& c, sqlite3_stmt* statement, int i, const RecordSetState& s,
                                  const std::string& table, int& failure)
{
    const int at = 1 + 3 * i;
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
    const std::int64_t length = sqlite3_column_int64(statement, at + 1);
    if (!type || std::strcmp(type, "blob") != 0 || length <= kLeftInFileBytes ||
        sqlite3_column_type(statement, at + 2) != SQLITE_NULL || sqlite3_column_type(statement, 0) != SQLITE_INTEGER)
        return ReadValue(statement, at + 2);
    const std::int64_t rowid = sqlite3_column_int64(statement, 0);
    const std::string& column = s.origins[static_cast<std::size_t>(i)];
    DatabaseValue value;
    value.kind = DatabaseValue::Kind::Blob;
    sqlite3_blob* blob = nullptr;
    // The statement's read transaction holds the row still: the blob is the
    // one it selected.
    int rc = sqlite3_blob_open(c.db, "main", table.c_str(), column.c_str(), rowid, 0, &blob);
    if (rc == SQLITE_OK) {
        std::string head(static_cast<std::size_t>(std::min<std::int64_t>(length, kHeadBytes)), '\0');
        rc = sqlite3_blob_read(blob, head.data(), static_cast<int>(head.size()), 0);
        if (rc == SQLITE_OK)
            value.stored = std::make_shared<StoredValue>(c.Path(), table, column, rowid,
                                                         static_cast<std::size_t>(length), std::move(head));
    }
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        failure = rc;
    return value;
}

// Only the store's PNG at the encoder's default is a picture's own data, which
// it can read back from the row in its place.
bool SavedAsItsData(const std::string& formatType, int quality) { return formatType == "public.png" && quality == -1; }

// A picture just written to its row as `bytes`: when they are long enough to
// be left in the file on a select, the picture leaves them there too once the
// transaction is committed.
void NoteSavedPicture(DatabaseConnection& c, const Ref<Picture>& picture, const std::string& table,
                      const std::string& column, std::int64_t rowid, const std::string& bytes)
{
    if (static_cast<std::int64_t>(bytes.size()) <= kLeftInFileBytes)
        return;
    c.savedPictures.emplace_back(picture, std::make_shared<StoredValue>(c.Path(), table, column, rowid, bytes.size(),
                                                                        bytes.substr(0, kHeadBytes)));
}

// The pictures of a row just inserted, found again by the rowid the engine
// gives it. A table without rowids, or one of another database, leaves no
// row of that rowid of the length written: its pictures keep their data.
void NoteInsertedPictures(DatabaseConnection& c, const std::string& table, const DatabaseRecord& record)
{
    if (record.pictures().empty())
        return;
    const std::int64_t rowid = sqlite3_last_insert_rowid(c.db);
    const std::string rowidName = RowidName(c, table);
    for (const auto& [name, value] : record.columns()) {
        const auto picture = record.pictures().find(name);
        if (picture == record.pictures().end() || static_cast<std::int64_t>(value.bytes.size()) <= kLeftInFileBytes ||
            rowidName.empty())
            continue;
        Statement written;
        if (!Prepare(c, "SELECT length(" + Quote(name) + ") FROM main." + Quote(table) + " WHERE " + rowidName + " = ?",
                     written, false))
            continue;
        sqlite3_bind_int64(written, 1, rowid);
        if (sqlite3_step(written) == SQLITE_ROW &&
            sqlite3_column_int64(written, 0) == static_cast<std::int64_t>(value.bytes.size()))
            NoteSavedPicture(c, picture->second, table, name, rowid, value.bytes);
    }
}

void CloseQuietly(DatabaseConnection& c) { c.CloseHandle(); }

sqlite3* OpenFile(DatabaseConnection& c, const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        c.Fail(db ? sqlite3_errcode(db) : SQLITE_NOMEM, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, c.busyWaitMs);
    return db;
}

} // namespace

// ---- DatabaseRecord ------------------------------------------------------------

void DatabaseRecord::Set(const std::string& name, DatabaseValue value)
{
    m_pictures.erase(name);
    for (auto& [column, existing] : m_columns)
        if (column == name) {
            existing = std::move(value);
            return;
        }
    m_columns.emplace_back(name, std::move(value));
}

void DatabaseRecord::IntegerColumn(const std::string& name, std::int64_t value)
{
    DatabaseValue v;
    v.kind = DatabaseValue::Kind::Integer;
    v.integer = value;
    Set(name, std::move(v));
}

void DatabaseRecord::Column(const std::string& name, const std::string& value)
{
    DatabaseValue v;
    v.kind = DatabaseValue::Kind::Text;
    v.bytes = value;
    Set(name, std::move(v));
}

void DatabaseRecord::PictureColumn(const std::string& name, const Ref<Picture>& picture, const std::string& formatType,
                                   int quality)
{
    Set(name, PictureData(picture, formatType, quality));
    if (picture && SavedAsItsData(formatType, quality))
        m_pictures[name] = picture;
}

// ---- DatabaseField -------------------------------------------------------------

DatabaseField::DatabaseField(Ref<RecordSetState> state, int column) : m_state(std::move(state)), m_column(column) {}

std::string DatabaseField::Name() const { return m_state->names[static_cast<std::size_t>(m_column)]; }

const DatabaseValue* DatabaseField::Current() const
{
    if (auto it = m_state->pending.find(m_column); it != m_state->pending.end())
        return &it->second;
    if (!m_state->OnRow())
        return nullptr;
    return &m_state->rows[m_state->current][static_cast<std::size_t>(m_column)];
}

std::string DatabaseField::StringValue() const
{
    const DatabaseValue* value = Current();
    if (!value)
        return {};
    switch (value->kind) {
    case DatabaseValue::Kind::Null:
        return {};
    case DatabaseValue::Kind::Integer:
        return std::to_string(value->integer);
    default:
        return value->stored ? BytesOf(*value).value_or(std::string()) : value->bytes;
    }
}

void DatabaseField::StringValue(const std::string& value)
{
    DatabaseValue v;
    v.kind = DatabaseValue::Kind::Text;
    v.bytes = value;
    m_state->pending[m_column] = std::move(v);
    m_state->pendingPictures.erase(m_column);
}

std::int64_t DatabaseField::IntegerValue() const
{
    const DatabaseValue* value = Current();
    if (!value || value->kind == DatabaseValue::Kind::Null)
        return 0;
    if (value->kind == DatabaseValue::Kind::Integer)
        return value->integer;
    return std::strtoll(value->bytes.c_str(), nullptr, 10);
}

bool DatabaseField::IsNull() const
{
    const DatabaseValue* value = Current();
    return !value || value->kind == DatabaseValue::Kind::Null;
}

Ref<Picture> DatabaseField::PictureValue() const
{
    const DatabaseValue* value = Current();
    if (value && value->stored)
        return Picture::_FromStoredData(value->stored, value->stored->Head());
    if (!value || value->kind == DatabaseValue::Kind::Null || value->bytes.empty())
        return nullptr;
    return Picture::FromData(value->bytes);
}

void DatabaseField::PictureValue(const Ref<Picture>& picture, const std::string& formatType, int quality)
{
    m_state->pending[m_column] = PictureData(picture, formatType, quality);
    if (picture && SavedAsItsData(formatType, quality))
        m_state->pendingPictures[m_column] = picture;
    else
        m_state->pendingPictures.erase(m_column);
}

// ---- RecordSet -----------------------------------------------------------------

RecordSet::RecordSet(Ref<RecordSetState> state) : m_state(std::move(state)) {}

RecordSet::~RecordSet() = default;

Ref<DatabaseField> RecordSet::Field(const std::string& name) const
{
    if (m_state->closed)
        return nullptr;
    auto same = [&](const std::string& column) {
        return std::equal(column.begin(), column.end(), name.begin(), name.end(),
                          [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    for (std::size_t i = 0; i < m_state->names.size(); ++i)
        if (same(m_state->names[i]))
            return std::make_shared<DatabaseField>(m_state, static_cast<int>(i));
    return nullptr;
}

int RecordSet::FieldCount() const { return static_cast<int>(m_state->names.size()); }

std::int64_t RecordSet::RecordCount() const { return m_state->closed ? 0 : static_cast<std::int64_t>(m_state->rows.size()); }

bool RecordSet::EndOfFile() const { return !m_state->OnRow(); }

void RecordSet::MoveNext()
{
    m_state->DropPending();
    if (m_state->current < m_state->rows.size())
        ++m_state->current;
}

void RecordSet::Edit() { m_state->DropPending(); }

void RecordSet::Update()
{
    RecordSetState& s = *m_state;
    DatabaseConnection& c = *s.connection;
    if (!c.Open())
        return;
    if (s.pending.empty() || !s.OnRow()) {
        s.DropPending();
        c.Succeed();
        return;
    }
    if (s.table.empty()) {
        c.Fail(SQLITE_MISUSE, "the record set's rows cannot be written back");
        return;
    }
    // Only the values that differ from what the row holds are written; a row
    // set to what it holds is not written at all.
    auto& row = s.rows[s.current];
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        if (!SameValue(it->second, row[static_cast<std::size_t>(it->first)])) {
            ++it;
            continue;
        }
        s.pendingPictures.erase(it->first);
        it = s.pending.erase(it);
    }
    if (s.pending.empty()) {
        c.Succeed();
        return;
    }
    std::string sql = "UPDATE main." + Quote(s.table) + " SET ";
    bool first = true;
    for (const auto& [column, value] : s.pending) {
        sql += (first ? "" : ", ") + Quote(s.origins[static_cast<std::size_t>(column)]) + " = ?";
        first = false;
    }
    sql += " WHERE " + s.rowidName + " = ?";
    Statement statement;
    if (!Prepare(c, sql, statement)) {
        c.writeFailed = true;
        return;
    }
    int index = 1;
    for (const auto& entry : s.pending)
        Bind(statement, index++, entry.second);
    sqlite3_bind_int64(statement, index, s.rowids[s.current]);
    if (RunWrite(c, statement) && sqlite3_changes64(c.db) == 0) {
        // Another program deleted the row since it was selected: nothing
        // was written, and the caller must know.
        c.Fail(SQLITE_NOTFOUND, "the row is no longer in the table");
        c.writeFailed = true;
    } else if (!c.writeFailed) {
        for (auto& [column, value] : s.pending) {
            if (const auto picture = s.pendingPictures.find(column); picture != s.pendingPictures.end())
                NoteSavedPicture(c, picture->second, s.table, s.origins[static_cast<std::size_t>(column)],
                                 s.rowids[s.current], value.bytes);
            row[static_cast<std::size_t>(column)] = std::move(value);
        }
        s.DropPending();
    }
    Notify("update");
}

void RecordSet::Close()
{
    m_state->closed = true;
    m_state->rows.clear();
    m_state->rowids.clear();
    m_state->DropPending();
}

// ---- Database ------------------------------------------------------------------

Database::Database() : m_connection(std::make_shared<DatabaseConnection>()) {}

Database::~Database() { CloseQuietly(*m_connection); }

void Database::SQLExecute(const std::string& statementText)
{
    DatabaseConnection& c = *m_connection;
    if (!c.Open())
        return;
    Statement statement;
    if (Prepare(c, statementText, statement)) {
        if (sqlite3_stmt_readonly(statement)) {
            int rc;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE)
                c.Succeed();
            else
                c.FailFromEngine();
        } else {
            c.rowidNames.clear();
            RunWrite(c, statement);
        }
        // A transaction ended by a statement may have been rolled back: its
        // pictures keep their data.
        if (sqlite3_get_autocommit(c.db))
            c.savedPictures.clear();
    }
    Notify("execute");
}

Ref<RecordSet> Database::SQLSelect(const std::string& statementText, bool /*forwardOnly*/)
{
    DatabaseConnection& c = *m_connection;
    if (!c.Open())
        return nullptr;
    NotifySelect(statementText);
    Statement original;
    if (!Prepare(c, statementText, original))
        return nullptr;
    const int columns = sqlite3_column_count(original);
    if (columns == 0 || !sqlite3_stmt_readonly(original)) {
        c.Fail(SQLITE_MISUSE, "not a select");
        return nullptr;
    }

    auto state = std::make_shared<RecordSetState>();
    state->connection = m_connection;
    for (int i = 0; i < columns; ++i) {
        state->names.emplace_back(sqlite3_column_name(original, i));
        const char* origin = sqlite3_column_origin_name(original, i);
        state->origins.emplace_back(origin ? origin : "");
    }

    const std::string table = SourceTable(original);
    const std::string rowidName = table.empty() ? std::string() : RowidName(c, table);
    Statement withRowid;
    std::string withRowidText;
    const bool writable =
        !rowidName.empty() && PrepareWithRowid(c, statementText, original, table, rowidName, withRowid, withRowidText);
    // Within a write transaction a row may hold what is not yet in the file;
    // its blobs are read whole. A read transaction sees what is in the file.
    Statement leaving;
    const bool leaveLongBlobs = writable && sqlite3_txn_state(c.db, "main") != SQLITE_TXN_WRITE &&
                                PrepareLeavingLongBlobs(c, withRowidText, columns, leaving);
    sqlite3_stmt* run = leaveLongBlobs ? static_cast<sqlite3_stmt*>(leaving)
                        : writable     ? static_cast<sqlite3_stmt*>(withRowid)
                                       : static_cast<sqlite3_stmt*>(original);
    const int first = writable ? 1 : 0;
    int blobFailure = SQLITE_OK;

    bool rowidsKnown = true;
    int rc;
    while ((rc = sqlite3_step(run)) == SQLITE_ROW) {
        std::vector<DatabaseValue> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(leaveLongBlobs ? ReadLeavingLongBlob(c, run, i, *state, table, blobFailure) : ReadValue(run, first + i));
        state->rows.push_back(std::move(row));
        if (writable) {
            rowidsKnown = rowidsKnown && sqlite3_column_type(run, 0) == SQLITE_INTEGER;
            state->rowids.push_back(sqlite3_column_int64(run, 0));
        }
    }
    if (rc != SQLITE_DONE) {
        c.FailFromEngine();
        return nullptr;
    }
    if (blobFailure != SQLITE_OK) {
        c.Fail(blobFailure, sqlite3_errstr(blobFailure));
        return nullptr;
    }
    if (writable && rowidsKnown) {
        state->table = table;
        state->rowidName = rowidName;
    }
    c.Succeed();
    return std::make_shared<RecordSet>(state);
}

void Database::InsertRecord(const std::string& table, const Ref<DatabaseRecord>& record)
{
    const auto& columns = Deref(record, "record").columns();
    DatabaseConnection& c = *m_connection;
    if (!c.Open())
        return;
    std::string sql = "INSERT INTO " + Quote(table);
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names, places;
        for (const auto& column : columns) {
            names += (names.empty() ? "" : ", ") + Quote(column.first);
            places += places.empty() ? "?" : ", ?";
        }
        sql += " (" + names + ") VALUES (" + places + ")";
    }
    Statement statement;
    if (Prepare(c, sql, statement)) {
        int index = 1;
        for (const auto& column : columns)
            Bind(statement, index++, column.second);
        if (RunWrite(c, statement))
            NoteInsertedPictures(c, table, *record);
    } else {
        c.writeFailed = true;
    }
    Notify("insert");
}

void Database::Commit()
{
    DatabaseConnection& c = *m_connection;
    if (!c.Open())
        return;
    // Pictures leave their data in their rows only when this commit put it
    // there: a transaction the engine ended by itself may have undone it.
    auto saved = std::exchange(c.savedPictures, {});
    if (c.writeFailed) {
        if (!sqlite3_get_autocommit(c.db))
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        c.rowidNames.clear();
        c.writeFailed = false;
        c.Fail(SQLITE_ABORT, "a write failed: the transaction was rolled back");
    } else if (sqlite3_get_autocommit(c.db)) {
        c.Succeed();
    } else if (sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        c.FailFromEngine();
    } else {
        for (const auto& [picture, stored] : saved)
            picture->_SavedIn(stored);
        c.Succeed();
    }
    Notify("commit");
}

void Database::Rollback()
{
    DatabaseConnection& c = *m_connection;
    if (!c.Open())
        return;
    if (!sqlite3_get_autocommit(c.db))
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    // A rolled-back change of a table's columns is undone with it.
    c.rowidNames.clear();
    c.savedPictures.clear();
    c.writeFailed = false;
    c.Succeed();
}

void Database::Close()
{
    DatabaseConnection& c = *m_connection;
    const bool wasOpen = c.db != nullptr;
    c.CloseHandle();
    c.Succeed();
    if (wasOpen)
        Notify("close");
}

std::optional<std::int64_t> Database::OthersCommitVersion()
{
    DatabaseConnection& c = *m_connection;
    if (!c.Open())
        return std::nullopt;
    // Asked while painting: a file another program holds answers nothing
    // rather than a wait.
    sqlite3_busy_timeout(c.db, 0);
    std::optional<std::int64_t> version;
    Statement statement;
    if (Prepare(c, "PRAGMA data_version", statement)) {
        if (sqlite3_step(statement) == SQLITE_ROW) {
            version = sqlite3_column_int64(statement, 0);
            c.Succeed();
        } else {
            c.FailFromEngine();
        }
    }
    sqlite3_busy_timeout(c.db, c.busyWaitMs);
    return version;
}

std::chrono::milliseconds Database::WaitWhenBusy(std::chrono::milliseconds wait)
{
    DatabaseConnection& c = *m_connection;
    const std::chrono::milliseconds before(c.busyWaitMs);
    c.busyWaitMs = static_cast<int>(wait.count());
    if (c.db)
        sqlite3_busy_timeout(c.db, c.busyWaitMs);
    return before;
}

bool Database::Writable() const { return m_connection->db && sqlite3_db_readonly(m_connection->db, "main") == 0; }

bool Database::Error() const { return m_connection->errorCode != SQLITE_OK; }

int Database::ErrorCode() const { return m_connection->errorCode; }

std::string Database::ErrorMessage() const { return m_connection->errorMessage; }

sqlite3* Database::handle() const { return m_connection->db; }

// ---- SQLiteDatabase ------------------------------------------------------------

SQLiteDatabase::SQLiteDatabase() = default;

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> FileAt(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
}

} // namespace

bool SQLiteDatabase::StillTheConnectedFile() const
{
    return m_connection->db && m_file && m_connectedFile && FileAt(m_file->NativePath()) == m_connectedFile;
}

bool SQLiteDatabase::Connect()
{
    DatabaseConnection& c = *m_connection;
    CloseQuietly(c);
    if (!m_file) {
        c.Fail(SQLITE_MISUSE, "no database file");
        return false;
    }
    // Opened without SQLITE_OPEN_CREATE: a missing file stays missing.
    sqlite3* db = OpenFile(c, m_file->NativePath());
    if (!db)
        return false;
    // The engine reads the file's header only when first asked; a file that is
    // no database must fail here and not at the first select.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        c.Fail(sqlite3_errcode(db), sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return false;
    }
    c.db = db;
    // The engine holds the file open by now; a file put at the path later
    // is another.
    m_connectedFile = FileAt(m_file->NativePath());
    c.Succeed();
    return true;
}

bool SQLiteDatabase::CreateDatabaseFile()
{
    DatabaseConnection& c = *m_connection;
    CloseQuietly(c);
    if (!m_file) {
        c.Fail(SQLITE_MISUSE, "no database file");
        return false;
    }
    const std::string& path = m_file->NativePath();
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        c.Fail(SQLITE_CANTOPEN, "something exists already at \"" + path + "\"");
        return false;
    }
    // A journal without its database would be played back into the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        c.Fail(SQLITE_CANTOPEN, std::strerror(errno));
        return false;
    }
    ::close(fd);
    sqlite3* db = OpenFile(c, path);
    if (!db) {
        ::unlink(path.c_str());
        return false;
    }
    c.db = db;
    m_connectedFile = FileAt(path);
    c.Succeed();
    Notify("create");
    return true;
}

void SetDatabaseObserverForTesting(std::function<void(const char* operation)> observer)
{
    // The one replaced goes outside the lock.
    std::lock_guard lock(g_observerMutex);
    std::swap(g_observer, observer);
}

void SetSelectObserverForTesting(std::function<void(const std::string& statement)> observer)
{
    std::lock_guard lock(g_observerMutex);
    std::swap(g_selectObserver, observer);
}

// ---- ReadTransaction ------------------------------------------------------------------------

ReadTransaction::ReadTransaction(Database& db) : m_db(db)
{
    DatabaseConnection& c = *m_db.m_connection;
    if (!c.Open())
        return;
    // Within a transaction already, reads see its version.
    if (!sqlite3_get_autocommit(c.db)) {
        m_began = true;
        m_nested = true;
        return;
    }
    c.savedPictures.clear();
    // A deferred transaction reads nothing until its first read: that read
    // takes the version the rest see.
    if (sqlite3_exec(c.db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        m_began = true;
        c.Succeed();
        return;
    }
    c.FailFromEngine();
    if (!sqlite3_get_autocommit(c.db))
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

ReadTransaction::~ReadTransaction()
{
    if (!m_began || m_nested)
        return;
    DatabaseConnection& c = *m_db.m_connection;
    if (c.db && !sqlite3_get_autocommit(c.db))
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    c.savedPictures.clear();
}

// ---- Transaction ----------------------------------------------------------------------------

Transaction::Transaction(Database& db) : m_db(db)
{
    DatabaseConnection& c = *m_db.m_connection;
    if (!c.Open() || !sqlite3_get_autocommit(c.db))
        return;
    Notify("begin");
    c.savedPictures.clear();
    if (sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        c.writeFailed = false;
        c.Succeed();
        return;
    }
    c.FailFromEngine();
    c.writeFailed = true;
}

Transaction::~Transaction()
{
    if (!m_ended)
        m_db.Rollback();
}

bool Transaction::Commit()
{
    m_ended = true;
    if (!m_db.Error())
        m_db.Commit();
    if (!m_db.Error())
        return true;
    m_problem = m_db.ErrorInPlainWords();
    if (m_problem.empty())
        m_problem = "the file could not be written";
    m_db.Rollback();
    return false;
}

} // namespace wl

namespace wl {

// ---- Savepoint ------------------------------------------------------------------------------

Savepoint::Savepoint(Database& db) : m_db(db)
{
    DatabaseConnection& c = *m_db.m_connection;
    m_savedPicturesBefore = c.savedPictures.size();
    // Within a transaction that has failed already there is nothing to keep
    // apart: Release reports that failure.
    if (!c.Open() || c.writeFailed)
        return;
    if (sqlite3_exec(c.db, "SAVEPOINT wl_part", nullptr, nullptr, nullptr) != SQLITE_OK) {
        c.FailFromEngine();
        c.writeFailed = true;
    }
}

Savepoint::~Savepoint()
{
    if (!m_ended)
        Release();
}

bool Savepoint::Release()
{
    if (m_ended)
        return m_problem.empty();
    m_ended = true;
    DatabaseConnection& c = *m_db.m_connection;
    if (!c.Open()) {
        m_problem = "the file is not open";
        return false;
    }
    const bool inside = !sqlite3_get_autocommit(c.db);
    if (!c.writeFailed && !m_db.Error() && inside &&
        sqlite3_exec(c.db, "RELEASE wl_part", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (!c.writeFailed && !m_db.Error())
        c.FailFromEngine();
    // Its pictures were not written, whatever becomes of the rest.
    c.savedPictures.resize(std::min(c.savedPictures.size(), m_savedPicturesBefore));
    m_problem = m_db.ErrorInPlainWords();
    if (m_problem.empty())
        m_problem = "the file could not be written";
    m_damaged = m_db.ErrorIsDamage();
    // After a damaged page, a failed disk or no memory the engine's
    // transaction cannot go on, even where it is still open: every later
    // statement in it fails the same way.
    const int primary = m_db.ErrorCode() & 0xff;
    const bool unusable = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
                          primary == SQLITE_FULL || primary == SQLITE_NOMEM;
    // Undone alone, unless the savepoint never began within a good transaction.
    if (inside && !unusable &&
        sqlite3_exec(c.db, "ROLLBACK TO wl_part; RELEASE wl_part", nullptr, nullptr, nullptr) == SQLITE_OK) {
        c.writeFailed = false;
        c.Succeed();
    } else if (!inside || unusable) {
        m_transactionLost = true;
        c.writeFailed = true;
    }
    return false;
}

} // namespace wl
