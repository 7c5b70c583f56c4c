#include "server/storage/ConnectionFactory.h"

#include "server/storage/PostgresConnection.h"
#include "server/storage/SqliteConnection.h"

std::unique_ptr<SqlConnection> ConnectionFactory::open(const std::string& location, std::string& error) {
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) {
        return PostgresConnection::open(location, error);
    }
    return SqliteConnection::open(location, error);
}
