// Loads a processing-centre database built by the generator into a PostgreSQL database: the
// server's schema and routines (database/pg), the rows of every table by COPY, and a check that every
// catalogue routine exists on the server with its declared parameters and columns.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace hub::dbgen {

struct TPgLoadOptions {
    std::string Uri;                 // libpq URI of the target database
    std::string Schema = "HUB";      // the working schema to create
    std::vector<std::string> Grants; // server roles that get the rights of console users
};

// Creates the schema, the package schemas and the routines on the server and copies every table of
// source into it, all in one transaction; throws std::runtime_error naming the server (never the
// password) and what failed. The schema must not exist yet.
void LoadIntoPostgres(sqlite3* source, const TPgLoadOptions& options);

} // namespace hub::dbgen
