#pragma once

#include <map>
#include <memory>
#include <string>

#include "server/SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

// An SQLite database file in write-ahead-log mode with full synchronisation, so that every committed
// transaction survives a crash or power loss. Several server processes may share the file (writers wait
// for each other). Prepared statements are kept for reuse. One thread at a time.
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
    explicit SqliteConnection(sqlite3* db) : _db(db) {}
    sqlite3_stmt* prepare(const std::string& sql, std::string& error);

    sqlite3* _db;
    std::map<std::string, sqlite3_stmt*> _statements;
};
