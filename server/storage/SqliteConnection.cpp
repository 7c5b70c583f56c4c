/*
 * Runs statements on an SQLite database and copies its write-ahead log back into the file. `open`
 * sets up the connection and, for a file, starts a thread with a second connection; after a commit
 * SQLite calls `onLogWritten`, which normally just raises a flag for `runCheckpoints` to act on.
 * `execute` serves callers and the transaction methods alike, drawing compiled statements from
 * `prepare`. The two threads share the flags, the mutex and the condition variable, while each
 * keeps to its own database handle.
 */
#include "server/storage/SqliteConnection.h"

#include <sqlite3.h>

SqliteConnection::~SqliteConnection() {
    if (_checkpointer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_checkpointMutex);
            // Set under the mutex, so the thread cannot test the flag, miss the change and then
            // sleep through the wake-up.
            _checkpointStop = true;
        }
        _checkpointWake.notify_one();
        _checkpointer.join();
    }
    sqlite3_close(_checkpointDb);
    // Statements go before their connection: `sqlite3_close` refuses to close one that still has
    // any.
    for (auto& entry : _statements) sqlite3_finalize(entry.second);
    sqlite3_close(_db);
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        // A failed open usually still hands out a handle, which has to be closed; closing null
        // does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
    sqlite3_busy_timeout(db, 10000);
    // WAL lets readers of other processes go on while we write; FULL syncs the log at every commit, which is
    // what makes a commit durable in WAL mode.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        SqlResult result = connection->execute(pragma);
        if (!result.ok) {
            error = result.error;
            return nullptr;
        }
    }
    // The name is empty for an in-memory database, which has no log to copy and gets no thread.
    const char* file = sqlite3_db_filename(db, "main");
    if (file && *file && !connection->checkpointInBackground(file, error)) return nullptr;
    return connection;
}

bool SqliteConnection::checkpointInBackground(const std::string& path, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &_checkpointDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = _checkpointDb ? sqlite3_errmsg(_checkpointDb) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(_checkpointDb, 10000);
    // Our own hook replaces SQLite's automatic checkpoint inside the commit.
    sqlite3_wal_hook(_db, &SqliteConnection::onLogWritten, this);
    _checkpointer = std::thread([this]() { runCheckpoints(); });
    return true;
}

int SqliteConnection::onLogWritten(void* self, sqlite3* db, const char* name, int pages) {
    auto* connection = static_cast<SqliteConnection*>(self);
    // The larger limit is tested first: 999 pages do nothing, 1000 to 3999 wake the thread, 4000
    // or more are copied here, on the committing thread.
    if (pages >= kInlineCheckpointPages) {
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kCheckpointPages) {
        {
            std::lock_guard<std::mutex> lock(connection->_checkpointMutex);
            connection->_checkpointWanted = true;
        }
        connection->_checkpointWake.notify_one();
    }
    return SQLITE_OK;
}

void SqliteConnection::runCheckpoints() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_checkpointMutex);
            _checkpointWake.wait(lock, [this]() { return _checkpointStop || _checkpointWanted; });
            if (_checkpointStop) return;
            // Cleared before the copy, so a commit that lands during it asks for another round.
            _checkpointWanted = false;
        }
        // A read first: a connection sees the file is in log mode only once it has read it. Passive: copies
        // what no reader still needs and never waits for the writer.
        sqlite3_exec(_checkpointDb, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(_checkpointDb, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql, std::string& error) {
    // Keyed by the exact text, so values belong in parameters: text that varied per call would add
    // an entry each time.
    auto found = _statements.find(sql);
    if (found != _statements.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        error = sqlite3_errmsg(_db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    _statements.emplace(sql, statement);
    return statement;
}

SqlResult SqliteConnection::execute(const std::string& sql, const std::vector<SqlValue>& params) {
    SqlResult result;
    sqlite3_stmt* statement = prepare(sql, result.error);
    if (!statement) return result;
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        if (const auto* number = std::get_if<int64_t>(&params[i])) {
            sqlite3_bind_int64(statement, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }
    int status;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        SqlRow row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) continue;
            // Text first, length second: this call converts a number to text, and the byte count
            // is then that of the text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            row[static_cast<size_t>(c)] =
                std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, c)));
        }
        result.rows.push_back(std::move(row));
    }
    result.ok = status == SQLITE_DONE;
    if (!result.ok) result.error = sqlite3_errmsg(_db);
    result.affected = sqlite3_changes(_db);
    // A statement must be reset before it can be bound again; the reset keeps the old values,
    // hence the clearing too.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
}

bool SqliteConnection::begin() {
    return execute("BEGIN IMMEDIATE").ok;
}

bool SqliteConnection::commit() {
    if (execute("COMMIT").ok) return true;
    // A COMMIT refused as busy leaves the transaction open.
    rollback();
    return false;
}

void SqliteConnection::rollback() {
    // SQLite ends the transaction itself after some errors, and a ROLLBACK outside one would fail.
    if (!sqlite3_get_autocommit(_db)) execute("ROLLBACK");
}
