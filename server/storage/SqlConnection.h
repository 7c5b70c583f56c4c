#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A parameter of a statement: NULL, an integer or a text.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;
// One result row: each column as text, or nothing for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

// The outcome of one statement.
struct SqlResult {
    bool ok = false;
    // What the database said when !ok (never holds parameter values).
    std::string error;
    std::vector<SqlRow> rows;
    // Rows inserted, updated or deleted.
    int64_t affected = 0;

    // The first column of the first row as an integer; `fallback` when there is none.
    int64_t scalar(int64_t fallback = 0) const;
};

// What a statement sent ahead must have answered (it may take the rows); false fails the transaction.
using SqlCheck = std::function<bool(SqlResult& result)>;

// One connection to the game's database, SQLite or PostgreSQL. Statements are written once, with "?"
// placeholders, in the SQL both databases understand; values only ever travel as parameters.
// One thread at a time.
class SqlConnection {
public:
    virtual ~SqlConnection();


    // Runs one statement with its parameters.
    virtual SqlResult execute(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // A statement whose answer is not needed at once: in a pipelined transaction it is sent ahead and its
    // answer (with `check`, run on the answer of a statement that succeeded) is only known by the next
    // `execute`, `flush` or the commit; true then means "sent". Otherwise it runs at once and the result is
    // whether it succeeded and `check` held. Whatever `check` refers to must outlive the next `flush`.
    virtual bool defer(const std::string& sql, const std::vector<SqlValue>& params = {}, SqlCheck check = {});
    // Waits for the answers of every statement sent ahead; false when one failed or its check did not hold.
    virtual bool flush() { return true; }
    // Starts a write transaction whose statements may be sent ahead without waiting for each answer (one
    // round trip for many statements; PostgreSQL's pipeline mode). False when the connection has no such
    // mode (SQLite: a statement costs no round trip) or the database is unavailable; use `begin` then.
    // A statement that fails in it leaves the transaction good only for `rollback`.
    virtual bool beginPipelined() { return false; }
    // Starts a transaction that will write (SQLite takes the write lock at once, so a batch never fails
    // halfway on a busy database).
    virtual bool begin() = 0;
    // Makes the transaction durable; false when it could not (the transaction is then rolled back).
    virtual bool commit() = 0;
    virtual void rollback() = 0;
    // "sqlite" or "postgresql".
    virtual const char* dialect() const = 0;
};
