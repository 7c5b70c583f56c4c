#pragma once

#include <memory>
#include <string>

#include "server/storage/SqlConnection.h"

// Opens the database a location names: a "postgresql://" or "postgres://" URI on PostgreSQL, anything else
// the path of an SQLite file (created when missing). Any thread; the connection belongs to the caller.
class ConnectionFactory {
public:
    // The open connection, or null with `error` set.
    static std::unique_ptr<SqlConnection> open(const std::string& location, std::string& error);
};
