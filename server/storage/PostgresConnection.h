#pragma once

#include <map>
#include <memory>
#include <string>

#include "server/storage/SqlConnection.h"

struct pg_conn;

// A connection to a PostgreSQL server (libpq). Statements are prepared once under generated names with the
// "?" placeholders turned into $1, $2, ...; a broken connection is re-established before the next
// transaction. One thread at a time.
class PostgresConnection : public SqlConnection {
public:
    // Connects with a "postgresql://" URI.
    static std::unique_ptr<PostgresConnection> open(const std::string& uri, std::string& error);
    ~PostgresConnection() override;

    SqlResult execute(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    bool begin() override;
    bool commit() override;
    void rollback() override;
    const char* dialect() const override { return "postgresql"; }

    // `sql` with each "?" outside quotes replaced by $1, $2, ... in order.
    static std::string numberPlaceholders(const std::string& sql);

private:
    explicit PostgresConnection(pg_conn* connection) : _connection(connection) {}

    pg_conn* _connection;
    std::map<std::string, std::string> _prepared;  // SQL -> statement name
};
