#include "outside/db/SqliteDriver.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "outside/db/SqliteToChar.h"
#include "outside/rtl/Texts.h"

namespace hub::db {

namespace {

// Embedded double quotes are not doubled, so callers pass names that hold none: the constructor's
// checked schema or a name returned by AttachedName.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A SQL text literal with its quotes doubled.
std::string SqlLiteral(const std::string& s)
{
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about "'" + std::string.
    std::string literal(1, '\'');
    // Each single quote is doubled before the closing quote is added, so O'Brien becomes
    // 'O''Brien' and the text can be pasted into generated SQL as one literal.
    literal += StringReplaceAll(s, "'", "''");
    literal += '\'';
    return literal;
}

// The start of a statement for error texts.
std::string StatementHead(const std::string& sql)
{
    std::string s = Trim(sql);
    // The trimmed statement is cut to 300 characters and marked with "..." so that a long step
    // text does not flood the error message.
    if (s.size() > 300)
        s = s.substr(0, 300) + "...";
    return s;
}

// Any byte with the high bit set counts as a letter, so UTF-8 names pass without decoding them.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
// Past the first character, digits, '$' and '#' are also allowed.
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80);
}

// Statement handle that finalizes itself.
class TStmt {
public:
    // The handle is public so that sqlite3_prepare_v2 can write straight into &st.p_;
    // sqlite3_finalize does nothing on a null handle, so a failed prepare needs no special case.
    TStmt() = default;
    ~TStmt() { sqlite3_finalize(p_); }
    // Copying is deleted so each prepared statement is finalized exactly once.
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    sqlite3_stmt* p_ = nullptr;
};

// The field type a declared column type stands for; ftUnknown when the values must decide.
TFieldType DeclaredFieldType(const char* decl)
{
    // Expression columns have no declared type, and SQLite returns a null pointer for them.
    if (!decl)
        return TFieldType::ftUnknown;
    // The tests are substring matches and the first one that hits wins: "BIGINT" gives ftLargeint,
    // "DATETIME" gives ftDateTime, "VARCHAR(20)" gives ftString and "NUMERIC(10,2)" gives ftFloat;
    // because INT is tested first, any type name containing INT is an integer.
    std::string d = UpperCase(decl);
    if (d.find("INT") != std::string::npos)
        return TFieldType::ftLargeint;
    if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos)
        return TFieldType::ftDateTime;
    if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
        d.find("CLOB") != std::string::npos)
        return TFieldType::ftString;
    if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos ||
        d.find("DOUB") != std::string::npos || d.find("NUM") != std::string::npos ||
        d.find("DEC") != std::string::npos)
        return TFieldType::ftFloat;
    return TFieldType::ftUnknown;
}

// The value's storage class in the current row picks the variant type; a BLOB falls into the
// default branch and is read as text.
Variant ColumnVariant(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return Variant(static_cast<int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Variant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return Variant::Null();
    default: {
        // Text is fetched before its byte count, and the length comes from sqlite3_column_bytes so
        // that embedded zero bytes survive; a null pointer gives empty text.
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return Variant(std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, i))));
    }
    }
}

// The same mapping as ColumnVariant, but for the arguments passed to a custom SQL function.
Variant ValueVariant(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Variant(static_cast<int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Variant(sqlite3_value_double(v));
    case SQLITE_NULL: return Variant::Null();
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return Variant(std::string(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(v))));
    }
    }
}

// The order of the tests matters: ordinals and Booleans are sent as integers before the date and
// numeric tests run, and dates go out as ISO text, the form ReadIsoDateTime reads back.
// SQLITE_TRANSIENT makes SQLite copy the buffer, which is needed because s is a local string.
void ResultVariant(sqlite3_context* ctx, const Variant& v)
{
    if (v.IsEmptyOrNull())
        sqlite3_result_null(ctx);
    else if (v.IsOrdinal() || v.IsBoolean())
        sqlite3_result_int64(ctx, v.AsInt64());
    else if (v.IsDate()) {
        std::string s = DateTimeToIso(v.AsDateTime());
        sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else if (v.IsNumeric())
        sqlite3_result_double(ctx, v.AsFloat());
    else {
        const std::string& s = v.RawString();
        sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
}

// Uses the same type order as ResultVariant and returns SQLite's result code; array variants have
// no SQL form and throw instead of binding.
int BindVariant(sqlite3_stmt* st, int idx, const Variant& v)
{
    if (v.IsEmptyOrNull())
        return sqlite3_bind_null(st, idx);
    if (v.IsOrdinal() || v.IsBoolean())
        return sqlite3_bind_int64(st, idx, v.AsInt64());
    if (v.IsDate()) {
        std::string s = DateTimeToIso(v.AsDateTime());
        return sqlite3_bind_text(st, idx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (v.IsNumeric())
        return sqlite3_bind_double(st, idx, v.AsFloat());
    if (v.IsArray())
        throw EDatabaseError("an array cannot be bound to a statement parameter");
    const std::string& s = v.RawString();
    return sqlite3_bind_text(st, idx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// The stored forms "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" read without a copy of the text or a scanf
// (a listing reads hundreds of thousands of them); any other text goes through TryIsoToDateTime.
bool ReadIsoDateTime(const char* t, int len, TDateTime& value)
{
    // Reads count decimal digits starting at from into v, returning false on the first non-digit;
    // only fixed positions are read, so no bounds checks are needed once len is known to be 10 or
    // 19.
    auto digits = [t](int from, int count, int& v) {
        v = 0;
        for (int k = from; k < from + count; ++k) {
            if (t[k] < '0' || t[k] > '9')
                return false;
            v = v * 10 + (t[k] - '0');
        }
        return true;
    };
    // Hour, minute and second stay 0 for the ten-character date-only form.
    int y, mo, d, h = 0, mi = 0, sec = 0;
    // Only the exact shapes are taken here: dashes at 4 and 7, and for 19 characters a space at 10
    // and colons at 13 and 16.
    if ((len == 10 || len == 19) && t[4] == '-' && t[7] == '-' && digits(0, 4, y) && digits(5, 2, mo) &&
        digits(8, 2, d) &&
        (len == 10 || (t[10] == ' ' && t[13] == ':' && t[16] == ':' && digits(11, 2, h) && digits(14, 2, mi) &&
                       digits(17, 2, sec)))) {
        TDateTime date = 0;
        // TryEncodeDate rejects impossible days and months, and the clock fields are range-checked
        // here, so a bad value returns false instead of rolling over.
        if (!TryEncodeDate(y, mo, d, date) || h > 23 || mi > 59 || sec > 59)
            return false;
        // The time becomes a fraction of a day: 12:00:00 gives 43200000 / 86400000 = 0.5, which is
        // added to the whole-day date value.
        value = date + (h * 3600000.0 + mi * 60000.0 + sec * 1000.0) / 86400000.0;
        return true;
    }
    // Every other length or layout falls back to the general parser, at the cost of copying the
    // text.
    return TryIsoToDateTime(std::string(t, static_cast<size_t>(len)), value);
}

// Puts one SQLite value into a typed column of the store; false when it does not fit the type.
bool StoreValue(TRecordStore& store, TRecordStore::TRow r, int c, sqlite3_stmt* st, int i)
{
    // A SQL null writes nothing, because AppendRow has already left the slot null.
    int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL)
        return true;
    // The column's declared field type, not the value's storage class, picks how the value is
    // stored.
    switch (store.Column(c).Type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        // Integer values go in as integers; floats and numeric text go through SetFloat, and text
        // that does not parse as a number returns false.
        if (t == SQLITE_INTEGER)
            store.SetInt(r, c, sqlite3_column_int64(st, i));
        else if (t == SQLITE_FLOAT)
            store.SetFloat(r, c, sqlite3_column_double(st, i));
        else {
            double d;
            if (!TryStrToFloat(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), d))
                return false;
            store.SetFloat(r, c, d);
        }
        return true;
    case TFieldType::ftFloat:
        // Integer and float values are both read as doubles; text must parse as a number or the
        // value is refused.
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
            store.SetFloat(r, c, sqlite3_column_double(st, i));
        else {
            double d;
            if (!TryStrToFloat(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), d))
                return false;
            store.SetFloat(r, c, d);
        }
        return true;
    case TFieldType::ftDateTime: {
        // Dates are accepted only as text in one of the ISO forms; a number in a date column is
        // refused and the caller decides what to do.
        if (t != SQLITE_TEXT)
            return false;
        TDateTime d;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        if (!ReadIsoDateTime(text, sqlite3_column_bytes(st, i), d))
            return false;
        store.SetFloat(r, c, d);
        return true;
    }
    // Strings and every other type are kept as text; numbers are formatted with '.' as the
    // separator so the text does not depend on the locale's decimal separator.
    default:
        if (t == SQLITE_INTEGER)
            store.SetText(r, c, IntToStr(sqlite3_column_int64(st, i)));
        else if (t == SQLITE_FLOAT)
            store.SetText(r, c, FloatToStrSep(sqlite3_column_double(st, i), '.'));
        else
            store.SetText(r, c,
                          std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                           static_cast<size_t>(sqlite3_column_bytes(st, i))));
        return true;
    }
}

// One SQL statement of a routine body, run in Number order.
struct TStep {
    int Number = 0;
    // Names the output parameter, RESULT or cursor that receives the statement's result; the
    // constructor of the entry checks that it is not an input parameter.
    std::string Target; // upper case; empty: run for its effect
    std::string Sql;
};

// One cached routine: its description plus everything Run needs to execute it.
struct TRoutineEntry {
    TRoutineDesc Desc;
    std::vector<TStep> Steps;
    // Declared columns of each cursor output, used by ReadRows to check and type the rows; a
    // cursor without an entry is typed from its values.
    std::map<std::string, std::vector<TFieldDesc>> CursorColumns; // by parameter name or RESULT
};

// Owns one SQLite connection per session and shares it with the custom SQL functions through the
// sqlite3 user-data pointer.
class TSqliteDriver : public TDriver {
public:
    explicit TSqliteDriver(const TConnectParams& params);
    ~TSqliteDriver() override;

    std::string DriverName() const override { return "SQLite"; }
    std::string UserName() const override { return user_; }
    std::string DefaultSchema() const override { return schema_; }
    bool SchemaExists(const std::string& schema) override;
    std::unique_ptr<TRecordStore> Execute(const std::string& sql, const TParamValues& params,
                                          int64_t* rowsAffected) override;
    const TRoutineDesc& DescribeRoutine(const std::string& schema, const std::string& package,
                                        const std::string& name) override;
    TCallResult CallRoutine(const TRoutineDesc& routine, const TParamValues& inputs) override;
    Variant PackageVariable(const std::string& schema, const std::string& package,
                            const std::string& name) override;
    void Commit() override;
    void Rollback() override;
    // Autocommit being off means a BEGIN is open on the connection.
    bool InTransaction() const override { return db_ && !sqlite3_get_autocommit(db_); }
    // Fixes the value SYSDATE returns; nullopt goes back to the current time.
    void SetSysDate(std::optional<TDateTime> value) override { sysDate_ = value; }

private:
    // The SQL functions are free callbacks but need the driver's private state, so they are
    // friends.
    friend void FnSysDate(sqlite3_context*, int, sqlite3_value**);
    friend void FnSessionUser(sqlite3_context*, int, sqlite3_value**);
    friend void FnCallRoutine(sqlite3_context*, int, sqlite3_value**);
    friend void FnQueryColumnJson(sqlite3_context*, int, sqlite3_value**);

    void Exec(const std::string& sql);
    void Prepare(TStmt& st, const std::string& sql, const std::string& what);
    std::string Rewrite(const std::string& sql, const std::string& contextSchema);
    std::string AttachedName(const std::string& schema); // the attached name as SQLite lists it; "" when none
    bool PackageExists(const std::string& schema, const std::string& package);
    bool RoutineExists(const std::string& schema, const std::string& package, const std::string& name);
    TRoutineEntry& Entry(const std::string& schema, const std::string& package, const std::string& name);
    TRoutineEntry* FindEntry(const TRoutineDesc& routine);
    void EnsureTransaction();
    TCallResult Run(TRoutineEntry& entry, const TParamValues& inputs);
    std::unique_ptr<TRecordStore> ReadRows(sqlite3_stmt* st, const std::vector<TFieldDesc>* columns,
                                           const std::string& what);
    std::string SysDateText() const;
    [[noreturn]] void Fail(const std::string& what, int rc = SQLITE_ERROR);
    // Set when the statement check interrupted the running statement.
    bool interrupted_ = false;

    // The in-memory main database; the file itself is attached under schema_.
    sqlite3* db_ = nullptr;
    std::string file_, schema_, user_;
    std::optional<TDateTime> sysDate_;
    // Owns each entry through unique_ptr so that references returned by Entry stay valid when the
    // map grows.
    std::map<std::string, std::unique_ptr<TRoutineEntry>> routines_; // key "S|P|N" upper case
    // Negative cache filled by RoutineExists; no method here erases from it, so a name stays
    // absent for the connection's lifetime.
    std::set<std::string> absent_;                                   // keys known not to exist
    // Only a call at depth 0 opens a savepoint; a routine called through CALL_ROUTINE from another
    // routine's step runs inside the caller's savepoint.
    int depth_ = 0;      // nesting of routine calls (a function called from a body's statement)
    // Only ever increases, so two savepoints never share a name.
    int savepoints_ = 0; // counter for unique savepoint names
};

// The user-data pointer registered with every function in the constructor is the driver itself.
TSqliteDriver* DriverOf(sqlite3_context* ctx) { return static_cast<TSqliteDriver*>(sqlite3_user_data(ctx)); }

void FnSysDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    // Returns ISO text, the same form dates are bound and stored in.
    std::string s = DriverOf(ctx)->SysDateText();
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void FnSessionUser(sqlite3_context* ctx, int, sqlite3_value**)
{
    const std::string& s = DriverOf(ctx)->user_;
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Null if either argument is null; otherwise a 64-bit bitwise and, for example 12 and 10 give 8.
void FnBitAnd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) & sqlite3_value_int64(argv[1]));
}

void FnNvl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Returns the second argument when the first is null, passing the chosen value on with its own
    // type.
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// CALL_ROUTINE(schema, package, name, args...): a catalogue function called from a statement.
void FnCallRoutine(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    TSqliteDriver* drv = DriverOf(ctx);
    try {
        if (argc < 3)
            throw EDatabaseError("CALL_ROUTINE: schema, package and name are required");
        auto text = [&](int i) {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
            return std::string(t ? t : "");
        };
        // An unknown routine throws here and reaches the statement as an SQL error through the
        // catch below.
        const TRoutineDesc& desc = drv->DescribeRoutine(text(0), text(1), text(2));
        if (!desc.IsFunction || desc.ResultType == TDataType::dtCursor)
            throw EDatabaseError(desc.FullName() + CaseMessageTxt(" не является скалярной функцией",
                                                                  " is not a scalar function"));
        TParamValues inputs;
        // Arguments after the first three map by position onto the input and in/out parameters in
        // declared order, skipping output and result ones; with parameters (A IN, B OUT, C IN) the
        // call CALL_ROUTINE('S','P','F',1,2) sets A=1 and C=2. A parameter without an argument is
        // left out of inputs, so Run keeps it null.
        int next = 3;
        for (const auto& p : desc.Params) {
            if (p.Direction == TParamDirection::pdOutput || p.Direction == TParamDirection::pdResult)
                continue;
            if (next < argc)
                inputs.emplace_back(p.Name, ValueVariant(argv[next]));
            ++next;
        }
        // next has passed every input parameter, so any remaining argument has nowhere to go.
        if (next < argc)
            throw EDatabaseError(desc.FullName() + CaseMessageTxt(": лишние аргументы", ": too many arguments"));
        TCallResult res = drv->CallRoutine(desc, inputs);
        // Only the scalar RESULT is handed back to SQL; output parameters of the call are dropped.
        ResultVariant(ctx, res.Values["RESULT"]);
    } catch (const ETerminated&) {
        // The operator's cancel inside a nested call interrupts the calling statement as well.
        drv->interrupted_ = true;
        // Setting interrupted_ and the SQLITE_INTERRUPT code lets the outer statement's Fail see
        // an interrupt it caused and rethrow ETerminated.
        sqlite3_result_error(ctx, kUserBreak, -1);
        sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

std::string JsonText(std::string_view s)
{
    std::string out = "\"";
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += Format("\\u%04x", c);
        } else
            out += ch;
    }
    return out + "\"";
}

// QUERY_COLUMN_JSON(sql, column): the values of one column of a read-only query as a JSON array, so
// that a routine body can walk the rows of a query text it was given (json_each).
void FnQueryColumnJson(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    TSqliteDriver* drv = DriverOf(ctx);
    try {
        const char* sqlText = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const char* colText = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        if (!sqlText || !colText)
            throw EDatabaseError("QUERY_COLUMN_JSON: the query text and the column name are required");
        // The inner query is rewritten against the session schema so it can call routines itself.
        std::string sql = drv->Rewrite(sqlText, drv->schema_);
        TStmt st;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(drv->db_, sql.c_str(), static_cast<int>(sql.size()), &st.p_, &tail) != SQLITE_OK)
            throw EDatabaseError(std::string("QUERY_COLUMN_JSON: ") + sqlite3_errmsg(drv->db_));
        // Exactly one statement is accepted, and sqlite3_stmt_readonly must confirm that it writes
        // nothing.
        if (!st.p_ || (tail && !Trim(tail).empty()) || !sqlite3_stmt_readonly(st.p_))
            throw EDatabaseError("QUERY_COLUMN_JSON: the text must be one query that changes nothing");
        int col = -1;
        // The loop does not stop at a match, so with duplicate column names the last one wins;
        // names are compared without case.
        for (int i = 0; i < sqlite3_column_count(st.p_); ++i)
            if (SameText(sqlite3_column_name(st.p_, i), colText))
                col = i;
        if (col < 0)
            throw EDatabaseError(std::string("QUERY_COLUMN_JSON: the query has no column \"") + colText + "\"");
        std::string out = "[";
        int rc;
        bool first = true;
        // Each row adds one element, so three rows holding 1, null and 'a' give [1,null,"a"].
        while ((rc = sqlite3_step(st.p_)) == SQLITE_ROW) {
            if (!first)
                out += ',';
            first = false;
            switch (sqlite3_column_type(st.p_, col)) {
            case SQLITE_NULL: out += "null"; break;
            case SQLITE_INTEGER: out += IntToStr(sqlite3_column_int64(st.p_, col)); break;
            case SQLITE_FLOAT: out += FloatToStrSep(sqlite3_column_double(st.p_, col), '.'); break;
            default:
                // Text and BLOB values both go through JsonText as strings.
                out += JsonText(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, col)));
            }
        }
        if (rc != SQLITE_DONE)
            throw EDatabaseError(std::string("QUERY_COLUMN_JSON: ") + sqlite3_errmsg(drv->db_));
        out += "]";
        sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    } catch (const std::exception& e) {
        // The message carries the inner error text; when the statement check stopped the inner
        // query, the interrupt code lets the outer statement be treated as a cancel.
        sqlite3_result_error(ctx, e.what(), -1);
        // The statement check stopped the inner query: the calling statement stops as interrupted.
        if (drv->interrupted_) sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
    }
}

TSqliteDriver::TSqliteDriver(const TConnectParams& params)
{
    namespace fs = std::filesystem;
    file_ = params.Database;
    // The schema is trimmed and upper-cased because it becomes the attach name and the first part
    // of every routine key.
    schema_ = UpperCase(Trim(params.Schema));
    user_ = AnsiUpperCase(Trim(params.User));

    if (file_.empty())
        throw EDatabaseError(CaseMessageTxt("Не задан файл базы данных", "No database file is given"));
    std::error_code ec;
    // Existence and readability are checked before SQLite sees the file, so that a missing or
    // unreadable file gives its own message.
    if (!fs::exists(file_, ec))
        throw EDatabaseError(CaseMessageTxt("Файл базы данных \"" + file_ + "\" не существует",
                                            "database file \"" + file_ + "\" does not exist"));
    if (!fs::is_regular_file(file_, ec) || access(file_.c_str(), R_OK) != 0)
        throw EDatabaseError(CaseMessageTxt("Файл базы данных \"" + file_ + "\" не может быть прочитан",
                                            "database file \"" + file_ + "\" cannot be read"));
    // The schema must start with an ASCII letter or underscore and hold only ASCII letters, digits
    // and underscores; "SALES_1" passes and "1SALES" fails. MAIN and TEMP are SQLite's own
    // database names, so they are refused.
    bool plain = !schema_.empty() && IsIdentStart(schema_[0]) && !(schema_[0] & 0x80);
    for (char c : schema_)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!plain || schema_ == "MAIN" || schema_ == "TEMP")
        throw EDatabaseError(CaseMessageTxt("Недопустимое имя схемы \"" + params.Schema + "\"",
                                            "schema name \"" + params.Schema + "\" is not a plain identifier"));
    if (user_.empty())
        throw EDatabaseError(CaseMessageTxt("Не задано имя пользователя", "No user name is given"));

    // A session's connection is used by one thread at a time, so SQLite's per-call locking (a mutex
    // around every column read of a listing) is left out.
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        Fail("sqlite3_open");
    // A statement meeting a lock held by another connection waits up to 5000 ms before failing
    // with busy.
    sqlite3_busy_timeout(db_, 5000);
    // With extended codes off, sqlite3_errcode returns primary codes, which the comparisons with
    // SQLITE_NOTADB and SQLITE_INTERRUPT rely on.
    sqlite3_extended_result_codes(db_, 0);
    // A long statement runs the statement check now and then; a false answer interrupts it.
    sqlite3_progress_handler(
        db_, 50000,
        [](void* self) -> int {
            // The handler runs about every 50000 virtual-machine steps; returning nonzero makes
            // SQLite abort the statement with SQLITE_INTERRUPT.
            if (RunStatementCheck()) return 0;
            static_cast<TSqliteDriver*>(self)->interrupted_ = true;
            return 1;
        },
        this);
    // Only BITAND and NVL are marked deterministic; SYSDATE, SESSION_USER and the routine calls
    // can give different answers for the same arguments.
    int flags = SQLITE_UTF8;
    sqlite3_create_function(db_, "SYSDATE", 0, flags, this, FnSysDate, nullptr, nullptr);
    sqlite3_create_function(db_, "SESSION_USER", 0, flags, this, FnSessionUser, nullptr, nullptr);
    sqlite3_create_function(db_, "BITAND", 2, flags | SQLITE_DETERMINISTIC, this, FnBitAnd, nullptr, nullptr);
    sqlite3_create_function(db_, "NVL", 2, flags | SQLITE_DETERMINISTIC, this, FnNvl, nullptr, nullptr);
    RegisterSqliteToChar(db_);
    // An argument count of -1 lets CALL_ROUTINE take any number of arguments; FnCallRoutine checks
    // the count itself.
    sqlite3_create_function(db_, "CALL_ROUTINE", -1, flags, this, FnCallRoutine, nullptr, nullptr);
    sqlite3_create_function(db_, "QUERY_COLUMN_JSON", 2, flags, this, FnQueryColumnJson, nullptr, nullptr);

    {
        TStmt st;
        // The file name is bound as a parameter, and the already-checked schema name becomes the
        // quoted database name.
        Prepare(st, "ATTACH DATABASE ?1 AS " + Quoted(schema_), "ATTACH");
        sqlite3_bind_text(st.p_, 1, file_.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st.p_);
        // SQLITE_NOTADB is reported separately so that a file that is not SQLite gets a clearer
        // message than a failure to open.
        if (rc != SQLITE_DONE && sqlite3_errcode(db_) == SQLITE_NOTADB)
            throw EDatabaseError(CaseMessageTxt("Файл \"" + file_ + "\" не является базой данных SQLite: ",
                                                "file \"" + file_ + "\" is not an SQLite database: ") +
                                 sqlite3_errmsg(db_));
        if (rc != SQLITE_DONE)
            throw EDatabaseError(CaseMessageTxt("Файл базы данных \"" + file_ + "\" не открыт: ",
                                                "database file \"" + file_ + "\" cannot be opened: ") +
                                 sqlite3_errmsg(db_));
    }
    // Reading the schema is what tells a database from any other file.
    static const char* const kCatalogue[] = {"SYS_ROUTINES", "SYS_ROUTINE_PARAMS", "SYS_ROUTINE_COLUMNS",
                                             "SYS_ROUTINE_STEPS", "SYS_PACKAGE_VARS"};
    // SQLite may attach a file without reading it; the first query of its schema is what fails on
    // a file that is not a database, and a missing table means a database without the routine
    // catalogue.
    for (const char* table : kCatalogue) {
        TStmt st;
        std::string sql = "SELECT 1 FROM " + Quoted(schema_) + ".sqlite_master WHERE type IN ('table','view') AND "
                          "upper(name) = ?1";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st.p_, nullptr) != SQLITE_OK)
            throw EDatabaseError(CaseMessageTxt("Файл \"" + file_ + "\" не является базой данных SQLite: ",
                                                "file \"" + file_ + "\" is not an SQLite database: ") +
                                 sqlite3_errmsg(db_));
        // SQLITE_STATIC is enough because table points into a static array.
        sqlite3_bind_text(st.p_, 1, table, -1, SQLITE_STATIC);
        int rc = sqlite3_step(st.p_);
        if (rc == SQLITE_DONE)
            throw EDatabaseError(CaseMessageTxt("В базе данных \"" + file_ + "\" нет каталога процедур (таблица " +
                                                    table + ")",
                                                "database \"" + file_ + "\" holds no routine catalogue (table " +
                                                    table + " is missing)"));
        if (rc != SQLITE_ROW)
            throw EDatabaseError(CaseMessageTxt("Файл \"" + file_ + "\" не является базой данных SQLite: ",
                                                "file \"" + file_ + "\" is not an SQLite database: ") +
                                 sqlite3_errmsg(db_));
    }
    // Reading pages through a memory map saves a system call per page on the large scans of the
    // reports; sorts of hundreds of thousands of rows stay in memory instead of temporary files.
    Exec("PRAGMA " + Quoted(schema_) + ".mmap_size = 2147483648; PRAGMA " + Quoted(schema_) +
         ".cache_size = -65536; PRAGMA temp_store = MEMORY");
    // Oracle-style query texts select from DUAL.
    Exec("CREATE TABLE main.DUAL (DUMMY TEXT); INSERT INTO main.DUAL VALUES ('X')");

    // The login check is optional; when the routine exists, its first parameter receives the user
    // name, its effects are committed, and any result other than 1 refuses the connection.
    if (RoutineExists(schema_, "", "CHECK_LOGIN")) {
        const TRoutineDesc& login = DescribeRoutine(schema_, "", "CHECK_LOGIN");
        TParamValues in;
        if (!login.Params.empty())
            in.emplace_back(login.Params[0].Name, Variant(user_));
        TCallResult res = CallRoutine(login, in);
        Commit();
        const Variant& ok = res.Values["RESULT"];
        if (ok.IsEmptyOrNull() || ok.AsInt64() != 1)
            throw EDatabaseError(CaseMessageTxt("Пользователь \"" + user_ + "\" не может войти в базу данных \"" +
                                                    file_ + "\"",
                                                "user \"" + user_ + "\" may not log in to database \"" + file_ + "\""));
    }
}

// sqlite3_close_v2 is used so that the close does not fail while statements are still unfinalized.
TSqliteDriver::~TSqliteDriver()
{
    if (db_) {
        // Work the caller did not commit is undone, as on a server when a session ends.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
}

// The result-code argument is not used; the connection's own last error code decides.
void TSqliteDriver::Fail(const std::string& what, int)
{
    // A statement stopped by the statement check is the operator's cancel, not a database error.
    if (db_ && sqlite3_errcode(db_) == SQLITE_INTERRUPT && interrupted_) {
        interrupted_ = false;
        throw ETerminated(kUserBreak);
    }
    // A null connection means sqlite3_open_v2 could not allocate one, which SQLite reports only as
    // out of memory.
    throw EDatabaseError(what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

void TSqliteDriver::Exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw EDatabaseError(msg + " (" + StatementHead(sql) + ")");
    }
}

// Unlike Exec, exactly one statement is accepted.
void TSqliteDriver::Prepare(TStmt& st, const std::string& sql, const std::string& what)
{
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st.p_, &tail) != SQLITE_OK)
        throw EDatabaseError(what + ": " + sqlite3_errmsg(db_) + "\n" + StatementHead(sql));
    // A text of only whitespace or comments prepares to a null statement without an error.
    if (!st.p_)
        throw EDatabaseError(what + CaseMessageTxt(": пустой текст запроса", ": the statement is empty"));
    // Anything but whitespace left after the first statement is refused, so a second statement is
    // never silently dropped.
    if (tail && !Trim(tail).empty())
        throw EDatabaseError(what + CaseMessageTxt(": текст содержит больше одного оператора",
                                                   ": the text holds more than one statement") +
                             "\n" + StatementHead(sql));
}

std::string TSqliteDriver::SysDateText() const { return DateTimeToIso(sysDate_ ? *sysDate_ : Now()); }

std::string TSqliteDriver::AttachedName(const std::string& schema)
{
    TStmt st;
    if (sqlite3_prepare_v2(db_, "PRAGMA database_list", -1, &st.p_, nullptr) != SQLITE_OK)
        Fail("PRAGMA database_list");
    while (sqlite3_step(st.p_) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 1));
        if (SameText(name, "main") || SameText(name, "temp"))
            continue;
        if (SameText(name, schema))
            return name;
    }
    return "";
}

bool TSqliteDriver::SchemaExists(const std::string& schema) { return !AttachedName(schema).empty(); }

// A rewrite needs a dotted name, so a text without any '.' is returned unchanged without scanning
// it.
std::string TSqliteDriver::Rewrite(const std::string& sql, const std::string& contextSchema)
{
    if (sql.find('.') == std::string::npos)
        return sql;
    return RewriteRoutineCalls(
        sql, contextSchema, [this](const std::string& s) { return SchemaExists(s); },
        [this](const std::string& s, const std::string& p, const std::string& n) { return RoutineExists(s, p, n); });
}

// A package exists if it has either a routine or a package variable; LIMIT 1 applies to the whole
// UNION ALL.
bool TSqliteDriver::PackageExists(const std::string& schema, const std::string& package)
{
    std::string q = Quoted(AttachedName(schema));
    TStmt st;
    Prepare(st,
            "SELECT 1 FROM " + q + ".SYS_ROUTINES WHERE upper(PACKAGE) = upper(?1) UNION ALL SELECT 1 FROM " + q +
                ".SYS_PACKAGE_VARS WHERE upper(PACKAGE) = upper(?1) LIMIT 1",
            "catalogue");
    sqlite3_bind_text(st.p_, 1, package.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(st.p_) == SQLITE_ROW;
}

// Answers from the caches first; otherwise it tries to load the routine, and any EDatabaseError,
// including bad catalogue rows, marks the key as absent.
bool TSqliteDriver::RoutineExists(const std::string& schema, const std::string& package, const std::string& name)
{
    std::string key = UpperCase(schema) + "|" + UpperCase(package) + "|" + UpperCase(name);
    if (routines_.count(key))
        return true;
    if (absent_.count(key))
        return false;
    try {
        Entry(schema, package, name);
        return true;
    } catch (const EDatabaseError&) {
        absent_.insert(key);
        return false;
    }
}

// Builds the entry from the four catalogue tables, matching package and routine names without
// case; any error leaves nothing cached.
TRoutineEntry& TSqliteDriver::Entry(const std::string& schema, const std::string& package, const std::string& name)
{
    std::string key = UpperCase(schema) + "|" + UpperCase(package) + "|" + UpperCase(name);
    auto it = routines_.find(key);
    if (it != routines_.end())
        return *it->second;

    // For messages only: "S.P.N", or "S.N" when the routine has no package.
    std::string full = UpperCase(schema) + "." + (package.empty() ? "" : UpperCase(package) + ".") + UpperCase(name);
    std::string attached = AttachedName(schema);
    if (attached.empty())
        throw EDatabaseError(CaseMessageTxt("Схема \"" + schema + "\" не существует (" + full + ")",
                                            "schema \"" + schema + "\" does not exist (" + full + ")"));
    std::string q = Quoted(attached);
    auto entry = std::make_unique<TRoutineEntry>();
    TRoutineDesc& d = entry->Desc;
    {
        TStmt st;
        Prepare(st,
                "SELECT PACKAGE, NAME, KIND, RESULT_TYPE FROM " + q +
                    ".SYS_ROUTINES WHERE upper(PACKAGE) = upper(?1) AND upper(NAME) = upper(?2)",
                "catalogue");
        sqlite3_bind_text(st.p_, 1, package.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.p_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // When no row matches, a missing package is reported in preference to a missing routine.
        if (sqlite3_step(st.p_) != SQLITE_ROW) {
            if (!package.empty() && !PackageExists(schema, package))
                throw EDatabaseError(CaseMessageTxt("Пакет \"" + UpperCase(schema) + "." + UpperCase(package) +
                                                        "\" не существует",
                                                    "package \"" + UpperCase(schema) + "." + UpperCase(package) +
                                                        "\" does not exist"));
            throw EDatabaseError(CaseMessageTxt("Процедура или функция \"" + full + "\" не существует",
                                                "procedure or function \"" + full + "\" does not exist"));
        }
        d.Schema = UpperCase(schema);
        d.Package = UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 0)));
        d.Name = UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 1)));
        // KIND is compared without case; any value other than FUNCTION makes a procedure.
        d.IsFunction = SameText(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 2)), "FUNCTION");
        if (d.IsFunction) {
            const char* rt = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 3));
            if (!rt || !ParseDataType(rt, d.ResultType))
                throw EDatabaseError(full + CaseMessageTxt(": неизвестный тип результата \"",
                                                           ": unknown result type \"") +
                                     (rt ? rt : "") + "\"");
        }
    }
    {
        TStmt st;
        Prepare(st,
                "SELECT NAME, DATA_TYPE, DIRECTION FROM " + q +
                    ".SYS_ROUTINE_PARAMS WHERE upper(PACKAGE) = upper(?1) AND upper(ROUTINE) = upper(?2) "
                    "ORDER BY POSITION",
                "catalogue");
        sqlite3_bind_text(st.p_, 1, package.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.p_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // Parameters are read in POSITION order, which is the positional order FnCallRoutine maps
        // arguments onto.
        while (sqlite3_step(st.p_) == SQLITE_ROW) {
            TRoutineParamDesc p;
            p.Name = UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 0)));
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 1));
            std::string dir = UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 2)));
            if (!ParseDataType(type, p.DataType))
                throw EDatabaseError(full + ": " + p.Name + CaseMessageTxt(": неизвестный тип \"", ": unknown type \"") +
                                     type + "\"");
            // Both INOUT and "IN OUT" spellings are accepted; any other direction makes the whole
            // routine fail to load.
            if (dir == "IN")
                p.Direction = TParamDirection::pdInput;
            else if (dir == "OUT")
                p.Direction = TParamDirection::pdOutput;
            else if (dir == "INOUT" || dir == "IN OUT")
                p.Direction = TParamDirection::pdInputOutput;
            else
                throw EDatabaseError(full + ": " + p.Name + CaseMessageTxt(": неизвестное направление \"",
                                                                           ": unknown direction \"") +
                                     dir + "\"");
            d.Params.push_back(p);
        }
    }
    {
        TStmt st;
        Prepare(st,
                "SELECT PARAM, NAME, DATA_TYPE, SIZE FROM " + q +
                    ".SYS_ROUTINE_COLUMNS WHERE upper(PACKAGE) = upper(?1) AND upper(ROUTINE) = upper(?2) "
                    "ORDER BY PARAM, POSITION",
                "catalogue");
        sqlite3_bind_text(st.p_, 1, package.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.p_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // Rows are grouped by the upper-cased PARAM, which is also the key Run looks up with the
        // step's upper-cased target.
        while (sqlite3_step(st.p_) == SQLITE_ROW) {
            std::string param = UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 0)));
            TFieldDesc f;
            f.Name = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 1));
            std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 2));
            TDataType dt;
            // A cursor column cannot itself be a cursor.
            if (!ParseDataType(type, dt) || dt == TDataType::dtCursor)
                throw EDatabaseError(full + ": " + param + "." + f.Name +
                                     CaseMessageTxt(": неизвестный тип столбца \"", ": unknown column type \"") + type +
                                     "\"");
            f.Type = FieldTypeOf(dt);
            f.Size = sqlite3_column_int(st.p_, 3);
            entry->CursorColumns[param].push_back(f);
        }
    }
    {
        TStmt st;
        Prepare(st,
                "SELECT STEP, TARGET, SQL FROM " + q +
                    ".SYS_ROUTINE_STEPS WHERE upper(PACKAGE) = upper(?1) AND upper(ROUTINE) = upper(?2) ORDER BY STEP",
                "catalogue");
        sqlite3_bind_text(st.p_, 1, package.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.p_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // Steps arrive in STEP order, which Run follows.
        while (sqlite3_step(st.p_) == SQLITE_ROW) {
            TStep s;
            s.Number = sqlite3_column_int(st.p_, 0);
            const char* target = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 1));
            s.Target = target ? UpperCase(Trim(target)) : "";
            s.Sql = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 2));
            // A target must be RESULT of a function or a parameter that can carry a value out;
            // this is checked at load time so Run can dereference FindParam without a null check.
            if (!s.Target.empty() && !(s.Target == "RESULT" && d.IsFunction)) {
                const TRoutineParamDesc* p = d.FindParam(s.Target);
                if (!p || p->Direction == TParamDirection::pdInput)
                    throw EDatabaseError(full + Format(CaseMessageTxt(": шаг %d: ", ": step %d: ").c_str(), s.Number) +
                                         CaseMessageTxt("цель \"" + s.Target + "\" не является выходным параметром",
                                                        "target \"" + s.Target + "\" is not an output parameter"));
            }
            entry->Steps.push_back(std::move(s));
        }
    }
    // The reference is taken before the move; the object stays at the same address inside the
    // unique_ptr.
    auto& ref = *entry;
    routines_[key] = std::move(entry);
    return ref;
}

const TRoutineDesc& TSqliteDriver::DescribeRoutine(const std::string& schema, const std::string& package,
                                                   const std::string& name)
{
    return Entry(schema, package, name).Desc;
}

// Entry upper-cases the names it stores in the description, so the key built here matches the
// cached one.
TRoutineEntry* TSqliteDriver::FindEntry(const TRoutineDesc& routine)
{
    return &Entry(routine.Schema, routine.Package, routine.Name);
}

void TSqliteDriver::EnsureTransaction()
{
    // BEGIN opens a deferred transaction only if none is open, so repeated calls are harmless.
    if (sqlite3_get_autocommit(db_))
        Exec("BEGIN");
}

// Two modes: with columns, the statement's columns must match the declared ones by name, in any
// order; without them, the store's columns follow the statement and are typed from declared types
// or from the values.
std::unique_ptr<TRecordStore> TSqliteDriver::ReadRows(sqlite3_stmt* st, const std::vector<TFieldDesc>* columns,
                                                      const std::string& what)
{
    auto store = std::make_unique<TRecordStore>();
    int n = sqlite3_column_count(st);
    // Maps each statement column to its store column, since in the declared mode the order may
    // differ.
    std::vector<int> target(n, -1);   // store column of each statement column
    // True for columns with no usable declared type, the only ones that widen as values arrive.
    std::vector<bool> inferred(n, false);
    if (columns) {
        for (const auto& f : *columns)
            store->AddColumn(f);
        std::vector<bool> seen(columns->size(), false);
        // Every statement column must be declared, and the loop after this one checks that every
        // declared column is returned.
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(st, i);
            int c = store->FindColumn(name);
            if (c < 0)
                throw EDatabaseError(what + CaseMessageTxt(": столбец \"" + std::string(name) +
                                                               "\" курсора не описан в SYS_ROUTINE_COLUMNS",
                                                           ": cursor column \"" + std::string(name) +
                                                               "\" is not described in SYS_ROUTINE_COLUMNS"));
            target[i] = c;
            seen[c] = true;
        }
        for (size_t c = 0; c < seen.size(); ++c)
            if (!seen[c])
                throw EDatabaseError(what + CaseMessageTxt(": курсор не возвращает столбец \"" + (*columns)[c].Name + "\"",
                                                           ": the cursor does not return column \"" +
                                                               (*columns)[c].Name + "\""));
    } else {
        for (int i = 0; i < n; ++i) {
            TFieldDesc f;
            f.Name = sqlite3_column_name(st, i);
            f.Type = DeclaredFieldType(sqlite3_column_decltype(st, i));
            inferred[i] = f.Type == TFieldType::ftUnknown;
            target[i] = store->AddColumn(f);
        }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        TRecordStore::TRow r = store->AppendRow();
        for (int i = 0; i < n; ++i) {
            int c = target[i];
            int t = sqlite3_column_type(st, i);
            // Typing in the undeclared mode: the first non-null value gives the type, and later
            // values only widen; values 1, 2.5 and 'x' turn a column from ftLargeint to ftFloat to
            // ftString.
            if (!columns && t != SQLITE_NULL) {
                // Columns without a declared type take the type their values show; a later value of
                // a wider kind widens the column (integer -> float -> text).
                TFieldType have = store->Column(c).Type;
                TFieldType want = t == SQLITE_INTEGER ? TFieldType::ftLargeint
                                  : t == SQLITE_FLOAT ? TFieldType::ftFloat
                                                      : TFieldType::ftString;
                if (have == TFieldType::ftUnknown)
                    store->Retype(c, want);
                else if (inferred[i] && have == TFieldType::ftLargeint && want == TFieldType::ftFloat)
                    store->Retype(c, TFieldType::ftFloat);
                else if (inferred[i] && have != TFieldType::ftString && want == TFieldType::ftString)
                    store->Retype(c, TFieldType::ftString);
            }
            // A value that does not fit is an error against declared cursor columns; otherwise the
            // column falls back to text.
            if (!StoreValue(*store, r, c, st, i)) {
                if (columns)
                    throw EDatabaseError(what + CaseMessageTxt(": значение \"", ": value \"") +
                                         reinterpret_cast<const char*>(sqlite3_column_text(st, i)) +
                                         CaseMessageTxt("\" столбца \"", "\" of column \"") + store->Column(c).Name +
                                         CaseMessageTxt("\" не является значением типа ", "\" is not of type ") +
                                         FieldTypeName(store->Column(c).Type));
                // A declared column holding text of another kind: keep it as text.
                store->Retype(c, TFieldType::ftString);
                // After the column becomes text, StoreValue takes the default branch, which
                // accepts every storage class.
                StoreValue(*store, r, c, st, i);
            }
        }
    }
    if (rc != SQLITE_DONE)
        Fail(what);
    // A column that held only nulls never got a type and is made text.
    for (int c = 0; c < store->ColumnCount(); ++c)
        if (store->Column(c).Type == TFieldType::ftUnknown)
            store->Retype(c, TFieldType::ftString);
    return store;
}

std::unique_ptr<TRecordStore> TSqliteDriver::Execute(const std::string& sql, const TParamValues& params,
                                                     int64_t* rowsAffected)
{
    std::string text = Rewrite(sql, schema_);
    TStmt st;
    Prepare(st, text, "SQL");
    // Only writing statements open a transaction, so their effects wait for Commit or Rollback.
    if (!sqlite3_stmt_readonly(st.p_))
        EnsureTransaction();
    // The leading ':', '@' or '$' is stripped from a parameter's name and compared without case;
    // unnamed '?' parameters and names without a matching value stay unbound, so SQLite reads them
    // as null.
    for (int i = 1; i <= sqlite3_bind_parameter_count(st.p_); ++i) {
        const char* pname = sqlite3_bind_parameter_name(st.p_, i);
        if (!pname)
            continue;
        std::string name = pname + 1;
        for (const auto& [n, v] : params)
            if (SameText(n, name)) {
                BindVariant(st.p_, i, v);
                break;
            }
    }
    // ReadRows steps writing statements too; they simply give a store with no columns.
    auto rows = ReadRows(st.p_, nullptr, "SQL");
    if (rowsAffected)
        *rowsAffected = sqlite3_stmt_readonly(st.p_) ? 0 : sqlite3_changes64(db_);
    return rows;
}

TCallResult TSqliteDriver::CallRoutine(const TRoutineDesc& routine, const TParamValues& inputs)
{
    return Run(*FindEntry(routine), inputs);
}

TCallResult TSqliteDriver::Run(TRoutineEntry& entry, const TParamValues& inputs)
{
    const TRoutineDesc& d = entry.Desc;
    const std::string full = d.FullName();
    std::map<std::string, Variant> values;
    // Every parameter starts null, so outputs and omitted inputs read as null until a step sets
    // them.
    for (const auto& p : d.Params)
        values[p.Name] = Variant::Null();
    for (const auto& [name, value] : inputs) {
        const TRoutineParamDesc* p = d.FindParam(name);
        if (!p)
            throw EDatabaseError(CaseMessageTxt("У процедуры \"" + full + "\" нет параметра \"" + name + "\"",
                                                "routine \"" + full + "\" has no parameter \"" + name + "\""));
        // Values passed for output or cursor parameters are ignored rather than refused.
        if (p->Direction == TParamDirection::pdOutput || p->DataType == TDataType::dtCursor)
            continue;
        values[p->Name] = CoerceToDataType(value, p->DataType, "parameter \"" + p->Name + "\" of \"" + full + "\"");
    }

    TCallResult result;
    // Only the outermost call opens the transaction and the savepoint; a nested call from a step's
    // statement runs inside them.
    bool outer = depth_ == 0;
    std::string sp = "ROUTINE_" + IntToStr(++savepoints_);
    ++depth_;
    try {
        // The savepoint lets a failed routine undo only its own work while keeping earlier
        // uncommitted work of the session.
        if (outer) {
            EnsureTransaction();
            Exec("SAVEPOINT " + sp);
        }
        for (const TStep& step : entry.Steps) {
            std::string what = full + Format(CaseMessageTxt(", шаг %d", ", step %d").c_str(), step.Number);
            TStmt st;
            // Steps are rewritten with the routine's own schema as context, so P.F( inside a body
            // resolves in the same schema.
            Prepare(st, Rewrite(step.Sql, d.Schema), what);
            for (int i = 1; i <= sqlite3_bind_parameter_count(st.p_); ++i) {
                const char* pname = sqlite3_bind_parameter_name(st.p_, i);
                if (!pname)
                    throw EDatabaseError(what + CaseMessageTxt(": безымянный параметр в тексте",
                                                               ": the text holds an unnamed parameter"));
                // Binding reads the current value map, so a later step can read :RESULT or an
                // output parameter set by an earlier step.
                auto it = values.find(UpperCase(pname + 1));
                if (it == values.end())
                    throw EDatabaseError(what + ": \"" + pname +
                                         CaseMessageTxt("\" не является параметром процедуры",
                                                        "\" is not a parameter of the routine"));
                BindVariant(st.p_, i, it->second);
            }
            // A step without a target runs to the end and its rows are thrown away.
            if (step.Target.empty()) {
                int rc;
                while ((rc = sqlite3_step(st.p_)) == SQLITE_ROW) {
                }
                if (rc != SQLITE_DONE)
                    Fail(what);
                continue;
            }
            TDataType type = step.Target == "RESULT" && d.IsFunction ? d.ResultType : d.FindParam(step.Target)->DataType;
            // A cursor target keeps every row; declared columns are used when the catalogue has
            // them for this target.
            if (type == TDataType::dtCursor) {
                auto cols = entry.CursorColumns.find(step.Target);
                auto rows = ReadRows(st.p_, cols == entry.CursorColumns.end() ? nullptr : &cols->second,
                                     what + " (" + step.Target + ")");
                result.Cursors[step.Target] = std::shared_ptr<TRecordStore>(std::move(rows));
                continue;
            }
            // A scalar target takes the first column of the first row; no row gives null, and
            // further rows are stepped through and ignored.
            int rc = sqlite3_step(st.p_);
            Variant v = Variant::Null();
            if (rc == SQLITE_ROW)
                v = sqlite3_column_count(st.p_) > 0 ? ColumnVariant(st.p_, 0) : Variant::Null();
            else if (rc != SQLITE_DONE)
                Fail(what);
            if (rc == SQLITE_ROW)
                while ((rc = sqlite3_step(st.p_)) == SQLITE_ROW) {
                }
            if (rc != SQLITE_DONE)
                Fail(what);
            values[step.Target] = CoerceToDataType(v, type, what + " (" + step.Target + ")");
        }
        // Releasing merges the savepoint into the open transaction; nothing is committed here.
        if (outer)
            Exec("RELEASE " + sp);
    } catch (const std::exception& e) {
        --depth_;
        if (outer) {
            // Errors from these two are ignored so that the original exception is the one
            // reported.
            sqlite3_exec(db_, ("ROLLBACK TO " + sp).c_str(), nullptr, nullptr, nullptr);
            sqlite3_exec(db_, ("RELEASE " + sp).c_str(), nullptr, nullptr, nullptr);
        }
        // A cancel stays a cancel: its text is the signal the runner looks for.
        if (dynamic_cast<const ETerminated*>(&e) != nullptr) throw ETerminated(kUserBreak);
        std::string msg = e.what();
        // The routine name is added only when the message does not start with it; an error from a
        // step already begins with "name, step n", so it is not prefixed twice.
        if (!StartsText(full, msg))
            msg = full + ": " + msg;
        throw EDatabaseError(msg);
    }
    --depth_;
    // Output and in/out parameters are returned, cursors go through result.Cursors, and pure
    // inputs are left out.
    for (const auto& p : d.Params)
        if (p.Direction != TParamDirection::pdInput && p.DataType != TDataType::dtCursor)
            result.Values[p.Name] = values[p.Name];
    if (d.IsFunction && d.ResultType != TDataType::dtCursor) {
        auto it = values.find("RESULT");
        result.Values["RESULT"] = it == values.end() ? Variant::Null() : it->second;
    }
    return result;
}

// A package variable is a stored query evaluated on each read; its first column, coerced to the
// declared type, is the value, and a query returning no row gives null.
Variant TSqliteDriver::PackageVariable(const std::string& schema, const std::string& package, const std::string& name)
{
    std::string full = UpperCase(schema) + "." + UpperCase(package) + "." + UpperCase(name);
    std::string attached = AttachedName(schema);
    if (attached.empty())
        throw EDatabaseError(CaseMessageTxt("Схема \"" + schema + "\" не существует (" + full + ")",
                                            "schema \"" + schema + "\" does not exist (" + full + ")"));
    std::string valueSql, type;
    {
        TStmt st;
        Prepare(st,
                "SELECT VALUE_SQL, DATA_TYPE FROM " + Quoted(attached) +
                    ".SYS_PACKAGE_VARS WHERE upper(PACKAGE) = upper(?1) AND upper(NAME) = upper(?2)",
                "catalogue");
        sqlite3_bind_text(st.p_, 1, package.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.p_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st.p_) != SQLITE_ROW) {
            if (!PackageExists(schema, package))
                throw EDatabaseError(CaseMessageTxt("Пакет \"" + UpperCase(schema) + "." + UpperCase(package) +
                                                        "\" не существует",
                                                    "package \"" + UpperCase(schema) + "." + UpperCase(package) +
                                                        "\" does not exist"));
            throw EDatabaseError(CaseMessageTxt("Переменная пакета \"" + full + "\" не существует",
                                                "package variable \"" + full + "\" does not exist"));
        }
        valueSql = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 0));
        type = reinterpret_cast<const char*>(sqlite3_column_text(st.p_, 1));
    }
    TDataType dt;
    if (!ParseDataType(type, dt) || dt == TDataType::dtCursor)
        throw EDatabaseError(full + CaseMessageTxt(": неизвестный тип \"", ": unknown type \"") + type + "\"");
    TStmt st;
    // The value query is rewritten with the variable's schema as context, so it can call routines
    // of that schema.
    Prepare(st, Rewrite(valueSql, schema), full);
    int rc = sqlite3_step(st.p_);
    if (rc == SQLITE_ROW)
        return CoerceToDataType(ColumnVariant(st.p_, 0), dt, full);
    if (rc != SQLITE_DONE)
        throw EDatabaseError(full + ": " + sqlite3_errmsg(db_));
    return Variant::Null();
}

void TSqliteDriver::Commit()
{
    // Commit and Rollback do nothing without an open transaction, so calling them twice is
    // harmless.
    if (!sqlite3_get_autocommit(db_))
        Exec("COMMIT");
}

void TSqliteDriver::Rollback()
{
    if (!sqlite3_get_autocommit(db_))
        Exec("ROLLBACK");
}

// Keywords after which "A.B(" is a table with its column list, not a function call.
bool IsTableKeyword(const std::string& word)
{
    // After these words a dotted name followed by '(' is a table with a column list, as in INSERT
    // INTO S.T(A, B), and is left as it is.
    static const std::set<std::string> kWords = {"INTO", "TABLE", "ON", "REFERENCES", "VIEW", "EXISTS", "INDEX",
                                                 "TRIGGER", "UPDATE"};
    return kWords.count(word) > 0;
}

} // namespace

// Copies the text, leaving string literals, comments and bound parameters untouched, and replaces
// each dotted name that isRoutine accepts and that is followed by '(' with a CALL_ROUTINE call
// whose arguments follow the three quoted name parts. With P not a schema, "P.F(1)" becomes
// "CALL_ROUTINE('CTX', 'P', 'F', 1)", where CTX is contextSchema; the original closing parenthesis
// closes the new call.
std::string RewriteRoutineCalls(const std::string& sql, const std::string& contextSchema,
                                const std::function<bool(const std::string&)>& isSchema,
                                const std::function<bool(const std::string&, const std::string&,
                                                         const std::string&)>& isRoutine)
{
    std::string out;
    out.reserve(sql.size() + 32);
    // The last bare word seen, upper case; whitespace and comments keep it and other tokens clear
    // it, so "INTO  S.T (" is still recognised as a table.
    std::string prevWord;
    size_t i = 0, n = sql.size();
    // Reads a bare or double-quoted identifier at j; false when there is none.
    auto readIdent = [&](size_t& j, std::string& ident) {
        if (j >= n)
            return false;
        // A quoted identifier may hold "" for one quote; an unterminated one returns false so the
        // quote is copied as ordinary text.
        if (sql[j] == '"') {
            size_t k = j + 1;
            ident.clear();
            while (k < n) {
                if (sql[k] == '"') {
                    if (k + 1 < n && sql[k + 1] == '"') {
                        ident += '"';
                        k += 2;
                        continue;
                    }
                    break;
                }
                ident += sql[k++];
            }
            if (k >= n)
                return false;
            j = k + 1;
            return true;
        }
        if (!IsIdentStart(sql[j]))
            return false;
        size_t k = j;
        while (k < n && IsIdentChar(sql[k]))
            ++k;
        ident = sql.substr(j, k - j);
        j = k;
        return true;
    };
    while (i < n) {
        char c = sql[i];
        // A string literal is copied whole, doubled quotes included; an unterminated one runs to
        // the end of the text.
        if (c == '\'') {
            size_t k = i + 1;
            while (k < n) {
                if (sql[k] == '\'') {
                    if (k + 1 < n && sql[k + 1] == '\'') {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            k = std::min(n, k + 1);
            out.append(sql, i, k - i);
            i = k;
            prevWord.clear();
            continue;
        }
        // A line comment is copied up to, not including, its newline, which the main loop then
        // copies.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t k = sql.find('\n', i);
            k = k == std::string::npos ? n : k;
            out.append(sql, i, k - i);
            i = k;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t k = sql.find("*/", i + 2);
            k = k == std::string::npos ? n : k + 2;
            out.append(sql, i, k - i);
            i = k;
            continue;
        }
        if (c == ':' || c == '@' || c == '$') {
            // A bound parameter's name is never a routine.
            size_t k = i + 1;
            while (k < n && IsIdentChar(sql[k]))
                ++k;
            out.append(sql, i, k - i);
            i = k;
            prevWord.clear();
            continue;
        }
        if (IsIdentStart(c) || c == '"') {
            size_t j = i;
            std::vector<std::string> parts;
            std::string ident;
            bool quotedFirst = c == '"';
            // readIdent fails only on an unterminated quoted name; one character is copied and the
            // scan moves on.
            if (!readIdent(j, ident)) {
                out += c;
                ++i;
                continue;
            }
            parts.push_back(ident);
            // Collects up to four dot-separated parts; a dot needs a following character and
            // identifier, and a four-part name is never rewritten.
            while (j + 1 < n && sql[j] == '.' && parts.size() < 4) {
                size_t k = j + 1;
                if (!readIdent(k, ident))
                    break;
                parts.push_back(ident);
                j = k;
            }
            size_t k = j;
            while (k < n && std::isspace(static_cast<unsigned char>(sql[k])))
                ++k;
            // Only two- or three-part names followed, after optional whitespace, by '(' are
            // candidates.
            if ((parts.size() == 2 || parts.size() == 3) && k < n && sql[k] == '(' && !IsTableKeyword(prevWord)) {
                std::string s, p, name;
                if (parts.size() == 3) {
                    s = parts[0];
                    p = parts[1];
                    name = parts[2];
                } else if (isSchema(parts[0])) {
                    s = parts[0];
                    name = parts[1];
                } else {
                    s = contextSchema;
                    p = parts[0];
                    name = parts[1];
                }
                // The names are passed and quoted as written; Entry compares them without case.
                if (isRoutine(s, p, name)) {
                    out += "CALL_ROUTINE(" + SqlLiteral(s) + ", " + SqlLiteral(p) + ", " + SqlLiteral(name);
                    size_t m = k + 1;
                    while (m < n && std::isspace(static_cast<unsigned char>(sql[m])))
                        ++m;
                    // For an empty argument list the call is closed at once and the original ')'
                    // is consumed, so no stray comma is left.
                    if (m < n && sql[m] == ')') {
                        out += ")";
                        i = m + 1;
                    } else {
                        out += ", ";
                        i = k + 1;
                    }
                    prevWord.clear();
                    continue;
                }
            }
            out.append(sql, i, j - i);
            // Only a single unquoted word counts as a keyword; a quoted or dotted name clears
            // prevWord.
            prevWord = parts.size() == 1 && !quotedFirst ? UpperCase(parts[0]) : "";
            i = j;
            continue;
        }
        // Whitespace keeps prevWord; any other character clears it.
        if (!std::isspace(static_cast<unsigned char>(c)))
            prevWord.clear();
        out += c;
        ++i;
    }
    return out;
}

// The only way out of this file to a driver; the constructor's checks and login run here, so a
// failure throws before a driver is returned.
std::unique_ptr<TDriver> OpenSqliteDriver(const TConnectParams& params)
{
    return std::make_unique<TSqliteDriver>(params);
}

} // namespace hub::db
