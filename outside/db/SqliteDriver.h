// The embedded SQLite driver: an in-memory main database with the processing centre's file attached
// under the working schema's name, and the runner of the routine catalogue stored in that file.
#pragma once

#include <functional>
#include <memory>

#include "outside/db/Driver.h"

namespace hub::db {

// Opens the database file of the parameters under their schema and logs in as their user; throws
// EDatabaseError naming the file when it is missing, unreadable, not a database or holds no routine
// catalogue, the schema when its name is not a plain identifier, the user when the login is refused.
std::unique_ptr<TDriver> OpenSqliteDriver(const TConnectParams& params);

// Rewrites calls of catalogue functions written the server's way ("HUB.REQUEST(...)",
// "HUB.PARAM_PACK.F(...)", "PARAM_PACK.F(...)") into calls of the driver's CALL_ROUTINE function.
// isSchema tells whether the first part of a two-part name is a schema (else it is a package of
// contextSchema); isRoutine whether (schema, package, name) names a catalogue routine. Exposed for
// tests.
std::string RewriteRoutineCalls(const std::string& sql, const std::string& contextSchema,
                                const std::function<bool(const std::string&)>& isSchema,
                                const std::function<bool(const std::string&, const std::string&,
                                                         const std::string&)>& isRoutine);

} // namespace hub::db
