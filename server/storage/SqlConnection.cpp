#include "server/storage/SqlConnection.h"

#include <cstdlib>

#include "server/storage/PostgresConnection.h"
#include "server/storage/SqliteConnection.h"

int64_t SqlResult::scalar(int64_t fallback) const {
    if (rows.empty() || rows[0].empty() || !rows[0][0]) return fallback;
    return std::strtoll(rows[0][0]->c_str(), nullptr, 10);
}

SqlConnection::~SqlConnection() = default;

std::unique_ptr<SqlConnection> SqlConnection::open(const std::string& location, std::string& error) {
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) {
        return PostgresConnection::open(location, error);
    }
    return SqliteConnection::open(location, error);
}
