#include "server/storage/PostgresConnection.h"

#include <libpq-fe.h>

#include <cstdlib>

PostgresConnection::~PostgresConnection() {
    PQfinish(_connection);
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const std::string& uri, std::string& error) {
    PGconn* connection = PQconnectdb(uri.c_str());
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        // libpq's message names the host and the failure, never the password.
        error = connection ? PQerrorMessage(connection) : "out of memory";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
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

std::string PostgresConnection::numberPlaceholders(const std::string& sql) {
    std::string out;
    int next = 1;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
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

SqlResult PostgresConnection::execute(const std::string& sql, const std::vector<SqlValue>& params) {
    SqlResult result;
    auto found = _prepared.find(sql);
    if (found == _prepared.end()) {
        const std::string name = "s" + std::to_string(_prepared.size() + 1);
        PGresult* prepared = PQprepare(_connection, name.c_str(), numberPlaceholders(sql).c_str(),
                                       static_cast<int>(params.size()), nullptr);
        const bool ok = prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK;
        if (!ok) result.error = PQerrorMessage(_connection);
        PQclear(prepared);
        if (!ok) return result;
        found = _prepared.emplace(sql, name).first;
    }
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
        if (const auto* number = std::get_if<int64_t>(&params[i])) {
            texts[i] = std::to_string(*number);
            values[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            values[i] = text->c_str();
        }
    }
    PGresult* answer = PQexecPrepared(_connection, found->second.c_str(), static_cast<int>(params.size()),
                                      values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = answer ? PQresultStatus(answer) : PGRES_FATAL_ERROR;
    result.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!result.ok) {
        result.error = PQerrorMessage(_connection);
        while (!result.error.empty() && result.error.back() == '\n') result.error.pop_back();
    } else {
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
        result.affected = std::strtoll(PQcmdTuples(answer), nullptr, 10);
    }
    PQclear(answer);
    return result;
}

bool PostgresConnection::begin() {
    if (PQstatus(_connection) != CONNECTION_OK) {
        // Prepared statements die with the old session.
        PQreset(_connection);
        _prepared.clear();
        if (PQstatus(_connection) != CONNECTION_OK) return false;
    }
    return execute("BEGIN").ok;
}

bool PostgresConnection::commit() {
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
    if (PQtransactionStatus(_connection) != PQTRANS_IDLE) execute("ROLLBACK");
}
