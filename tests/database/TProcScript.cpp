/*
 * Runs a line-based test script against a private copy of a SQLite database through the hub::db
 * driver, returning one fault string per command that failed. Run first parses the whole script
 * into commands (a verb, the rest of its line, and any indented continuation lines), then connects
 * as ADMIN and executes the commands in order. A thrown exception becomes a fault and the run
 * moves on to the next command. Facts stored by `let` live in FVars and are bound into later SQL.
 * The outcome of the latest `call` (FCalled, FResult, FError) is what `error`, `rows`, `columns`,
 * `value`, `out` and `check` inspect.
 */
#include "tests/database/TProcScript.h"

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "outside/db/Driver.h"
#include "outside/rtl/DateUtils.h"

namespace hub::dbtest {

namespace {

using hub::db::TCallResult;
using hub::db::TDriver;

// Strips spaces, tabs and carriage returns, so CRLF script lines parse like LF ones. An all-blank
// line gives "".
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// One command with its continuation lines.
struct TCommand {
    // The script line where the command starts, used in the fault text.
    int Line = 0;
    // Verb is the first word. Rest is everything after the first space, trimmed.
    std::string Verb, Rest;
    // Indented continuation lines, each trimmed. Used as extra SQL lines or as `call` parameter
    // lines.
    std::vector<std::string> Body;
};

class TRunner {
public:
    TRunner(std::string script, std::string database) : FScript(std::move(script)), FDatabase(std::move(database)) {}

    // The script is fully parsed before anything runs. An unreadable script yields a single fault
    // and executes nothing.
    std::vector<std::string> Run()
    {
        std::ifstream in(FScript);
        if (!in) {
            FFaults.push_back(FScript + ": cannot be read");
            return FFaults;
        }
        std::vector<TCommand> cmds;
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            std::string t = Trim(line);
            // Blank and '#' lines are skipped even when indented, so they never join a command's
            // body.
            if (t.empty() || t[0] == '#')
                continue;
            // Indentation is tested on the raw line. An indented line that appears before any
            // command is read as a command of its own.
            if ((line[0] == ' ' || line[0] == '\t') && !cmds.empty()) {
                cmds.back().Body.push_back(t);
                continue;
            }
            TCommand c;
            c.Line = n;
            // Example: "rows >= 3" gives Verb "rows" and Rest ">= 3". A line with no space becomes
            // the Verb alone, with an empty Rest.
            size_t sp = t.find(' ');
            c.Verb = t.substr(0, sp);
            c.Rest = sp == std::string::npos ? "" : Trim(t.substr(sp + 1));
            cmds.push_back(c);
        }
        // This connect sits outside the per-command try, so a failure here propagates out of Run
        // instead of becoming a fault.
        Connect("ADMIN");
        for (const auto& c : cmds) {
            try {
                Do(c);
            } catch (const std::exception& e) {
                Fail(c, e.what());
            }
        }
        return FFaults;
    }

private:
    std::string FScript, FDatabase;
    std::vector<std::string> FFaults;
    std::unique_ptr<TDriver> FDriver;
    // Facts named by `let`, referenced as $NAME in values and SQL.
    std::map<std::string, Variant> FVars;
    std::optional<TCallResult> FResult;
    // Empty after a successful call; otherwise holds the call's error message.
    std::string FError;
    // True once any `call` has run. It separates "no call yet" from a failed call.
    bool FCalled = false;

    // Example fault: "orders.proc:12: rows >= 3: the cursor has 0 rows".
    void Fail(const TCommand& c, const std::string& what)
    {
        FFaults.push_back(std::filesystem::path(FScript).filename().string() + ":" + std::to_string(c.Line) + ": " +
                          c.Verb + " " + c.Rest + ": " + what);
    }

    void Connect(const std::string& user)
    {
        // The old session is dropped before the new one opens. Per the comment on the `user` verb,
        // its uncommitted changes are undone.
        FDriver.reset();
        FDriver = hub::db::ConnectDriver({"sqlite", FDatabase, "HUB", user});
    }

    // Rest plus each body line, joined by newlines, so SQL can span several script lines.
    std::string Joined(const TCommand& c) const
    {
        std::string s = c.Rest;
        for (const auto& b : c.Body)
            s += "\n" + b;
        return s;
    }

    // A literal or $NAME.
    Variant Value(const std::string& text) const
    {
        std::string t = Trim(text);
        if (t == "null")
            return Variant::Null();
        if (!t.empty() && t[0] == '$') {
            auto it = FVars.find(t.substr(1));
            if (it == FVars.end())
                throw std::runtime_error("unknown fact " + t);
            return it->second;
        }
        if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
            std::string s;
            // A doubled quote keeps one quote and skips the second, e.g. 'it''s' gives it's.
            for (size_t i = 1; i + 1 < t.size(); ++i) {
                s += t[i];
                if (t[i] == '\'' && t[i + 1] == '\'')
                    ++i;
            }
            return Variant(s);
        }
        char* end = nullptr;
        long long i = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be consumed, so "12abc" passes neither number parse and ends in the
        // throw below.
        if (end && *end == 0 && !t.empty())
            return Variant(static_cast<int64_t>(i));
        double d = std::strtod(t.c_str(), &end);
        if (end && *end == 0 && !t.empty())
            return Variant(d);
        throw std::runtime_error("\"" + t + "\" is neither null, a number, a quoted text nor a $fact");
    }

    // Replaces $NAME in sql by :V_NAME and collects the bound values.
    std::string BindFacts(const std::string& sql, hub::db::TParamValues& params) const
    {
        std::string out;
        for (size_t i = 0; i < sql.size(); ++i) {
            // "$NAME" is a fact; a "$" inside a name (X$TEMP_ID) is not.
            bool inName = i > 0 && (std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
            if (sql[i] == '$' && !inName) {
                size_t j = i + 1;
                while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                    ++j;
                std::string name = sql.substr(i + 1, j - i - 1);
                out += ":V_" + name;
                params.push_back({"V_" + name, Value("$" + name)});
                i = j - 1;
            } else
                out += sql[i];
        }
        return out;
    }

    // Null and empty equal only each other. Numbers and dates compare as floats within 1e-6, so 1
    // equals 1.0. Anything else compares as text.
    static bool Same(const Variant& a, const Variant& b)
    {
        if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
            return a.IsEmptyOrNull() && b.IsEmptyOrNull();
        if ((a.IsNumeric() || a.IsDate()) && (b.IsNumeric() || b.IsDate()))
            return std::fabs(a.AsFloat() - b.AsFloat()) < 1e-6;
        return a.AsString() == b.AsString();
    }

    // Text is quoted so that a value reading "null" is not confused with a real null.
    static std::string Show(const Variant& v) { return v.IsEmptyOrNull() ? "null" : "\"" + v.AsString() + "\""; }

    // Requires a successful last call that returned exactly one cursor; it returns that cursor.
    const hub::db::TRecordStore& Cursor() const
    {
        if (!FCalled || !FError.empty())
            throw std::runtime_error("the last call failed: " + FError);
        if (FResult->Cursors.size() != 1)
            throw std::runtime_error("the last call returned " + std::to_string(FResult->Cursors.size()) + " cursors, not one");
        return *FResult->Cursors.begin()->second;
    }

    void Do(const TCommand& c)
    {
        if (c.Verb == "user")
            Connect(c.Rest); // the session before ends without a commit: its changes are undone
        else if (c.Verb == "refused") {
            // A login the database does not know: no session opens, the current one stays.
            try {
                // Expects the connect to throw with the user's name in the message. FDriver is not
                // touched, so the current session carries on.
                hub::db::ConnectDriver({"sqlite", FDatabase, "HUB", c.Rest});
            } catch (const std::exception& e) {
                if (std::string(e.what()).find(c.Rest) == std::string::npos)
                    throw std::runtime_error(std::string("refused without naming the user: ") + e.what());
                return;
            }
            throw std::runtime_error("the session opened");
        } else if (c.Verb == "commit")
            FDriver->Commit();
        else if (c.Verb == "let") {
            size_t eq = c.Rest.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("let needs NAME = SQL");
            std::string name = Trim(c.Rest.substr(0, eq));
            // A copy whose Rest is only the part after '=', so Joined gives the SQL plus its body
            // lines.
            TCommand sqlCmd = c;
            sqlCmd.Rest = c.Rest.substr(eq + 1);
            hub::db::TParamValues params;
            std::string sql = BindFacts(Joined(sqlCmd), params);
            auto rows = FDriver->Execute(sql, params);
            if (rows->RowCount() == 0)
                throw std::runtime_error("the fact's query returned no row: the generated data lacks it");
            // Only the first column of the first row is kept as the fact.
            FVars[name] = rows->Value(0, 0);
        } else if (c.Verb == "assert") {
            hub::db::TParamValues params;
            std::string sql = BindFacts(Joined(c), params);
            auto rows = FDriver->Execute(sql, params);
            // Holds when the first value is non-null and nonzero, e.g. "SELECT COUNT(*) > 0 FROM
            // ORDERS".
            if (rows->RowCount() == 0 || rows->Value(0, 0).IsEmptyOrNull() || rows->Value(0, 0).AsFloat() == 0)
                throw std::runtime_error("does not hold in the database");
        } else if (c.Verb == "call")
            Call(c);
        else if (c.Verb == "error") {
            if (!FCalled)
                throw std::runtime_error("no call before");
            if (FError.empty())
                throw std::runtime_error("the call succeeded");
            // The argument only has to appear somewhere in the error message.
            if (FError.find(c.Rest) == std::string::npos)
                throw std::runtime_error("the call failed with \"" + FError + "\"");
        } else if (c.Verb == "rows") {
            std::istringstream in(c.Rest);
            std::string op;
            long long n = 0;
            in >> op >> n;
            long long have = static_cast<long long>(Cursor().RowCount());
            // An unknown operator throws inside the expression itself. If the number is missing, n
            // stays 0.
            bool ok = op == "=" ? have == n : op == ">" ? have > n : op == ">=" ? have >= n : op == "<" ? have < n
                    : op == "<=" ? have <= n : throw std::runtime_error("unknown comparison " + op);
            if (!ok)
                throw std::runtime_error("the cursor has " + std::to_string(have) + " rows");
        } else if (c.Verb == "columns") {
            const auto& cur = Cursor();
            std::string have;
            for (int i = 0; i < cur.ColumnCount(); ++i)
                have += (i ? ", " : "") + cur.Column(i).Name;
            // Exact match with ", " separators, e.g. "ID, NAME".
            if (have != c.Rest)
                throw std::runtime_error("the columns are " + have);
        } else if (c.Verb == "value" || c.Verb == "out") {
            if (!FCalled || !FError.empty())
                throw std::runtime_error("the last call failed: " + FError);
            std::string rest = c.Rest;
            std::string name = "RESULT";
            size_t eq = rest.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("needs \"= value\"");
            // `value = 5` checks RESULT. `out P_COUNT = 3` checks the output named before the '='.
            if (c.Verb == "out")
                name = Trim(rest.substr(0, eq));
            Variant want = Value(rest.substr(eq + 1));
            auto it = FResult->Values.find(name);
            if (it == FResult->Values.end())
                throw std::runtime_error("the call gave no value " + name);
            if (!Same(it->second, want))
                throw std::runtime_error(name + " is " + Show(it->second) + ", expected " + Show(want));
        } else if (c.Verb == "var") {
            size_t eq = c.Rest.find('=');
            size_t dot = c.Rest.find('.');
            // The dot must come before the '=', so a dot inside the expected value is not taken as
            // the package separator.
            if (eq == std::string::npos || dot == std::string::npos || dot > eq)
                throw std::runtime_error("needs PACKAGE.NAME = value");
            Variant have = FDriver->PackageVariable("HUB", Trim(c.Rest.substr(0, dot)), Trim(c.Rest.substr(dot + 1, eq - dot - 1)));
            Variant want = Value(c.Rest.substr(eq + 1));
            if (!Same(have, want))
                throw std::runtime_error("the variable is " + Show(have) + ", expected " + Show(want));
        } else if (c.Verb == "check")
            Check(c);
        else
            throw std::runtime_error("unknown command");
    }

    void Call(const TCommand& c)
    {
        std::string full = c.Rest;
        std::string package, name = full;
        // The text is split at the first dot, e.g. "PKG.PROC" gives package "PKG" and name "PROC".
        // Without a dot, the package is empty.
        size_t dot = full.find('.');
        if (dot != std::string::npos) {
            package = full.substr(0, dot);
            name = full.substr(dot + 1);
        }
        // The previous call's outcome is cleared before anything here can throw.
        FCalled = true;
        FError.clear();
        FResult.reset();
        hub::db::TParamValues inputs;
        for (const auto& b : c.Body) {
            size_t eq = b.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("parameter line \"" + b + "\" needs NAME = value");
            inputs.push_back({Trim(b.substr(0, eq)), Value(b.substr(eq + 1))});
        }
        // Driver failures are recorded rather than thrown, so a following `error` command can
        // expect them. An empty message is replaced so that a non-empty FError always marks a
        // failure.
        try {
            const auto& desc = FDriver->DescribeRoutine("HUB", package, name);
            FResult = FDriver->CallRoutine(desc, inputs);
        } catch (const std::exception& e) {
            FError = e.what();
            if (FError.empty())
                FError = "(no message)";
        }
    }

    // Copies the current cursor into an in-memory table R with the cursor's column names, then
    // runs the check SQL over it. The check passes when the first column of its first row is
    // nonzero, e.g. "SELECT COUNT(*) = 0 FROM R WHERE AMOUNT < 0".
    void Check(const TCommand& c)
    {
        const auto& cur = Cursor();
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, sqlite3_close);
        std::string ddl = "CREATE TABLE R (";
        std::string ins = "INSERT INTO R VALUES (";
        for (int i = 0; i < cur.ColumnCount(); ++i) {
            // Column names are double-quoted so that names which are SQL keywords still work.
            ddl += (i ? ", \"" : "\"") + cur.Column(i).Name + "\"";
            ins += i ? ", ?" : "?";
        }
        ddl += ")";
        ins += ")";
        if (sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot hold the rows: ") + sqlite3_errmsg(db));
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr);
        for (hub::db::TRecordStore::TRow r = 0; r < cur.RowCount(); ++r) {
            for (int i = 0; i < cur.ColumnCount(); ++i) {
                Variant v = cur.Value(r, i);
                // Dates are bound as ISO text, ordinal values as int64, other numerics as double,
                // and everything else as text.
                if (v.IsEmptyOrNull())
                    sqlite3_bind_null(st, i + 1);
                else if (v.IsDate())
                    sqlite3_bind_text(st, i + 1, DateTimeToIso(v.AsDateTime()).c_str(), -1, SQLITE_TRANSIENT);
                else if (v.IsOrdinal())
                    sqlite3_bind_int64(st, i + 1, v.AsInt64());
                else if (v.IsNumeric())
                    sqlite3_bind_double(st, i + 1, v.AsFloat());
                else
                    sqlite3_bind_text(st, i + 1, v.AsString().c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            // The statement is reset for reuse on the next row. Every column is rebound on each
            // row, so no value carries over.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        hub::db::TParamValues params;
        std::string sql = BindFacts(Joined(c), params);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bad check: ") + sqlite3_errmsg(db));
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stGuard(st, sqlite3_finalize);
        for (const auto& [n, v] : params) {
            // Facts are bound by their ":V_NAME" placeholder names, mirroring the substitution
            // done in BindFacts.
            int idx = sqlite3_bind_parameter_index(st, (":" + n).c_str());
            if (v.IsEmptyOrNull())
                sqlite3_bind_null(st, idx);
            else if (v.IsOrdinal())
                sqlite3_bind_int64(st, idx, v.AsInt64());
            else if (v.IsNumeric())
                sqlite3_bind_double(st, idx, v.AsFloat());
            else
                sqlite3_bind_text(st, idx, v.AsString().c_str(), -1, SQLITE_TRANSIENT);
        }
        // Fails when the check returns no row or a zero first column.
        if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int64(st, 0) == 0)
            throw std::runtime_error("does not hold over the " + std::to_string(cur.RowCount()) + " rows");
    }
};

} // namespace

// The copy's name combines the process id and the script's stem, so copies made for different
// scripts do not collide.
std::vector<std::string> RunProcScript(const std::string& scriptPath, const std::string& databasePath)
{
    // Every script works on its own copy: scripts store selections and run in parallel.
    std::string copy = (std::filesystem::temp_directory_path() /
                        ("hub-proc-" + std::to_string(::getpid()) + "-" +
                         std::filesystem::path(scriptPath).stem().string() + ".sqlite")).string();
    std::filesystem::copy_file(databasePath, copy, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> faults;
    {
        // The runner lives in its own block so its driver session closes before the copy file is
        // removed.
        TRunner runner(scriptPath, copy);
        faults = runner.Run();
    }
    std::filesystem::remove(copy);
    return faults;
}

} // namespace hub::dbtest
