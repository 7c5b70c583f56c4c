/*
 * Reads a number out of a result, and runs deferred statements at once for connections that send
 * nothing ahead.
 */
#include "server/storage/SqlConnection.h"

#include <cstdlib>

int64_t SqlResult::scalar(int64_t fallback) const {
    if (rows.empty() || rows[0].empty() || !rows[0][0]) return fallback;
    return std::strtoll(rows[0][0]->c_str(), nullptr, 10);
}

SqlConnection::~SqlConnection() = default;

bool SqlConnection::defer(const std::string& sql, const std::vector<SqlValue>& params, SqlCheck check) {
    SqlResult result = execute(sql, params);
    // `check` only sees the answer of a statement that succeeded.
    return result.ok && (!check || check(result));
}
