// The SQL files of the processing centre (schema and routine bodies), compiled into the generator.
#pragma once

namespace hub::dbgen {

struct TEmbeddedSqlFile {
    const char* Name; // path below database/, "schema/10_tables.sql"
    const char* Text;
};

// Every file in load order, ended by {nullptr, nullptr}.
extern const TEmbeddedSqlFile kEmbeddedSql[];

} // namespace hub::dbgen
