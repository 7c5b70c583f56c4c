#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "server/storage/SqlConnection.h"

struct pg_conn;
struct pg_result;

// A connection to a PostgreSQL server (libpq). Statements are prepared once under generated names with the
// "?" placeholders turned into $1, $2, ...; a broken connection is re-established before the next
// transaction. A pipelined transaction (libpq's pipeline mode) sends statements without waiting for their
// answers: deferred ones go out with the next statement whose answer is read, so a batch of requests costs
// about one round trip per read instead of one per statement. One thread at a time.
class PostgresConnection : public SqlConnection {
public:
    // Connects with a "postgresql://" URI.
    static std::unique_ptr<PostgresConnection> open(const std::string& uri, std::string& error);
    ~PostgresConnection() override;

    SqlResult execute(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    bool defer(const std::string& sql, const std::vector<SqlValue>& params = {}, SqlCheck check = {}) override;
    bool flush() override;
    bool beginPipelined() override;
    bool begin() override;
    bool commit() override;
    void rollback() override;
    const char* dialect() const override { return "postgresql"; }

    // Whether beginPipelined may use the pipeline (on by default; off: every statement waits for its answer,
    // as a benchmark compares).
    void setPipelining(bool on) { _pipelining = on; }

    // `sql` with each "?" outside quotes replaced by $1, $2, ... in order.
    static std::string numberPlaceholders(const std::string& sql);

private:
    // A message sent in the pipeline whose answer has not been read yet, in the order sent.
    struct Awaited {
        enum class Kind { Prepare, Statement, Sync } kind = Kind::Statement;
        // Prepare: the statement's SQL (forgotten again if it does not prepare).
        std::string sql;
        // Statement: where a read's result goes, or what a deferred one must have answered.
        SqlResult* out = nullptr;
        SqlCheck check;
    };

    explicit PostgresConnection(pg_conn* connection) : _connection(connection) {}
    // Reconnects a broken connection; false when it stays broken.
    bool reconnect();
    // The prepared statement's name for `sql`, preparing it first (in the pipeline: sent ahead).
    const std::string* statementName(const std::string& sql, size_t parameters, std::string& error);
    // Sends one statement into the pipeline.
    bool send(const std::string& sql, const std::vector<SqlValue>& params, Awaited awaited);
    // Sends a sync point and reads every answer awaited; false when the pipeline failed.
    bool sync();
    // Leaves pipeline mode (every answer read).
    void endPipeline();
    static SqlResult resultOf(pg_result* answer, pg_conn* connection);

    pg_conn* _connection;
    std::map<std::string, std::string> _prepared;  // SQL -> statement name
    size_t _nextName = 1;
    bool _pipelining = true;
    bool _pipelined = false;
    // A statement of the pipelined transaction failed or its check did not hold (or the connection broke).
    bool _pipelineFailed = false;
    std::deque<Awaited> _awaited;
};
