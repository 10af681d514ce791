// The PostgreSQL driver: a libpq connection to a processing centre on a database server, its
// routines called as server functions (packages are schemas), cursors streamed row by row.
#pragma once

#include <memory>
#include <string>

#include "outside/db/Driver.h"

namespace hub::db {

// True when the database name is a libpq URI ("postgresql://..." or "postgres://...").
bool IsPostgresUri(const std::string& database);

// Connects to the server named by params.Database (a libpq URI; password from the URI, the
// environment or the password file) and binds the session to the working schema. The login is the
// server's role of the connection: params.User names it when the URI does not. Throws
// EDatabaseError naming the server (never the password) when the server cannot be reached, refuses
// the login, or holds no schema or routine catalogue.
std::unique_ptr<TDriver> OpenPgDriver(const TConnectParams& params);

// The URI as it may be shown: user, host, port and database, without a password.
std::string PgDisplayName(const std::string& uri);

// Rewrites ":NAME" parameters of a statement into "$n" and returns the names in order of number;
// quoted texts, quoted names, comments and "::" casts are left alone. Exposed for tests.
std::string PgNumberParams(const std::string& sql, std::vector<std::string>& names);

} // namespace hub::db
