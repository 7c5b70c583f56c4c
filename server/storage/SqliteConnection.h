#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/storage/SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

// An SQLite database file in write-ahead-log mode with full synchronisation, so that every committed
// transaction survives a crash or power loss. Several server processes may share the file (writers wait
// for each other). Prepared statements are kept for reuse. One thread at a time. A file database copies its
// log back into the file on a thread of its own, so that a commit only appends to the log.
class SqliteConnection : public SqlConnection {
public:
    // Opens or creates the file at `path` (":memory:" for a private in-memory database).
    static std::unique_ptr<SqliteConnection> open(const std::string& path, std::string& error);
    ~SqliteConnection() override;

    SqlResult execute(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    bool begin() override;
    bool commit() override;
    void rollback() override;
    const char* dialect() const override { return "sqlite"; }

private:
    // Log pages after which the checkpoint thread copies the log into the file, and after which a commit
    // does it itself because that thread has fallen behind.
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kInlineCheckpointPages = 4 * kCheckpointPages;

    explicit SqliteConnection(sqlite3* db) : _db(db) {}
    sqlite3_stmt* prepare(const std::string& sql, std::string& error);
    // Starts the checkpoint thread on its own connection to `path`; false when it cannot open one.
    bool checkpointInBackground(const std::string& path, std::string& error);
    // After each commit (SQLite's log hook): wakes the checkpoint thread once the log has grown enough.
    static int onLogWritten(void* self, sqlite3* db, const char* name, int pages);
    void runCheckpoints();

    sqlite3* _db;
    std::map<std::string, sqlite3_stmt*> _statements;
    sqlite3* _checkpointDb = nullptr;
    std::thread _checkpointer;
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointWake;
    bool _checkpointWanted = false;
    bool _checkpointStop = false;
};
