// Reads routine files (packages, procedures, functions and package variables written as SQL steps
// with --@ directives) and installs them into the routine catalogue of a processing-centre database.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace hub::dbgen {

struct TRoutineParam {
    std::string Name;
    std::string DataType;  // INTEGER, FLOAT, STRING, DATETIME, CURSOR
    std::string Direction; // IN, OUT, INOUT
};

struct TRoutineColumn {
    std::string Param; // the cursor parameter's name or RESULT
    std::string Name;
    std::string DataType;
    int Size = 0;
};

struct TRoutineStep {
    std::string Target; // empty: run for its effect
    std::string Sql;
    int Line = 0; // line of the --@step directive, for messages
};

struct TRoutine {
    std::string Package; // empty for a standalone function
    std::string Name;
    std::string Kind;       // PROCEDURE or FUNCTION
    std::string ResultType; // functions only
    std::string Description;
    std::vector<TRoutineParam> Params;
    std::vector<TRoutineColumn> Columns;
    std::vector<TRoutineStep> Steps;
    std::string File;
    int Line = 0;
    std::string FullName() const { return Package.empty() ? Name : Package + "." + Name; }
};

struct TPackageVar {
    std::string Package, Name, DataType, ValueSql;
    std::string File;
    int Line = 0;
};

class TRoutineCatalogue {
public:
    // Parses one routine file; throws std::runtime_error naming the file and line of a bad directive.
    void Parse(const std::string& fileName, const std::string& text);
    // Writes every parsed routine and variable into the SYS_ catalogue tables of db.
    void Install(sqlite3* db) const;
    // Prepares every step and variable statement against db and compares the statements with the
    // declarations: unknown :PARAMS, cursor columns that differ from the declared ones, targets that
    // are not OUT parameters. Throws std::runtime_error listing every fault found.
    void Check(sqlite3* db) const;

    const std::vector<TRoutine>& Routines() const { return FRoutines; }
    const std::vector<TPackageVar>& Vars() const { return FVars; }

private:
    std::vector<TRoutine> FRoutines;
    std::vector<TPackageVar> FVars;
};

// Creates the catalogue tables (SYS_ROUTINES, SYS_ROUTINE_PARAMS, SYS_ROUTINE_COLUMNS,
// SYS_ROUTINE_STEPS, SYS_PACKAGE_VARS) in db.
void CreateCatalogueTables(sqlite3* db);

// Registers stand-ins of the driver's SQL functions (SESSION_USER, SYSDATE, BITAND, QUERY_COLUMN_JSON) on a
// connection that is not the driver's, so that bodies can be prepared and views used.
void RegisterDriverFunctions(sqlite3* db, const std::string& user, const std::string& now);

// Runs sql (several statements) on db; throws std::runtime_error with what and SQLite's message.
void ExecSql(sqlite3* db, const std::string& sql, const std::string& what);

} // namespace hub::dbgen
