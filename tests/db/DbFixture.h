// A small processing-centre database for the access-layer tests: the routine catalogue, two tables
// and a few routines, written into a temporary file.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace hub::db::test {

// sqlite3_exec runs every statement of sql in turn and stops at the first failure. The thrown
// message carries SQLite's text, or "?" when there is none, followed by the whole SQL. The error
// buffer is released with sqlite3_free before the throw.
inline void ExecOrThrow(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(msg + " in " + sql);
    }
}

// A temporary folder removed at the end of the test.
class TTempDir {
public:
    TTempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so tmpl must stay writable; data() on a non-const
        // string gives that.
        std::string tmpl = (std::filesystem::temp_directory_path() / "hubdb-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    // Removes the folder and every file the test created in it.
    ~TTempDir() { std::filesystem::remove_all(path_); }
    // Only builds the path; the file itself is not created.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Catalogue tables that describe routines as data. SYS_ROUTINES is keyed by (PACKAGE, NAME), and
// routines outside any package use the empty package name. Parameters carry their POSITION and
// DIRECTION. Cursor columns are stored per cursor parameter, or per RESULT for a cursor-returning
// function. Steps are numbered SQL statements whose TARGET names the output that receives their
// result, or is NULL. Package variables keep the SQL that yields their value.
inline const char* kCatalogueDdl = R"SQL(
CREATE TABLE SYS_ROUTINES (PACKAGE TEXT NOT NULL, NAME TEXT NOT NULL, KIND TEXT NOT NULL,
  RESULT_TYPE TEXT, DESCRIPTION TEXT NOT NULL, PRIMARY KEY (PACKAGE, NAME));
CREATE TABLE SYS_ROUTINE_PARAMS (PACKAGE TEXT NOT NULL, ROUTINE TEXT NOT NULL, POSITION INTEGER NOT NULL,
  NAME TEXT NOT NULL, DATA_TYPE TEXT NOT NULL, DIRECTION TEXT NOT NULL, PRIMARY KEY (PACKAGE, ROUTINE, NAME));
CREATE TABLE SYS_ROUTINE_COLUMNS (PACKAGE TEXT NOT NULL, ROUTINE TEXT NOT NULL, PARAM TEXT NOT NULL,
  POSITION INTEGER NOT NULL, NAME TEXT NOT NULL, DATA_TYPE TEXT NOT NULL, SIZE INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (PACKAGE, ROUTINE, PARAM, POSITION));
CREATE TABLE SYS_ROUTINE_STEPS (PACKAGE TEXT NOT NULL, ROUTINE TEXT NOT NULL, STEP INTEGER NOT NULL,
  TARGET TEXT, SQL TEXT NOT NULL, PRIMARY KEY (PACKAGE, ROUTINE, STEP));
CREATE TABLE SYS_PACKAGE_VARS (PACKAGE TEXT NOT NULL, NAME TEXT NOT NULL, DATA_TYPE TEXT NOT NULL,
  VALUE_SQL TEXT NOT NULL, PRIMARY KEY (PACKAGE, NAME));
)SQL";

// Must run after kCatalogueDdl, because it fills those tables. The trigger refuses NAME 'bad', so
// ADD_TWO fails on its second step when P_SECOND is 'bad'. BAD_CURSOR declares only ID while its
// step selects ID and NAME. Row 3 has a NULL DATEOF. ADD_ROW's count after one insert is 3 + 1 =
// 4. REQUEST yields 1 only when P_NAME is PARAM_PACK in any case. SYSDATE, SESSION_USER and
// QUERY_COLUMN_JSON are not SQLite built-ins, so those steps run only on a connection that
// registers them.
inline const char* kRoutinesSql = R"SQL(
CREATE TABLE T_ROWS (ID INTEGER PRIMARY KEY, NAME TEXT, AMOUNT REAL, DATEOF TEXT);
CREATE TRIGGER T_ROWS_CHECK BEFORE INSERT ON T_ROWS WHEN NEW.NAME = 'bad'
  BEGIN SELECT RAISE(ABORT, 'name "bad" is refused'); END;
INSERT INTO T_ROWS VALUES (1, 'Альфа', 10.5, '2024-01-15 10:00:00'), (2, 'beta', -3, '2024-02-01 00:00:00'),
  (3, 'Гамма', 0, NULL);
CREATE TABLE T_TICKS (GUID_SERVICE TEXT, NAME_QUERY TEXT, ROWID_QUERY TEXT, KIND TEXT);
CREATE TABLE T_RCHECK_QUERIES (GUID_SERVICE TEXT, NAME_QUERY TEXT);
CREATE VIEW V_GROUP AS SELECT ID, NAME AS WHO FROM T_ROWS;

INSERT INTO SYS_ROUTINES VALUES
  ('TEST_PACK', 'GET_ROWS', 'PROCEDURE', NULL, 'rows from an id on'),
  ('TEST_PACK', 'ADD_ROW', 'PROCEDURE', NULL, 'adds a row, returns the row count'),
  ('TEST_PACK', 'ADD_TWO', 'PROCEDURE', NULL, 'adds two rows, the second may fail'),
  ('TEST_PACK', 'ROW_NAME', 'FUNCTION', 'STRING', 'name of a row'),
  ('TEST_PACK', 'ROWS_OF', 'FUNCTION', 'CURSOR', 'rows as the result cursor'),
  ('TEST_PACK', 'BAD_CURSOR', 'PROCEDURE', NULL, 'a cursor with an undescribed column'),
  ('TEST_PACK', 'NOW_AND_DATE', 'PROCEDURE', NULL, 'the session clock and a date echo'),
  ('', 'GET_USER', 'FUNCTION', 'STRING', 'the session user'),
  ('', 'REQUEST', 'FUNCTION', 'INTEGER', '1 when the object is available'),
  ('TEMP_SELECT_PACK', 'RCHECK_ALL', 'PROCEDURE', NULL, 'ticks the rows of a query'),
  ('TEMP_SELECT_PACK', 'GET_RCHECK_QUERYLIST', 'FUNCTION', 'CURSOR', 'queries whose ticks are kept');
INSERT INTO SYS_ROUTINE_PARAMS VALUES
  ('TEST_PACK', 'GET_ROWS', 1, 'P_MIN', 'INTEGER', 'IN'),
  ('TEST_PACK', 'GET_ROWS', 2, 'P_DATASET', 'CURSOR', 'OUT'),
  ('TEST_PACK', 'ADD_ROW', 1, 'P_ID', 'INTEGER', 'IN'),
  ('TEST_PACK', 'ADD_ROW', 2, 'P_NAME', 'STRING', 'IN'),
  ('TEST_PACK', 'ADD_ROW', 3, 'P_COUNT', 'INTEGER', 'OUT'),
  ('TEST_PACK', 'ADD_TWO', 1, 'P_ID', 'INTEGER', 'IN'),
  ('TEST_PACK', 'ADD_TWO', 2, 'P_SECOND', 'STRING', 'IN'),
  ('TEST_PACK', 'ROW_NAME', 1, 'P_ID', 'INTEGER', 'IN'),
  ('TEST_PACK', 'BAD_CURSOR', 1, 'P_DATASET', 'CURSOR', 'OUT'),
  ('TEST_PACK', 'NOW_AND_DATE', 1, 'P_DATE', 'DATETIME', 'IN'),
  ('TEST_PACK', 'NOW_AND_DATE', 2, 'P_NOW', 'DATETIME', 'OUT'),
  ('TEST_PACK', 'NOW_AND_DATE', 3, 'P_ECHO', 'DATETIME', 'OUT'),
  ('', 'REQUEST', 1, 'P_TYPE', 'STRING', 'IN'),
  ('', 'REQUEST', 2, 'P_KIND', 'STRING', 'IN'),
  ('', 'REQUEST', 3, 'P_NAME', 'STRING', 'IN'),
  ('', 'REQUEST', 4, 'P_OWNER', 'STRING', 'IN'),
  ('TEMP_SELECT_PACK', 'RCHECK_ALL', 1, 'PGUID_SERVICE', 'STRING', 'IN'),
  ('TEMP_SELECT_PACK', 'RCHECK_ALL', 2, 'PNAME_QUERY', 'STRING', 'IN'),
  ('TEMP_SELECT_PACK', 'RCHECK_ALL', 3, 'PSQL', 'STRING', 'IN'),
  ('TEMP_SELECT_PACK', 'RCHECK_ALL', 4, 'PTYPERCHECK', 'STRING', 'IN'),
  ('TEMP_SELECT_PACK', 'GET_RCHECK_QUERYLIST', 1, 'PGUID_SERVICE', 'STRING', 'IN');
INSERT INTO SYS_ROUTINE_COLUMNS VALUES
  ('TEST_PACK', 'GET_ROWS', 'P_DATASET', 1, 'ID', 'INTEGER', 0),
  ('TEST_PACK', 'GET_ROWS', 'P_DATASET', 2, 'NAME', 'STRING', 50),
  ('TEST_PACK', 'GET_ROWS', 'P_DATASET', 3, 'AMOUNT', 'FLOAT', 0),
  ('TEST_PACK', 'GET_ROWS', 'P_DATASET', 4, 'DATEOF', 'DATETIME', 0),
  ('TEST_PACK', 'ROWS_OF', 'RESULT', 1, 'ID', 'INTEGER', 0),
  ('TEST_PACK', 'ROWS_OF', 'RESULT', 2, 'NAME', 'STRING', 50),
  ('TEST_PACK', 'BAD_CURSOR', 'P_DATASET', 1, 'ID', 'INTEGER', 0),
  ('TEMP_SELECT_PACK', 'GET_RCHECK_QUERYLIST', 'RESULT', 1, 'NAME_QUERY', 'STRING', 50);
INSERT INTO SYS_ROUTINE_STEPS VALUES
  ('TEST_PACK', 'GET_ROWS', 1, 'P_DATASET', 'SELECT ID, NAME, AMOUNT, DATEOF FROM T_ROWS WHERE ID >= :P_MIN ORDER BY ID'),
  ('TEST_PACK', 'ADD_ROW', 1, NULL, 'INSERT INTO T_ROWS (ID, NAME) VALUES (:P_ID, :P_NAME)'),
  ('TEST_PACK', 'ADD_ROW', 2, 'P_COUNT', 'SELECT count(*) FROM T_ROWS'),
  ('TEST_PACK', 'ADD_TWO', 1, NULL, 'INSERT INTO T_ROWS (ID, NAME) VALUES (:P_ID, ''first'')'),
  ('TEST_PACK', 'ADD_TWO', 2, NULL, 'INSERT INTO T_ROWS (ID, NAME) VALUES (:P_ID + 1, :P_SECOND)'),
  ('TEST_PACK', 'ROW_NAME', 1, 'RESULT', 'SELECT NAME FROM T_ROWS WHERE ID = :P_ID'),
  ('TEST_PACK', 'ROWS_OF', 1, 'RESULT', 'SELECT ID, NAME FROM T_ROWS ORDER BY ID'),
  ('TEST_PACK', 'BAD_CURSOR', 1, 'P_DATASET', 'SELECT ID, NAME FROM T_ROWS'),
  ('TEST_PACK', 'NOW_AND_DATE', 1, 'P_NOW', 'SELECT SYSDATE()'),
  ('TEST_PACK', 'NOW_AND_DATE', 2, 'P_ECHO', 'SELECT :P_DATE'),
  ('', 'GET_USER', 1, 'RESULT', 'SELECT SESSION_USER()'),
  ('', 'REQUEST', 1, 'RESULT', 'SELECT CASE WHEN upper(:P_NAME) = ''PARAM_PACK'' THEN 1 ELSE 0 END'),
  ('TEMP_SELECT_PACK', 'RCHECK_ALL', 1, NULL,
   'INSERT INTO T_TICKS SELECT :PGUID_SERVICE, :PNAME_QUERY, value, :PTYPERCHECK FROM json_each(QUERY_COLUMN_JSON(:PSQL, ''ROWID_QUERY''))'),
  ('TEMP_SELECT_PACK', 'GET_RCHECK_QUERYLIST', 1, 'RESULT',
   'SELECT NAME_QUERY FROM T_RCHECK_QUERIES WHERE GUID_SERVICE = :PGUID_SERVICE');
INSERT INTO SYS_PACKAGE_VARS VALUES
  ('TEST_PACK', 'DIGITS', 'INTEGER', 'SELECT 2'),
  ('TEMP_SELECT_PACK', 'CNSTALL', 'STRING', 'SELECT ''ALL'''),
  ('TEMP_SELECT_PACK', 'CNSTNOT', 'STRING', 'SELECT ''NOT'''),
  ('TEMP_SELECT_PACK', 'CNSTINVERT', 'STRING', 'SELECT ''INVERT''');
)SQL";

// Writes the test database into path; extraSql runs after the standard content.
inline void CreateFixtureDatabase(const std::string& path, const std::string& extraSql = "")
{
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it is missing. The CREATE TABLE statements fail on a file
    // that already holds these tables, so path must be fresh.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
    try {
        // Everything is written in one transaction, so either all of the content is committed or
        // none of it is.
        ExecOrThrow(db, "BEGIN");
        ExecOrThrow(db, kCatalogueDdl);
        ExecOrThrow(db, kRoutinesSql);
        // extraSql runs inside the same transaction and after the standard content, so it can add
        // rows and routines to those tables.
        if (!extraSql.empty())
            ExecOrThrow(db, extraSql);
        ExecOrThrow(db, "COMMIT");
    } catch (...) {
        // The connection is closed before the rethrow, and closing it with the transaction still
        // open undoes everything written so far.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

} // namespace hub::db::test
