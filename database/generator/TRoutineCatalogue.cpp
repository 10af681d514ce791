/*
 * Reads routine definitions written as SQL files with --@ directives, stores them in SQLite
 * catalogue tables and checks them against a prepared database. Parse walks the lines as a small
 * state machine: --@routine and --@var open an entry, the other directives add to the current
 * routine, and plain lines extend the SQL of the last step or variable. Install writes the parsed
 * routines and variables into the five tables that CreateCatalogueTables creates, so those tables
 * must exist first. Check prepares every step and variable on the given connection, which must
 * already hold the tables and functions the bodies name, including those added by
 * RegisterDriverFunctions.
 */
#include "database/generator/TRoutineCatalogue.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>

#include "outside/db/SqliteToChar.h"

namespace hub::dbgen {

namespace {

// Goes through unsigned char so that bytes above 127 never reach std::toupper as negative values.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Returns an empty string for blank input; otherwise it cuts spaces, tabs, CR and LF from both
// ends.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits on any run of whitespace, so no word is ever empty.
std::vector<std::string> Words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Value types serve variables and cursor columns; parameters and function results may also be
// CURSOR.
const std::set<std::string> kValueTypes = {"INTEGER", "FLOAT", "STRING", "DATETIME"};
const std::set<std::string> kParamTypes = {"INTEGER", "FLOAT", "STRING", "DATETIME", "CURSOR"};

// Ends a step or variable text: drops the trailing ";" and blanks.
std::string CleanSql(const std::string& sql)
{
    // Removes repeated trailing semicolons together with the blanks between them: "SELECT 1 ; ;\n"
    // becomes "SELECT 1".
    std::string s = Trim(sql);
    while (!s.empty() && s.back() == ';')
        s = Trim(s.substr(0, s.size() - 1));
    return s;
}

// Owns one prepared statement and keeps the return code of prepare. On failure Get returns null
// and finalizing does nothing. Tail points into the caller's string, which must outlive the TStmt.
class TStmt {
public:
    TStmt(sqlite3* db, const std::string& sql) { FRc = sqlite3_prepare_v2(db, sql.c_str(), -1, &FStmt, &FTail); }
    ~TStmt() { sqlite3_finalize(FStmt); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    int Rc() const { return FRc; }
    sqlite3_stmt* Get() const { return FStmt; }
    const char* Tail() const { return FTail; }

private:
    sqlite3_stmt* FStmt = nullptr;
    const char* FTail = nullptr;
    int FRc = 0;
};

// Returns the string attached as user data. SESSION_USER and SYSDATE both use this function, each
// with its own string.
void SessionUserFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* user = static_cast<std::string*>(sqlite3_user_data(ctx));
    sqlite3_result_text(ctx, user->c_str(), -1, SQLITE_TRANSIENT);
}

void BitAndFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Returns NULL when either argument is NULL, otherwise the 64-bit AND of the two; for example,
    // BITAND(6, 3) is 2.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) & sqlite3_value_int64(argv[1]));
}

} // namespace

// Runs every statement in sql. On failure it frees SQLite's message and throws it prefixed by
// what, using a generic text when SQLite gave none.
void ExecSql(sqlite3* db, const std::string& sql, const std::string& what)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = what + ": " + (err ? err : "unknown SQLite error");
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

void RegisterDriverFunctions(sqlite3* db, const std::string& user, const std::string& now)
{
    // The strings live as long as the connection: they are released by the destructor callback.
    auto* u = new std::string(Upper(user));
    // SYSDATE returns the given now text unchanged on every call on this connection.
    auto* n = new std::string(now);
    auto del = [](void* p) { delete static_cast<std::string*>(p); };
    sqlite3_create_function_v2(db, "SESSION_USER", 0, SQLITE_UTF8, u, SessionUserFunc, nullptr, nullptr, del);
    sqlite3_create_function_v2(db, "SYSDATE", 0, SQLITE_UTF8, n, SessionUserFunc, nullptr, nullptr, del);
    // The driver runs the query text; for preparing bodies an empty list is enough.
    sqlite3_create_function_v2(db, "QUERY_COLUMN_JSON", 2, SQLITE_UTF8, nullptr,
                               [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_text(ctx, "[]", -1, SQLITE_STATIC); },
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "BITAND", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, BitAndFunc,
                               nullptr, nullptr, nullptr);
    hub::db::RegisterSqliteToChar(db);
}

// The primary keys make Install throw on a duplicate row: two routines with the same package and
// name, two parameters with the same name, or two columns at the same position of one cursor.
void CreateCatalogueTables(sqlite3* db)
{
    ExecSql(db, R"(
CREATE TABLE SYS_ROUTINES (
  PACKAGE     TEXT NOT NULL,
  NAME        TEXT NOT NULL,
  KIND        TEXT NOT NULL CHECK (KIND IN ('PROCEDURE', 'FUNCTION')),
  RESULT_TYPE TEXT,
  DESCRIPTION TEXT NOT NULL,
  PRIMARY KEY (PACKAGE, NAME));
CREATE TABLE SYS_ROUTINE_PARAMS (
  PACKAGE   TEXT NOT NULL,
  ROUTINE   TEXT NOT NULL,
  POSITION  INTEGER NOT NULL,
  NAME      TEXT NOT NULL,
  DATA_TYPE TEXT NOT NULL,
  DIRECTION TEXT NOT NULL,
  PRIMARY KEY (PACKAGE, ROUTINE, NAME));
CREATE TABLE SYS_ROUTINE_COLUMNS (
  PACKAGE   TEXT NOT NULL,
  ROUTINE   TEXT NOT NULL,
  PARAM     TEXT NOT NULL,
  POSITION  INTEGER NOT NULL,
  NAME      TEXT NOT NULL,
  DATA_TYPE TEXT NOT NULL,
  SIZE      INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (PACKAGE, ROUTINE, PARAM, POSITION));
CREATE TABLE SYS_ROUTINE_STEPS (
  PACKAGE TEXT NOT NULL,
  ROUTINE TEXT NOT NULL,
  STEP    INTEGER NOT NULL,
  TARGET  TEXT,
  SQL     TEXT NOT NULL,
  PRIMARY KEY (PACKAGE, ROUTINE, STEP));
CREATE TABLE SYS_PACKAGE_VARS (
  PACKAGE   TEXT NOT NULL,
  NAME      TEXT NOT NULL,
  DATA_TYPE TEXT NOT NULL,
  VALUE_SQL TEXT NOT NULL,
  PRIMARY KEY (PACKAGE, NAME));
)",
            "creating the routine catalogue");
}

// Adds to whatever earlier calls collected, so several files can be parsed into one catalogue, and
// duplicate routine names are caught across all of them.
void TRoutineCatalogue::Parse(const std::string& fileName, const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    TRoutine* routine = nullptr;
    std::string* sqlTarget = nullptr; // where plain lines go: a step's or a variable's SQL
    // Names the cursor that the following --@col lines belong to: RESULT for a function returning
    // CURSOR, otherwise the last CURSOR parameter. With --@param C1 CURSOR OUT followed by --@col
    // ID INTEGER, ID is filed under C1.
    std::string lastCursor;

    // Each parse error carries the file and line and stops the parse.
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(fileName + ":" + std::to_string(lineNo) + ": " + what);
    };

    while (std::getline(in, line)) {
        ++lineNo;
        std::string t = Trim(line);
        // A line that does not start with --@ after trimming is SQL. It is kept untrimmed for the
        // open step or variable; with no target open it must be blank or a -- comment.
        if (t.rfind("--@", 0) != 0) {
            if (sqlTarget)
                *sqlTarget += line + "\n";
            else if (!t.empty() && t.rfind("--", 0) != 0)
                fail("SQL outside of a --@step or --@var");
            continue;
        }
        std::vector<std::string> w = Words(t.substr(3));
        if (w.empty())
            fail("empty directive");
        std::string dir = w[0];
        if (dir == "routine") {
            if (w.size() < 3)
                fail("--@routine needs a name and PROCEDURE or FUNCTION");
            // A full name already declared, in this file or in one parsed before, fails and names
            // its first declaration.
            for (const auto& other : FRoutines)
                if (other.FullName() == Upper(w[1]))
                    fail(other.FullName() + " declared twice (first at " + other.File + ":" +
                         std::to_string(other.Line) + ")");
            FRoutines.emplace_back();
            routine = &FRoutines.back();
            routine->File = fileName;
            routine->Line = lineNo;
            std::string full = Upper(w[1]);
            size_t dot = full.find('.');
            // Without a dot the routine has an empty package; with one, everything before the
            // first dot is the package.
            if (dot == std::string::npos)
                routine->Name = full;
            else {
                routine->Package = full.substr(0, dot);
                routine->Name = full.substr(dot + 1);
            }
            routine->Kind = Upper(w[2]);
            if (routine->Kind != "PROCEDURE" && routine->Kind != "FUNCTION")
                fail("routine kind \"" + w[2] + "\" is neither PROCEDURE nor FUNCTION");
            // A procedure takes no result type, so any fourth word after PROCEDURE is ignored.
            if (routine->Kind == "FUNCTION") {
                if (w.size() < 4 || !kParamTypes.count(Upper(w[3])))
                    fail("function " + full + " needs a result type");
                routine->ResultType = Upper(w[3]);
                if (routine->ResultType == "CURSOR")
                    lastCursor = "RESULT";
                else
                    lastCursor.clear();
            } else
                lastCursor.clear();
            // A new routine closes the previous SQL target, so plain lines before its first
            // --@step fail.
            sqlTarget = nullptr;
        } else if (dir == "var") {
            if (w.size() != 3)
                fail("--@var needs PACKAGE.NAME and a type");
            std::string full = Upper(w[1]);
            size_t dot = full.find('.');
            if (dot == std::string::npos)
                fail("variable \"" + w[1] + "\" is not written as PACKAGE.NAME");
            if (!kValueTypes.count(Upper(w[2])))
                fail("variable type \"" + w[2] + "\" is unknown");
            FVars.push_back({full.substr(0, dot), full.substr(dot + 1), Upper(w[2]), "", fileName, lineNo});
            // Plain lines now build the variable's value SQL, and routine directives fail until
            // the next --@routine.
            sqlTarget = &FVars.back().ValueSql;
            routine = nullptr;
        } else {
            // description, param and col leave sqlTarget as it is, so plain lines that follow them
            // still extend the last step.
            if (!routine)
                fail("--@" + dir + " outside of a routine");
            if (dir == "description") {
                size_t p = t.find("description");
                // Takes the text after the word itself, so the description keeps its inner
                // spacing: "--@description Lists  cards" yields "Lists  cards".
                routine->Description = Trim(t.substr(p + 11));
            } else if (dir == "param") {
                if (w.size() != 4)
                    fail("--@param needs NAME TYPE DIRECTION");
                TRoutineParam p{Upper(w[1]), Upper(w[2]), Upper(w[3])};
                if (!kParamTypes.count(p.DataType))
                    fail("parameter type \"" + w[2] + "\" is unknown");
                if (p.Direction != "IN" && p.Direction != "OUT" && p.Direction != "INOUT")
                    fail("parameter direction \"" + w[3] + "\" is unknown");
                // Later --@col lines are filed under this cursor.
                if (p.DataType == "CURSOR")
                    lastCursor = p.Name;
                routine->Params.push_back(p);
            } else if (dir == "col") {
                if (w.size() != 3 && w.size() != 4)
                    fail("--@col needs NAME TYPE [SIZE]");
                if (lastCursor.empty())
                    fail("--@col before any cursor parameter or cursor result");
                TRoutineColumn c{lastCursor, Upper(w[1]), Upper(w[2]), w.size() == 4 ? std::stoi(w[3]) : 0};
                if (!kValueTypes.count(c.DataType))
                    fail("column type \"" + w[2] + "\" is unknown");
                routine->Columns.push_back(c);
            } else if (dir == "step") {
                // An optional second word names the output this step fills; without it the step
                // has no target. The line number is kept for messages from Check.
                routine->Steps.push_back({w.size() > 1 ? Upper(w[1]) : "", "", lineNo});
                sqlTarget = &routine->Steps.back().Sql;
            } else
                fail("unknown directive --@" + dir);
        }
    }
    // Trailing semicolons and blanks are removed only after every line is in, because a step's
    // text grows one line at a time.
    for (auto& r : FRoutines) {
        for (auto& s : r.Steps)
            s.Sql = CleanSql(s.Sql);
    }
    for (auto& v : FVars)
        v.ValueSql = CleanSql(v.ValueSql);
}

void TRoutineCatalogue::Install(sqlite3* db) const
{
    // Prepares one INSERT, lets bindAll bind its values and steps it once. A failed prepare, or a
    // step that does not end in SQLITE_DONE (a key violation, say), throws with SQLite's message.
    auto run = [&](const char* sql, auto bindAll) {
        TStmt st(db, sql);
        if (st.Rc() != SQLITE_OK)
            throw std::runtime_error(std::string("catalogue: ") + sqlite3_errmsg(db));
        bindAll(st.Get());
        if (sqlite3_step(st.Get()) != SQLITE_DONE)
            throw std::runtime_error(std::string("catalogue: ") + sqlite3_errmsg(db));
    };
    auto text = [](sqlite3_stmt* s, int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how long
        // the string lives.
        sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT);
    };
    for (const auto& r : FRoutines) {
        run("INSERT INTO SYS_ROUTINES VALUES (?, ?, ?, ?, ?)", [&](sqlite3_stmt* s) {
            text(s, 1, r.Package);
            text(s, 2, r.Name);
            text(s, 3, r.Kind);
            // An empty result type, as a procedure has, is stored as NULL.
            if (r.ResultType.empty())
                sqlite3_bind_null(s, 4);
            else
                text(s, 4, r.ResultType);
            text(s, 5, r.Description);
        });
        // Parameters are numbered from 1 in declaration order.
        int pos = 0;
        for (const auto& p : r.Params) {
            ++pos;
            run("INSERT INTO SYS_ROUTINE_PARAMS VALUES (?, ?, ?, ?, ?, ?)", [&](sqlite3_stmt* s) {
                text(s, 1, r.Package);
                text(s, 2, r.Name);
                sqlite3_bind_int(s, 3, pos);
                text(s, 4, p.Name);
                text(s, 5, p.DataType);
                text(s, 6, p.Direction);
            });
        }
        std::string lastParam;
        for (const auto& c : r.Columns) {
            // Parse files the columns of one cursor one after another, so the numbering restarts
            // at 1 whenever the cursor changes: C1 with ID and NAME gets 1 and 2, and C2 with X
            // gets 1.
            if (c.Param != lastParam) {
                lastParam = c.Param;
                pos = 0;
            }
            ++pos;
            run("INSERT INTO SYS_ROUTINE_COLUMNS VALUES (?, ?, ?, ?, ?, ?, ?)", [&](sqlite3_stmt* s) {
                text(s, 1, r.Package);
                text(s, 2, r.Name);
                text(s, 3, c.Param);
                sqlite3_bind_int(s, 4, pos);
                text(s, 5, c.Name);
                text(s, 6, c.DataType);
                sqlite3_bind_int(s, 7, c.Size);
            });
        }
        // Steps are numbered from 1 in file order, and an empty target is stored as NULL.
        pos = 0;
        for (const auto& st : r.Steps) {
            ++pos;
            run("INSERT INTO SYS_ROUTINE_STEPS VALUES (?, ?, ?, ?, ?)", [&](sqlite3_stmt* s) {
                text(s, 1, r.Package);
                text(s, 2, r.Name);
                sqlite3_bind_int(s, 3, pos);
                if (st.Target.empty())
                    sqlite3_bind_null(s, 4);
                else
                    text(s, 4, st.Target);
                text(s, 5, st.Sql);
            });
        }
    }
    for (const auto& v : FVars) {
        run("INSERT INTO SYS_PACKAGE_VARS VALUES (?, ?, ?, ?)", [&](sqlite3_stmt* s) {
            text(s, 1, v.Package);
            text(s, 2, v.Name);
            text(s, 3, v.DataType);
            text(s, 4, v.ValueSql);
        });
    }
}

// Collects every problem first and then throws once with the full list.
void TRoutineCatalogue::Check(sqlite3* db) const
{
    std::vector<std::string> faults;
    std::set<std::string> seen;
    for (const auto& r : FRoutines) {
        std::string where = r.File + ":" + std::to_string(r.Line) + ": " + r.FullName();
        if (!seen.insert(r.FullName()).second)
            faults.push_back(where + ": declared twice");
        if (r.Description.empty())
            faults.push_back(where + ": no --@description");
        if (r.Steps.empty())
            faults.push_back(where + ": no --@step");
        std::set<std::string> names;
        std::set<std::string> outs;
        for (const auto& p : r.Params) {
            if (!names.insert(p.Name).second)
                faults.push_back(where + ": parameter " + p.Name + " declared twice");
            // Only OUT and INOUT parameters, plus RESULT for a function, may be the target of a
            // step.
            if (p.Direction != "IN")
                outs.insert(p.Name);
        }
        if (r.Kind == "FUNCTION")
            outs.insert("RESULT");
        for (const auto& st : r.Steps) {
            std::string sw = r.File + ":" + std::to_string(st.Line) + ": " + r.FullName();
            if (!st.Target.empty() && !outs.count(st.Target))
                faults.push_back(sw + ": step target " + st.Target + " is not an output of the routine");
            // Preparing a step on db checks its syntax and the tables, columns and functions it
            // names, without running it.
            TStmt stmt(db, st.Sql);
            if (stmt.Rc() != SQLITE_OK) {
                faults.push_back(sw + ": " + sqlite3_errmsg(db));
                continue;
            }
            // Any non-blank text left after the first statement means the step holds more than
            // one.
            if (Trim(stmt.Tail() ? stmt.Tail() : "").size() > 0)
                faults.push_back(sw + ": a step holds more than one statement");
            // Every bound parameter must use the :NAME form and name a routine parameter of any
            // direction, matched without regard to case. :card_id matches CARD_ID, while ? or @X
            // fails.
            for (int i = 1; i <= sqlite3_bind_parameter_count(stmt.Get()); ++i) {
                const char* n = sqlite3_bind_parameter_name(stmt.Get(), i);
                if (!n || n[0] != ':')
                    faults.push_back(sw + ": parameters must be written :NAME");
                else if (!names.count(Upper(n + 1)))
                    faults.push_back(sw + ": " + n + " is not a parameter of the routine");
            }
            // A target counts as a cursor when it is RESULT of a function returning CURSOR, or a
            // parameter of type CURSOR. Any target must return at least one column.
            bool isCursor = false;
            if (!st.Target.empty()) {
                if (st.Target == "RESULT")
                    isCursor = r.ResultType == "CURSOR";
                else
                    for (const auto& p : r.Params)
                        if (p.Name == st.Target)
                            isCursor = p.DataType == "CURSOR";
                int n = sqlite3_column_count(stmt.Get());
                if (n == 0)
                    faults.push_back(sw + ": the step for " + st.Target + " returns no columns");
                if (isCursor) {
                    std::vector<std::string> declared;
                    for (const auto& c : r.Columns)
                        if (c.Param == st.Target)
                            declared.push_back(c.Name);
                    std::vector<std::string> actual;
                    for (int i = 0; i < n; ++i)
                        actual.push_back(Upper(sqlite3_column_name(stmt.Get(), i)));
                    // Declared and actual column names must agree in order. With declared (ID,
                    // NAME), a SELECT name, id fails, and the message shows both lists.
                    if (declared != actual) {
                        std::string a, d;
                        for (auto& x : actual)
                            a += (a.empty() ? "" : ",") + x;
                        for (auto& x : declared)
                            d += (d.empty() ? "" : ",") + x;
                        faults.push_back(sw + ": cursor " + st.Target + " returns (" + a + ") but declares (" + d + ")");
                    }
                }
            }
        }
        // Each cursor parameter needs at least one --@col and at least one step that targets it.
        for (const auto& p : r.Params) {
            if (p.DataType != "CURSOR")
                continue;
            bool hasCols = false, hasStep = false;
            for (const auto& c : r.Columns)
                hasCols |= c.Param == p.Name;
            for (const auto& st : r.Steps)
                hasStep |= st.Target == p.Name;
            if (!hasCols || !hasStep)
                faults.push_back(where + ": cursor " + p.Name + " lacks its columns or its step");
        }
    }
    for (const auto& v : FVars) {
        // A variable's SQL is only prepared, which catches syntax errors and unknown names.
        TStmt stmt(db, v.ValueSql);
        if (stmt.Rc() != SQLITE_OK)
            faults.push_back(v.File + ":" + std::to_string(v.Line) + ": " + v.Package + "." + v.Name + ": " +
                             sqlite3_errmsg(db));
    }
    if (!faults.empty()) {
        std::string msg = "routine catalogue check failed:";
        for (const auto& f : faults)
            msg += "\n  " + f;
        throw std::runtime_error(msg);
    }
}

} // namespace hub::dbgen
