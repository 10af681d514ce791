/*
 * Copies a SQLite database into a new PostgreSQL schema inside a single transaction.
 * LoadIntoPostgres opens a TPgConnection and refuses a schema that already exists. It runs the
 * embedded schema files whose names sort before "90", streams every table through CopyTable as
 * COPY text, then runs the remaining schema files and the embedded routines. CheckRoutines then
 * compares the server's functions with the SYS_ROUTINES catalogue before the grants and COMMIT.
 * TPgConnection turns each failed libpq call into a std::runtime_error that carries
 * host:port/database, so a failure unwinds before COMMIT.
 */
#include "database/generator/TPgLoader.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "database/generator/TEmbeddedSql.h"

namespace hub::dbgen {

namespace {

// Goes through unsigned char so that bytes above 127 never reach std::tolower as negative values;
// Upper below does the same with std::toupper.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Lower-cases and double-quotes a name, which is how the server stores unquoted names: HUB becomes
// "hub". The queries compare against lower($1) for the same reason.
std::string Ident(const std::string& name) { return "\"" + Lower(name) + "\""; }

// Owns one libpq connection. When the destructor closes it, the server discards any transaction
// still open, so a load that throws before COMMIT leaves nothing behind.
class TPgConnection {
public:
    explicit TPgConnection(const std::string& uri)
    {
        // With expand_dbname set to 1 (the last argument), libpq reads a URI given as dbname as
        // full connection settings. fallback_application_name applies only when those settings
        // name no application.
        const char* keys[] = {"dbname", "fallback_application_name", nullptr};
        const char* values[] = {uri.c_str(), "hubdbgen", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        // The constructor frees the connection itself before throwing, because a destructor does
        // not run after a failed constructor. Server() is read first, while conn_ still holds the
        // attempted host and database.
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string where = Server();
            std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            throw std::runtime_error("cannot connect to the database server \"" + where + "\": " + Trimmed(msg));
        }
        // Cached so that every error message can name the server; Server() builds it from host,
        // port and database only, never the password.
        server_ = Server();
    }
    ~TPgConnection() { PQfinish(conn_); }

    const std::string& Name() const { return server_; }

    // Runs statements (several, without parameters) or one statement with parameters; returns the
    // rows of the last one.
    PGresult* Run(const std::string& sql, const std::string& what, const std::vector<std::string>& params = {})
    {
        PGresult* r;
        // PQexec accepts several statements separated by semicolons and returns the last result.
        // PQexecParams keeps parameters apart from the text but takes exactly one statement, so
        // multi-statement texts must go without parameters.
        if (params.empty())
            r = PQexec(conn_, sql.c_str());
        else {
            std::vector<const char*> p;
            for (const auto& s : params)
                p.push_back(s.c_str());
            // Parameters go as text with their types left to the server (null type array), and
            // results come back as text (format 0).
            r = PQexecParams(conn_, sql.c_str(), static_cast<int>(p.size()), nullptr, p.data(), nullptr, nullptr, 0);
        }
        // Any status other than command done or rows returned frees the result and throws. A
        // caller therefore receives only successful results, and it must PQclear them.
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string msg = Trimmed(PQresultErrorMessage(r));
            PQclear(r);
            throw std::runtime_error(what + ": " + msg + " (server \"" + server_ + "\")");
        }
        return r;
    }
    // For statements whose rows are not needed; the result is freed at once.
    void Exec(const std::string& sql, const std::string& what, const std::vector<std::string>& params = {})
    {
        PQclear(Run(sql, what, params));
    }

    // Runs one COPY ... FROM STDIN, sends data as a single chunk, then ends the copy.
    void CopyIn(const std::string& sql, const std::string& data, const std::string& what)
    {
        PGresult* r = PQexec(conn_, sql.c_str());
        // The server must answer with copy-in state; anything else means the COPY command itself
        // failed, for example on an unknown column.
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            std::string msg = Trimmed(PQresultErrorMessage(r));
            PQclear(r);
            throw std::runtime_error(what + ": " + msg);
        }
        PQclear(r);
        if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(conn_, nullptr) != 1)
            throw std::runtime_error(what + ": " + Trimmed(PQerrorMessage(conn_)));
        // libpq needs results read until PQgetResult returns null before the connection takes
        // another command. On an error the remaining results are drained before throwing.
        while (PGresult* e = PQgetResult(conn_)) {
            if (PQresultStatus(e) != PGRES_COMMAND_OK) {
                std::string msg = Trimmed(PQresultErrorMessage(e));
                PQclear(e);
                while (PGresult* rest = PQgetResult(conn_))
                    PQclear(rest);
                throw std::runtime_error(what + ": " + msg + " (server \"" + server_ + "\")");
            }
            PQclear(e);
        }
    }

private:
    // Drops trailing whitespace, chiefly the newline that libpq puts at the end of its messages.
    static std::string Trimmed(std::string s)
    {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.pop_back();
        return s;
    }
    // Builds "host:port/db", omitting ":port" when it is empty. For example, host localhost, port
    // 5432 and database hub give "localhost:5432/hub".
    std::string Server() const
    {
        if (!conn_)
            return "?";
        std::string host = PQhost(conn_) ? PQhost(conn_) : "";
        std::string port = PQport(conn_) ? PQport(conn_) : "";
        std::string db = PQdb(conn_) ? PQdb(conn_) : "";
        return host + (port.empty() ? "" : ":" + port) + "/" + db;
    }

    PGconn* conn_ = nullptr;
    std::string server_;
};

// Writes one value in COPY's text format.
void CopyText(std::string& out, const char* s, int n)
{
    // Escapes the four bytes that COPY's text format would otherwise read as a field separator,
    // row end or escape. Doubling the backslash keeps a literal \N text distinct from the NULL
    // marker that CopyTable writes.
    for (int i = 0; i < n; ++i) {
        char c = s[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Copies one table in slices, so that a large table is never held whole.
void CopyTable(sqlite3* source, TPgConnection& pg, const std::string& schema, const std::string& table)
{
    // columns and timestamp run in parallel, both indexed by the server's ordinal position. That
    // position also fixes the order of the SQLite SELECT list and of the COPY column list.
    std::vector<std::string> columns;
    std::vector<bool> timestamp;
    {
        // The server's column list drives the copy. A column found only in SQLite is left out, and
        // a column found only on the server makes the SQLite SELECT fail to prepare.
        PGresult* r = pg.Run("SELECT upper(column_name), data_type FROM information_schema.columns "
                             "WHERE table_schema = lower($1) AND table_name = lower($2) ORDER BY ordinal_position",
                             "columns of " + table, {schema, table});
        for (int k = 0; k < PQntuples(r); ++k) {
            columns.push_back(PQgetvalue(r, k, 0));
            // Only the first nine bytes are compared, so timestamps both with and without time
            // zone count.
            timestamp.push_back(std::strncmp(PQgetvalue(r, k, 1), "timestamp", 9) == 0);
        }
        PQclear(r);
    }
    if (columns.empty())
        throw std::runtime_error("table " + table + " has no counterpart in the server's schema (database/pg/schema)");
    std::string select = "SELECT ";
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        // SQLite matches identifiers without regard to case, so the upper-case server names select
        // the SQLite columns. The COPY list uses the lower-case quoted form the server stores.
        select += (i ? ", \"" : "\"") + columns[i] + "\"";
        list += (i ? ", " : "") + Ident(columns[i]);
    }
    // rowid order copies the rows in their insertion order.
    select += " FROM \"" + table + "\" ORDER BY rowid";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(source, select.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // A WITHOUT ROWID table or a view: in the order of its key.
        select = select.substr(0, select.size() - std::strlen(" ORDER BY rowid"));
        if (sqlite3_prepare_v2(source, select.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error("reading " + table + ": " + sqlite3_errmsg(source));
    }
    // Finalizes the statement on every exit, including the throws below.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> hold(st, sqlite3_finalize);
    const std::string copy = "COPY " + Ident(schema) + "." + Ident(table) + " (" + list + ") FROM STDIN";
    std::string data;
    int rc;
    // 40 bytes hold any %lld value (at most 20 characters) and any %.17g double.
    char buf[40];
    // Each row becomes tab-separated fields ending in a newline. Field i of the SQLite row matches
    // COPY column i because both lists came from the same server order.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            if (i)
                data += '\t';
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: data += "\\N"; break;
            case SQLITE_INTEGER:
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(sqlite3_column_int64(st, i)));
                data += buf;
                break;
            case SQLITE_FLOAT:
                // Every digit, so that the server holds the very same double.
                std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st, i));
                data += buf;
                break;
            // Text and blob values are written as their bytes through CopyText.
            default: {
                int n = sqlite3_column_bytes(st, i);
                if (n == 0 && timestamp[i])
                    data += "\\N"; // an empty date (a shift still open) has no time
                else
                    CopyText(data, reinterpret_cast<const char*>(sqlite3_column_text(st, i)), n);
            }
            }
        }
        data += '\n';
        // 8u << 20 is 8 MiB. Once the buffer passes it, the rows so far go to the server as one
        // COPY and the buffer restarts, which keeps memory near 8 MiB per table; 20 MiB of rows
        // become three COPY commands.
        if (data.size() > (8u << 20)) {
            pg.CopyIn(copy, data, "copying " + table);
            data.clear();
        }
    }
    // sqlite3_step returns SQLITE_DONE only after every row has been read; any other code is a
    // read error.
    if (rc != SQLITE_DONE)
        throw std::runtime_error("reading " + table + ": " + sqlite3_errmsg(source));
    // Sends the final partial batch; an empty table sends no COPY at all.
    if (!data.empty())
        pg.CopyIn(copy, data, "copying " + table);
}

// The text form of a server array ({a,"b c"}) as its elements.
std::vector<std::string> ArrayItems(const std::string& text)
{
    // Skips the first and last characters, which are taken to be the braces. {a,"b c"} gives a and
    // b c, and {} gives no items.
    std::vector<std::string> items;
    if (text.size() < 2)
        return items;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, unless that character
            // is the closing brace.
            if (c == '\\' && i + 2 < text.size())
                cur += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cur += c;
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            items.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // An empty last element is kept only after a comma, so {} gives nothing while {a,} gives a and
    // an empty item.
    if (any || !items.empty())
        items.push_back(cur);
    return items;
}

// Maps a catalogue type to the name that format_type prints for the matching server type. STRING,
// CURSOR and any other name become text.
std::string ServerTypeOf(const std::string& catalogueType)
{
    if (catalogueType == "INTEGER")
        return "bigint";
    if (catalogueType == "FLOAT")
        return "double precision";
    if (catalogueType == "DATETIME")
        return "timestamp without time zone";
    return "text";
}

// Compares every routine of the catalogue with its function on the server; throws listing every
// difference.
void CheckRoutines(sqlite3* source, TPgConnection& pg, const std::string& schema)
{
    // Holds one server function split by argument mode. The In lists hold modes i and b (IN and
    // INOUT), and the Out lists hold t and o (table columns and OUT).
    struct TFunction {
        std::vector<std::string> InNames, InTypes, OutNames, OutTypes;
        std::string Result;
    };
    std::map<std::string, TFunction> functions; // "schema.name" lower case
    {
        // Reads the functions of the working schema and of every package schema named in
        // sys_routines. proallargtypes is used when present because it also lists OUT and table
        // columns, while proargtypes lists inputs only.
        PGresult* r = pg.Run(
            "SELECT n.nspname || '.' || p.proname, COALESCE(p.proargnames, '{}'::text[])::text, "
            "COALESCE(p.proargmodes::text[], '{}'::text[])::text, "
            "ARRAY(SELECT format_type(t, NULL) FROM unnest(COALESCE(p.proallargtypes, p.proargtypes::oid[])) t)::text, "
            "format_type(p.prorettype, NULL) "
            "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
            "WHERE n.nspname = lower($1) OR n.nspname IN (SELECT lower(package) FROM " + Ident(schema) +
                ".sys_routines WHERE package <> '')",
            "reading the server's routines", {schema});
        for (int k = 0; k < PQntuples(r); ++k) {
            TFunction f;
            auto names = ArrayItems(PQgetvalue(r, k, 1));
            auto modes = ArrayItems(PQgetvalue(r, k, 2));
            auto types = ArrayItems(PQgetvalue(r, k, 3));
            for (size_t i = 0; i < types.size(); ++i) {
                // A null proargmodes means every argument is IN; the COALESCE turns it into an
                // empty list, so a missing mode defaults to i. Arguments without a name get an
                // empty name.
                std::string mode = i < modes.size() ? modes[i] : "i";
                std::string name = i < names.size() ? Upper(names[i]) : "";
                if (mode == "i" || mode == "b") {
                    f.InNames.push_back(name);
                    f.InTypes.push_back(types[i]);
                } else if (mode == "t" || mode == "o") {
                    f.OutNames.push_back(name);
                    f.OutTypes.push_back(types[i]);
                }
            }
            f.Result = PQgetvalue(r, k, 4);
            functions[PQgetvalue(r, k, 0)] = f;
        }
        PQclear(r);
    }
    std::string faults;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(source, "SELECT PACKAGE, NAME, KIND, COALESCE(RESULT_TYPE, '') FROM SYS_ROUTINES ORDER BY 1, 2",
                       -1, &st, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> hold(st, sqlite3_finalize);
    int count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++count;
        std::string package = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        std::string resultType = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        std::string full = package.empty() ? name : package + "." + name;
        // A routine without a package belongs to the working schema: an empty package, name GET_X
        // and schema HUB are looked up as hub.get_x.
        auto it = functions.find(Lower(package.empty() ? schema : package) + "." + Lower(name));
        if (it == functions.end()) {
            faults += "\n  " + full + ": no function on the server";
            continue;
        }
        const TFunction& f = it->second;
        std::vector<std::string> inNames, inTypes, colNames, colTypes;
        std::string cursor;
        {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(source,
                               "SELECT NAME, DATA_TYPE, DIRECTION FROM SYS_ROUTINE_PARAMS WHERE PACKAGE = ?1 AND "
                               "ROUTINE = ?2 ORDER BY POSITION",
                               -1, &q, nullptr);
            sqlite3_bind_text(q, 1, package.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(q) == SQLITE_ROW) {
                std::string pn = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                std::string pt = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
                std::string pd = reinterpret_cast<const char*>(sqlite3_column_text(q, 2));
                // Cursor parameters become the function's result columns, not server arguments,
                // and OUT parameters are left out. Only IN and INOUT parameters are compared, in
                // position order, with the server's i and b arguments.
                if (pt == "CURSOR")
                    cursor = pn;
                else if (pd != "OUT") {
                    inNames.push_back(Upper(pn));
                    inTypes.push_back(ServerTypeOf(pt));
                }
            }
            sqlite3_finalize(q);
        }
        // A function that returns a cursor has its columns recorded under the parameter name
        // RESULT.
        if (kind == "FUNCTION" && resultType == "CURSOR")
            cursor = "RESULT";
        if (!cursor.empty()) {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(source,
                               "SELECT NAME, DATA_TYPE FROM SYS_ROUTINE_COLUMNS WHERE PACKAGE = ?1 AND ROUTINE = ?2 "
                               "AND PARAM = ?3 ORDER BY POSITION",
                               -1, &q, nullptr);
            sqlite3_bind_text(q, 1, package.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 3, cursor.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(q) == SQLITE_ROW) {
                colNames.push_back(Upper(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
                colTypes.push_back(ServerTypeOf(reinterpret_cast<const char*>(sqlite3_column_text(q, 1))));
            }
            sqlite3_finalize(q);
        }
        // The comparison is of ordered lists, so the count, the order, each name and each mapped
        // type must all agree.
        if (f.InNames != inNames || f.InTypes != inTypes)
            faults += "\n  " + full + ": its parameters on the server differ from the catalogue";
        // A cursor's columns must equal the server's table or OUT columns in order. Without a
        // cursor, a function's return type must equal the mapped catalogue type, and a procedure's
        // must be void.
        if (!cursor.empty() && (f.OutNames != colNames || f.OutTypes != colTypes))
            faults += "\n  " + full + ": the columns of its cursor on the server differ from the catalogue";
        if (cursor.empty() && kind == "FUNCTION" && f.Result != ServerTypeOf(resultType))
            faults += "\n  " + full + ": returns " + f.Result + ", the catalogue says " + resultType;
        if (cursor.empty() && kind == "PROCEDURE" && f.Result != "void")
            faults += "\n  " + full + ": a procedure must return void, not " + f.Result;
    }
    // All mismatches are gathered first, so a single error lists every one of them.
    if (!faults.empty())
        throw std::runtime_error("routines on the server \"" + pg.Name() + "\" do not match the catalogue:" + faults);
    std::printf("hubdbgen: %d routines installed on the server match the catalogue\n", count);
}

// Runs the embedded files whose names start with prefix, in the order of kEmbeddedSql, which ends
// at an entry with a null Name.
void RunEmbedded(TPgConnection& pg, const char* prefix)
{
    for (const TEmbeddedSqlFile* f = kEmbeddedSql; f->Name; ++f)
        if (std::strncmp(f->Name, prefix, std::strlen(prefix)) == 0)
            pg.Exec(f->Text, std::string("database/") + f->Name);
}

} // namespace

// The existing-schema test runs before BEGIN, so an existing schema fails the load without any
// change on the server.
void LoadIntoPostgres(sqlite3* source, const TPgLoadOptions& options)
{
    TPgConnection pg(options.Uri);
    const std::string schema = Upper(options.Schema);
    {
        PGresult* r = pg.Run("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = lower($1)", "schema", {schema});
        bool exists = PQntuples(r) > 0;
        PQclear(r);
        if (exists)
            throw std::runtime_error("database \"" + pg.Name() + "\" already holds schema \"" + schema +
                                     "\": load into an empty database (or drop the schema and the package schemas first)");
    }
    // From here on all work is one transaction, and any throw leaves it uncommitted.
    pg.Exec("BEGIN", "starting");
    pg.Exec("CREATE SCHEMA " + Ident(schema), "creating schema " + schema);
    // The true flag limits the search path to this transaction, so the schema files and routines
    // create and find unqualified objects in the new schema.
    pg.Exec("SELECT pg_catalog.set_config('search_path', $1, true)", "search path", {Ident(schema)});
    // strcmp on the rest of the name splits the schema files. Files sorting before "90", such as
    // 10_x.sql, run before the rows are copied, and those from "90" on, such as 90_x.sql, run
    // after. Only the leading characters decide, so 100_x.sql also runs before.
    for (const TEmbeddedSqlFile* f = kEmbeddedSql; f->Name; ++f)
        if (std::strncmp(f->Name, "pg/schema/", 10) == 0 && std::strcmp(f->Name + 10, "90") < 0)
            pg.Exec(f->Text, std::string("database/") + f->Name);

    // The tables in the order the embedded database created them, so that references hold.
    std::vector<std::string> tables;
    {
        sqlite3_stmt* st = nullptr;
        // rowid of sqlite_master follows creation order. LIKE ignores case here, so every name
        // beginning with sqlite is left out, and so is SYS_ROUTINE_STEPS.
        sqlite3_prepare_v2(source,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                           "AND name <> 'SYS_ROUTINE_STEPS' ORDER BY rowid",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    for (const auto& t : tables)
        CopyTable(source, pg, schema, t);
    for (const TEmbeddedSqlFile* f = kEmbeddedSql; f->Name; ++f)
        if (std::strncmp(f->Name, "pg/schema/", 10) == 0 && std::strcmp(f->Name + 10, "90") >= 0)
            pg.Exec(f->Text, std::string("database/") + f->Name);
    RunEmbedded(pg, "pg/routines/");
    // The check runs after the routine files, so every catalogue routine is expected to exist on
    // the server by now.
    CheckRoutines(source, pg, schema);
    // Console users read every table and keep their selections and tick marks.
    for (const auto& role : options.Grants) {
        PGresult* r = pg.Run(
            "SELECT string_agg(format(s, $1::text), ';') FROM (VALUES "
            "('GRANT USAGE ON SCHEMA " + Ident(schema) + ", param_pack, pc_param_pack, menupack, temporary_tables_pack, "
            "temp_select_pack, stat_pack TO %I'), "
            "('GRANT SELECT ON ALL TABLES IN SCHEMA " + Ident(schema) + " TO %I'), "
            "('GRANT INSERT, UPDATE, DELETE ON " + Ident(schema) + ".\"x$temp_id\", " + Ident(schema) +
                ".\"x$temp_secondary_id\", " + Ident(schema) + ".\"x$temp_client_name\", " + Ident(schema) +
                ".rcheck_queries, " + Ident(schema) + ".rcheck_marks TO %I')) v(s)",
            "rights of " + role, {role});
        std::string grants = PQgetvalue(r, 0, 0);
        PQclear(r);
        pg.Exec(grants, "granting the rights of console users to " + role);
    }
    // Only at COMMIT do the schema, rows, routines and grants become visible to other sessions.
    pg.Exec("COMMIT", "committing");
}

} // namespace hub::dbgen
