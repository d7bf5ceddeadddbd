#pragma once
// The store's database: one SQLite file behind a small record-set interface.
//
// Writes are transactional: the first write after connecting (or after a
// commit) begins a transaction, Commit ends it, and Close or the end of the
// object without a Commit rolls it back. A transaction in which a write failed
// is rolled back by Commit, which then reports the error, so the file never
// holds part of one. Values always travel as bound parameters; only table and
// column names given by program code are written into statements.

#include "platform/core/runtime.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace wl {

class FolderItem;
class Picture;
struct DatabaseConnection;
struct RecordSetState;
class StoredValue;

// One value as the engine keeps it.
struct DatabaseValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    // Text, blob bytes, or the text of a real.
    std::string bytes;
    // A large blob left in the file, read only when asked for; `bytes` is
    // then empty.
    std::shared_ptr<const StoredValue> stored;
};

// A row to insert: named columns in the order they were first set.
class DatabaseRecord {
public:
    void IntegerColumn(const std::string& name, std::int64_t value);
    void Column(const std::string& name, const std::string& value);
    // The picture encoded now, as `formatType` with `quality` (see
    // Picture::Encode); a nil picture stores NULL. A picture that cannot be
    // encoded (its data can no longer be read) throws the unsupported-format
    // exception and sets nothing.
    void PictureColumn(const std::string& name, const Ref<Picture>& picture, const std::string& formatType = "public.png",
                       int quality = -1);

    // Layer internals.
    const std::vector<std::pair<std::string, DatabaseValue>>& columns() const { return m_columns; }
    // Layer internals: the picture of each column set to its own data.
    const std::map<std::string, Ref<Picture>>& pictures() const { return m_pictures; }

private:
    void Set(const std::string& name, DatabaseValue value);
    std::vector<std::pair<std::string, DatabaseValue>> m_columns;
    std::map<std::string, Ref<Picture>> m_pictures;
};

// A field of a record set's current row, by column.
class DatabaseField {
public:
    DatabaseField(Ref<RecordSetState> state, int column);

    std::string Name() const;
    // The value as text: integers in decimal, NULL (or no row) as "".
    std::string StringValue() const;
    void StringValue(const std::string& value);
    std::int64_t IntegerValue() const;
    bool IsNull() const;
    // The stored picture data decoded; nil when it is NULL, empty or not a
    // picture, and when there is no row. A large picture's data stays in the
    // file until the picture is first drawn or encoded, and is then read as
    // the row holds it at that time.
    Ref<Picture> PictureValue() const;
    // The picture encoded (see Picture::Encode); a nil picture sets NULL. A
    // picture that cannot be encoded throws the unsupported-format exception
    // and leaves the field as it was.
    void PictureValue(const Ref<Picture>& picture, const std::string& formatType = "public.png", int quality = -1);

private:
    const DatabaseValue* Current() const;

    Ref<RecordSetState> m_state;
    int m_column;
};

// The rows that a select found, positioned on the first. Values set through
// the fields are written to the current row by Update. A record set that found
// no row still has its fields: they read as NULL, and Update writes nothing.
// Every record set holds its rows itself, so nothing stays open in the engine;
// only a large blob of a row that can be written back is left in the file,
// to be read when asked for.
class RecordSet {
public:
    explicit RecordSet(Ref<RecordSetState> state);
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    // The field of the selected column `name` (case does not matter); nil when
    // the select has no such column or the record set is closed.
    Ref<DatabaseField> Field(const std::string& name) const;
    int FieldCount() const;
    std::int64_t RecordCount() const;
    // True when there is no current row: none was found, or MoveNext went past
    // the last.
    bool EndOfFile() const;
    void MoveNext();

    // Begins changing the current row; values set but not yet updated are
    // dropped.
    void Edit();
    // Writes the values set since Edit that differ from those the current row
    // holds (byte for byte) to that row, by its rowid, within the database's
    // transaction; when none differs, nothing reaches the file. Only a record
    // set whose columns the engine reports as read from one table can be
    // updated; otherwise Update sets the database's error and writes nothing.
    // A row that is no longer in the table is an error too: the write failed.
    void Update();
    void Close();

private:
    Ref<RecordSetState> m_state;
};

class Database {
public:
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement that returns no rows.
    void SQLExecute(const std::string& statement);
    // Runs one select; nil when it fails. `forwardOnly` is accepted as the
    // program passes it; every record set can be read forward.
    Ref<RecordSet> SQLSelect(const std::string& statement, bool forwardOnly = false);
    // Inserts the record's columns as one row of `table`.
    void InsertRecord(const std::string& table, const Ref<DatabaseRecord>& record);
    void Commit();
    void Rollback();
    // Closes the file; what was not committed is rolled back.
    void Close();

    // The outcome of the last operation.
    bool Error() const;
    int ErrorCode() const;
    std::string ErrorMessage() const;
    // The last error as a user would put it ("the disk is full"); empty when
    // there is none.
    std::string ErrorInPlainWords() const;
    // The last error says that what was read is damaged: the rest of the
    // file may still be sound.
    bool ErrorIsDamage() const;
    // The last error says another program holds the file for now: the same
    // operation may go through a moment later.
    bool ErrorIsBusy() const;

    // How long an operation waits for a file another program holds before it
    // fails as busy; a second unless set. Gives the wait it replaces.
    std::chrono::milliseconds WaitWhenBusy(std::chrono::milliseconds wait);

    // A number that changes whenever another connection, of this process or
    // another, has committed to the file; this connection's own commits leave
    // it as it was. Nothing when it cannot be read (the file busy or gone);
    // it never waits for a file another program holds. Within a transaction,
    // it tells the version that transaction reads.
    std::optional<std::int64_t> OthersCommitVersion();
    // False when the file was opened for reading only (its permissions did
    // not allow writing then): every write through this connection fails.
    bool Writable() const;

    // Layer internals.
    sqlite3* handle() const;

protected:
    friend class Transaction;
    friend class ReadTransaction;
    friend class Savepoint;
    Database();
    Ref<DatabaseConnection> m_connection;
};

// The writes made through a database from its start to its Commit, all or
// none: Commit keeps them unless one failed, and a failed Commit, or the end
// of the guard without one, rolls them all back. The transaction takes the
// file for writing at once, before anything is read through it, so that no
// other program's commit can land between what it reads and what it writes;
// when the file cannot be taken, every write fails and Commit says why.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // True when every write reached the file; otherwise rolled back, with
    // Problem() saying why in plain words.
    bool Commit();
    const std::string& Problem() const { return m_problem; }

private:
    Database& m_db;
    bool m_ended = false;
    std::string m_problem;
};

// Operations through a database wait this long for a file another program
// holds, until the guard ends and their wait is what it was.
class WaitingWhenBusy {
public:
    WaitingWhenBusy(Database& db, std::chrono::milliseconds wait) : m_db(db), m_before(db.WaitWhenBusy(wait)) {}
    ~WaitingWhenBusy() { m_db.WaitWhenBusy(m_before); }
    WaitingWhenBusy(const WaitingWhenBusy&) = delete;
    WaitingWhenBusy& operator=(const WaitingWhenBusy&) = delete;

private:
    Database& m_db;
    std::chrono::milliseconds m_before;
};

// Reads that see one version of the file, whatever other programs commit
// meanwhile: the file is read as it stood when the guard began, until it ends.
// Within a transaction already, it is part of that one.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    // False when the file could not be read; the database's error says why.
    bool Began() const { return m_began; }

private:
    Database& m_db;
    bool m_began = false;
    bool m_nested = false;
};

// Writes within a transaction that stand or fall together, apart from the
// rest of it: a failed one is undone alone, and the transaction goes on.
class Savepoint {
public:
    explicit Savepoint(Database& db);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // True when every write since the savepoint reached the file; otherwise
    // they are undone, with Problem() saying why in plain words, and the
    // database is ready for the transaction's other writes.
    bool Release();
    const std::string& Problem() const { return m_problem; }
    // After a failed Release: the whole transaction is lost (the engine
    // undid it, or a damaged page or a failed disk left it unusable), its
    // other writes with it; it can only be rolled back.
    bool TransactionLost() const { return m_transactionLost; }
    // After a failed Release: what failed was damaged in the file, not the
    // file's writing as a whole.
    bool Damaged() const { return m_damaged; }

private:
    Database& m_db;
    bool m_ended = false;
    // The pictures written before it, which its undoing leaves alone.
    std::size_t m_savedPicturesBefore = 0;
    bool m_transactionLost = false;
    bool m_damaged = false;
    std::string m_problem;
};

// A database in a single file.
class SQLiteDatabase : public Database {
public:
    SQLiteDatabase();

    Ref<FolderItem> DatabaseFile() const { return m_file; }
    void DatabaseFile(Ref<FolderItem> file) { m_file = std::move(file); }

    // Opens DatabaseFile, which must exist and be a database; never creates
    // one. False when it cannot, with nothing changed on disk.
    bool Connect();
    // Creates DatabaseFile as a new, empty database and opens it. Never
    // replaces anything: false when an item exists at the path, or when the
    // file cannot be made.
    bool CreateDatabaseFile();

    // True while DatabaseFile's path still names the file this connection
    // opened, not another put in its place, nor nothing. Asked of the path
    // alone: opening the file beside the engine would drop its locks.
    bool StillTheConnectedFile() const;

private:
    Ref<FolderItem> m_file;
    // The device and inode of the file connected to.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_connectedFile;
};

// Runs `handler` on the user-interface thread, from its event loop, when a
// large value read from the store when it was needed proves to be no longer
// the one its row held when it was selected, or no longer there: another
// program changed or deleted the row meanwhile. That read then finds the
// value missing. Null removes it.
void SetStoredValueChangedHandler(std::function<void()> handler);

// Called with the name of each operation that reaches the file ("create",
// "execute", "insert", "update", "commit", "close"), after it has run, and
// with "begin" just before a transaction takes the file; null removes it.
// Lets tests stop a process, or let another write, at a chosen point.
void SetDatabaseObserverForTesting(std::function<void(const char* operation)> observer);

// Called with the text of each select, before it runs, on the thread that runs
// it; null removes it. Lets tests see which thread reads which rows.
void SetSelectObserverForTesting(std::function<void(const std::string& statement)> observer);

} // namespace wl
