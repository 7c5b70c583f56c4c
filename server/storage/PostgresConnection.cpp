/*
 * Runs SQL through libpq in two modes that share one cache of prepared statements. Directly, a
 * statement is prepared and executed with a wait for each answer. In a pipelined transaction,
 * messages are sent ahead and noted in _awaited, and sync() later reads the answers in that same
 * order, handing each to the entry at the front. The first failure sets _pipelineFailed, which
 * refuses further statements until rollback() or the next beginPipelined(). Both commit() and
 * rollback() leave pipeline mode again.
 */
#include "server/storage/PostgresConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace {

void trimEnd(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
}

// The parameters as libpq takes them: text, or null for NULL. `texts` keeps the numbers' digits.
std::vector<const char*> parameterValues(const std::vector<SqlValue>& params, std::vector<std::string>& texts) {
    // Sized once, before pointers are taken: growing the vector later would move the strings, and
    // the pointers into short ones would dangle.
    texts.assign(params.size(), std::string());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
        if (const auto* number = std::get_if<int64_t>(&params[i])) {
            texts[i] = std::to_string(*number);
            values[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            // This points into the caller's `params`, so they must outlive the returned array, as
            // must `texts`.
            values[i] = text->c_str();
        }
    }
    return values;
}

}  // namespace

PostgresConnection::~PostgresConnection() {
    PQfinish(_connection);
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const std::string& uri, std::string& error) {
    PGconn* connection = PQconnectdb(uri.c_str());
    // A failed connect still returns an object that holds the message and must be finished; null
    // means that memory ran out, and PQfinish accepts null.
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        // libpq's message names the host and the failure, never the password.
        error = connection ? PQerrorMessage(connection) : "out of memory";
        trimEnd(error);
        PQfinish(connection);
        return nullptr;
    }
    std::unique_ptr<PostgresConnection> result(new PostgresConnection(connection));
    // Notices (such as "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    result->execute("SET client_min_messages TO warning");
    return result;
}

// For example, "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
std::string PostgresConnection::numberPlaceholders(const std::string& sql) {
    std::string out;
    int next = 1;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            // A doubled quote inside a literal closes it and reopens it at the next character, so
            // the text after it still counts as quoted.
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += "$" + std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

// Reads the answer without freeing it; PQclear stays with the caller. A null answer counts as a
// fatal error.
SqlResult PostgresConnection::resultOf(PGresult* answer, PGconn* connection) {
    SqlResult result;
    const ExecStatusType status = answer ? PQresultStatus(answer) : PGRES_FATAL_ERROR;
    result.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!result.ok) {
        const char* message = answer ? PQresultErrorMessage(answer) : nullptr;
        // The answer's own message comes first. A statement skipped by an aborted pipeline has
        // none, so it gets a fixed text; otherwise the connection's last error has to serve.
        result.error = message && *message ? message
                       : status == PGRES_PIPELINE_ABORTED ? "not run: an earlier statement of the pipeline failed"
                                                          : PQerrorMessage(connection);
        trimEnd(result.error);
        return result;
    }
    const int rows = PQntuples(answer);
    const int columns = PQnfields(answer);
    result.rows.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        SqlRow row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (!PQgetisnull(answer, r, c)) {
                row[static_cast<size_t>(c)] =
                    std::string(PQgetvalue(answer, r, c), static_cast<size_t>(PQgetlength(answer, r, c)));
            }
        }
        result.rows.push_back(std::move(row));
    }
    // PQcmdTuples gives text, which is empty for commands such as BEGIN; strtoll turns that into
    // 0.
    result.affected = std::strtoll(PQcmdTuples(answer), nullptr, 10);
    return result;
}

// The returned pointer leads into _prepared. Map entries stay in place when others are added, so
// it holds until the entry is erased or the map is cleared.
const std::string* PostgresConnection::statementName(const std::string& sql, size_t parameters,
                                                     std::string& error) {
    auto found = _prepared.find(sql);
    if (found != _prepared.end()) return &found->second;
    const std::string name = "s" + std::to_string(_nextName++);
    const std::string numbered = numberPlaceholders(sql);
    if (_pipelined) {
        if (!PQsendPrepare(_connection, name.c_str(), numbered.c_str(), static_cast<int>(parameters), nullptr)) {
            error = PQerrorMessage(_connection);
            return nullptr;
        }
        // Queued before the statement that uses it, because sync() matches answers to entries
        // purely by order.
        Awaited prepared;
        prepared.kind = Awaited::Kind::Prepare;
        prepared.sql = sql;
        _awaited.push_back(std::move(prepared));
    } else {
        PGresult* prepared =
            PQprepare(_connection, name.c_str(), numbered.c_str(), static_cast<int>(parameters), nullptr);
        const bool ok = prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK;
        if (!ok) error = PQerrorMessage(_connection);
        PQclear(prepared);
        // Nothing is cached on failure, so the next call tries again, under a new number.
        if (!ok) return nullptr;
    }
    // In the pipeline the name is cached before the server has confirmed it, so later statements
    // can use it at once; sync() erases it if the prepare fails.
    return &_prepared.emplace(sql, name).first->second;
}

SqlResult PostgresConnection::execute(const std::string& sql, const std::vector<SqlValue>& params) {
    SqlResult result;
    if (_pipelined) {
        if (_pipelineFailed) {
            result.error = "not run: an earlier statement of the pipeline failed";
            return result;
        }
        // Everything sent ahead goes with it: one round trip.
        Awaited read;
        // Points at a local, which is sound because sync() below either fills it or drops its
        // entry before this method returns.
        read.out = &result;
        if (!send(sql, params, std::move(read))) return result;
        sync();
        // Still empty when sync() gave up before reaching this answer. A result that is ok does
        // not vouch for the writes deferred before it: a check that failed shows only in
        // _pipelineFailed, and commit() then refuses.
        if (!result.ok && result.error.empty()) result.error = "not run: the pipeline failed";
        return result;
    }
    const std::string* name = statementName(sql, params.size(), result.error);
    if (!name) {
        trimEnd(result.error);
        return result;
    }
    std::vector<std::string> texts;
    const std::vector<const char*> values = parameterValues(params, texts);
    PGresult* answer = PQexecPrepared(_connection, name->c_str(), static_cast<int>(params.size()), values.data(),
                                      nullptr, nullptr, 0);
    result = resultOf(answer, _connection);
    PQclear(answer);
    return result;
}

bool PostgresConnection::defer(const std::string& sql, const std::vector<SqlValue>& params, SqlCheck check) {
    if (!_pipelined) return SqlConnection::defer(sql, params, std::move(check));
    if (_pipelineFailed) return false;
    Awaited deferred;
    // The check runs when sync() reads the answer, so whatever it refers to must live until then.
    // A true return here means only that the statement was sent.
    deferred.check = std::move(check);
    return send(sql, params, std::move(deferred));
}

bool PostgresConnection::send(const std::string& sql, const std::vector<SqlValue>& params, Awaited awaited) {
    std::string error;
    const std::string* name = statementName(sql, params.size(), error);
    std::vector<std::string> texts;
    const std::vector<const char*> values = parameterValues(params, texts);
    // libpq copies the values into its buffer here (it writes them out at the next sync, or sooner when the
    // buffer is full); the answers of deferred writes are a few bytes each, so neither side's buffer fills
    // while the other waits.
    if (!name || !PQsendQueryPrepared(_connection, name->c_str(), static_cast<int>(params.size()), values.data(),
                                      nullptr, nullptr, 0)) {
        _pipelineFailed = true;
        // Without a name the prepare could not be sent, and statementName() has already supplied
        // the message.
        if (awaited.out) awaited.out->error = name ? PQerrorMessage(_connection) : error;
        return false;
    }
    _awaited.push_back(std::move(awaited));
    return true;
}

bool PostgresConnection::sync() {
    if (_awaited.empty()) return !_pipelineFailed;
    if (!PQpipelineSync(_connection)) {
        // Nothing more can be read on this connection: whatever waits failed.
        _awaited.clear();
        _pipelineFailed = true;
        return false;
    }
    // The marker goes last, so the loop ends once its answer is read. On a fresh connection,
    // beginPipelined() and then execute() of a new query queue Prepare, Statement, Prepare,
    // Statement, Sync: five entries read in one go.
    _awaited.push_back(Awaited{Awaited::Kind::Sync, {}, nullptr, {}});
    while (!_awaited.empty()) {
        Awaited awaited = std::move(_awaited.front());
        _awaited.pop_front();
        PGresult* answer = PQgetResult(_connection);
        if (!answer) {
            // Only a lost connection ends the answers early.
            _awaited.clear();
            _pipelineFailed = true;
            return false;
        }
        const ExecStatusType status = PQresultStatus(answer);
        if (awaited.kind == Awaited::Kind::Sync) {
            // The sync's own answer ends its part of the pipeline (no null follows it).
            if (status != PGRES_PIPELINE_SYNC) _pipelineFailed = true;
            PQclear(answer);
            continue;
        }
        if (awaited.kind == Awaited::Kind::Prepare) {
            if (status != PGRES_COMMAND_OK) {
                _pipelineFailed = true;
                // Also reached when an earlier failure made the server skip this prepare. The name
                // does not exist there, so it must be forgotten or later uses would fail.
                _prepared.erase(awaited.sql);
            }
        } else {
            SqlResult result = resultOf(answer, _connection);
            // The check sees only results that are ok, and runs before the result is moved out to
            // the reader.
            if (!result.ok || (awaited.check && !awaited.check(result))) _pipelineFailed = true;
            if (awaited.out) *awaited.out = std::move(result);
        }
        PQclear(answer);
        // Each statement's answers end with a null.
        if (PGresult* extra = PQgetResult(_connection)) {
            PQclear(extra);
            _pipelineFailed = true;
        }
        if (PQstatus(_connection) != CONNECTION_OK) {
            _awaited.clear();
            _pipelineFailed = true;
            return false;
        }
    }
    return !_pipelineFailed;
}

bool PostgresConnection::flush() {
    // Outside the pipeline each answer was already read when its statement ran, so nothing is left
    // to wait for.
    return !_pipelined || sync();
}

void PostgresConnection::endPipeline() {
    if (!_pipelined) return;
    // libpq refuses to leave pipeline mode while answers are outstanding, so they are read first.
    if (!_awaited.empty()) sync();
    _pipelined = false;
    _awaited.clear();
    if (PQpipelineStatus(_connection) != PQ_PIPELINE_OFF && !PQexitPipelineMode(_connection)) {
        // Answers the connection cannot account for: start over on a fresh one.
        PQreset(_connection);
        _prepared.clear();
    }
}

bool PostgresConnection::reconnect() {
    // PQstatus reports only what libpq has noticed: a link that dropped silently still counts as
    // good until a statement fails on it.
    if (PQstatus(_connection) == CONNECTION_OK) return true;
    // Prepared statements die with the old session.
    PQreset(_connection);
    _prepared.clear();
    return PQstatus(_connection) == CONNECTION_OK;
}

bool PostgresConnection::beginPipelined() {
    if (_pipelined) endPipeline();
    // Needs a live connection with no transaction open; otherwise this returns false without
    // entering the pipeline.
    if (!_pipelining || !reconnect() || PQtransactionStatus(_connection) != PQTRANS_IDLE || !PQenterPipelineMode(_connection))
        return false;
    _pipelined = true;
    _pipelineFailed = false;
    // BEGIN is only queued here; if it fails, that shows at the first sync.
    return defer("BEGIN");
}

bool PostgresConnection::begin() {
    if (_pipelined) endPipeline();
    if (!reconnect()) return false;
    return execute("BEGIN").ok;
}

bool PostgresConnection::commit() {
    if (_pipelined) {
        // Only a transaction whose every statement is known to have worked is committed.
        if (!sync() || PQtransactionStatus(_connection) != PQTRANS_INTRANS) {
            rollback();
            return false;
        }
        const bool committed = execute("COMMIT").ok && !_pipelineFailed;
        endPipeline();
        return committed;
    }
    // COMMIT of a failed transaction "succeeds" as a rollback: catch that first.
    if (PQtransactionStatus(_connection) == PQTRANS_INERROR) {
        rollback();
        return false;
    }
    if (execute("COMMIT").ok) return true;
    rollback();
    return false;
}

void PostgresConnection::rollback() {
    if (_pipelined) {
        // Read what is still on its way, then end the transaction on a clean pipeline.
        sync();
        // execute() refuses to run while this flag is set, so ROLLBACK would never be sent.
        _pipelineFailed = false;
        execute("ROLLBACK");
        endPipeline();
        return;
    }
    // A failed transaction is not idle either: it stays open on the server until this ROLLBACK.
    if (PQtransactionStatus(_connection) != PQTRANS_IDLE) execute("ROLLBACK");
}
