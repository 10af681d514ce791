#include "outside/db/PgDriver.h"

#include <libpq-fe.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "outside/rtl/Texts.h"

namespace hub::db {

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80);
}

// A catalogue name as the server's identifier: lower case, quoted.
std::string PgIdent(const std::string& name)
{
    std::string s = "\"";
    for (char c : name) {
        if (c == '"')
            s += '"';
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s + "\"";
}

// The server type a routine parameter of the catalogue travels as.
const char* PgTypeOf(TDataType type)
{
    switch (type) {
    case TDataType::dtInteger: return "bigint";
    case TDataType::dtFloat: return "double precision";
    case TDataType::dtDateTime: return "timestamp";
    default: return "text";
    }
}

// Type OIDs of the server's built-in types (pg_type.h), for the columns of ad-hoc queries.
TFieldType FieldTypeOfOid(Oid oid)
{
    switch (oid) {
    case 16:   // bool
    case 20:   // int8
    case 21:   // int2
    case 23:   // int4
        return TFieldType::ftLargeint;
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return TFieldType::ftFloat;
    case 1082: // date
    case 1114: // timestamp
    case 1184: // timestamptz
        return TFieldType::ftDateTime;
    default: return TFieldType::ftString;
    }
}

// A value as the text the server reads for a parameter; nullopt for null.
std::optional<std::string> ParamText(const Variant& v)
{
    if (v.IsEmptyOrNull())
        return std::nullopt;
    if (v.IsArray())
        throw EDatabaseError(CaseMessageTxt("массив не может быть параметром запроса",
                                            "an array cannot be bound to a statement parameter"));
    if (v.IsBoolean())
        return std::string(v.AsBoolean() ? "1" : "0");
    if (v.IsOrdinal())
        return IntToStr(v.AsInt64());
    if (v.IsDate())
        return DateTimeToIso(v.AsDateTime());
    if (v.IsNumeric()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.AsFloat());
        return std::string(buf);
    }
    return v.RawString();
}

// Reads "YYYY-MM-DD[ HH:MM:SS[.ffffff]]" as the server writes dates with DateStyle ISO.
bool ReadPgDateTime(const char* t, int len, TDateTime& value)
{
    auto digits = [t](int from, int count, int& v) {
        v = 0;
        for (int k = from; k < from + count; ++k) {
            if (t[k] < '0' || t[k] > '9')
                return false;
            v = v * 10 + (t[k] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (len < 10 || t[4] != '-' || t[7] != '-' || !digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d))
        return false;
    double frac = 0;
    if (len > 10) {
        if (len < 19 || t[10] != ' ' || t[13] != ':' || t[16] != ':' || !digits(11, 2, h) || !digits(14, 2, mi) ||
            !digits(17, 2, sec))
            return false;
        if (len > 19) {
            if (t[19] != '.')
                return false;
            frac = std::strtod(std::string(t + 19, static_cast<size_t>(len - 19)).c_str(), nullptr);
        }
    }
    TDateTime date = 0;
    if (!TryEncodeDate(y, mo, d, date) || h > 23 || mi > 59 || sec > 59)
        return false;
    value = date + (h * 3600000.0 + mi * 60000.0 + sec * 1000.0 + std::round(frac * 1000.0)) / 86400000.0;
    return true;
}

// Result handle that clears itself.
struct TPgResult {
    PGresult* p = nullptr;
    explicit TPgResult(PGresult* r = nullptr) : p(r) {}
    ~TPgResult() { PQclear(p); }
    TPgResult(const TPgResult&) = delete;
    TPgResult& operator=(const TPgResult&) = delete;
    void Reset(PGresult* r)
    {
        PQclear(p);
        p = r;
    }
};

class TPgDriver : public TDriver {
public:
    explicit TPgDriver(const TConnectParams& params);
    ~TPgDriver() override;

    std::string DriverName() const override { return "PostgreSQL"; }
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
    bool InTransaction() const override { return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE; }
    void SetSysDate(std::optional<TDateTime> value) override;

private:
    struct TEntry {
        TRoutineDesc Desc;
        std::map<std::string, std::vector<TFieldDesc>> CursorColumns;
    };

    // Runs a statement without rows to read; throws with what on failure.
    void Command(const std::string& sql, const std::string& what, const std::vector<std::optional<std::string>>& values = {});
    // Runs a statement and returns its complete (small) result.
    PGresult* Query(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                    const std::string& what);
    // Sends a statement and reads its rows into a store (typed by columns when given), one by one
    // (singleRow) or as one result; into, when given, is a store to append to.
    std::unique_ptr<TRecordStore> Stream(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                                         const std::vector<TFieldDesc>* columns, const std::string& what,
                                         int64_t* rowsAffected, bool singleRow = true,
                                         std::unique_ptr<TRecordStore> into = nullptr);
    [[noreturn]] void Fail(const std::string& what, const PGresult* res);
    void EnsureTransaction();
    bool CatalogueHas(const std::string& schema);
    TEntry& Entry(const std::string& schema, const std::string& package, const std::string& name);
    // The server's name of a routine: the package's schema or the working schema, and the name.
    std::string ServerName(const TRoutineDesc& d) const;

    PGconn* conn_ = nullptr;
    std::string server_;  // shown in messages: user@host:port/dbname, never the password
    std::string schema_, user_;
    std::map<std::string, std::unique_ptr<TEntry>> routines_;
    int savepoints_ = 0;
};

std::string ServerOf(PGconn* conn)
{
    std::string host = PQhost(conn) ? PQhost(conn) : "";
    std::string port = PQport(conn) ? PQport(conn) : "";
    std::string db = PQdb(conn) ? PQdb(conn) : "";
    std::string user = PQuser(conn) ? PQuser(conn) : "";
    return (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) + "/" + db;
}

TPgDriver::TPgDriver(const TConnectParams& params)
{
    schema_ = UpperCase(Trim(params.Schema));
    bool plain = !schema_.empty() && IsIdentStart(schema_[0]) && !(schema_[0] & 0x80);
    for (char c : schema_)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!plain)
        throw EDatabaseError(CaseMessageTxt("Недопустимое имя схемы \"" + params.Schema + "\"",
                                            "schema name \"" + params.Schema + "\" is not a plain identifier"));

    // The URI is expanded first; a user given apart only fills in what the URI leaves out.
    std::string uri = params.Database;
    std::string shown = PgDisplayName(uri);
    {
        char* err = nullptr;
        PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &err);
        if (!opts) {
            std::string msg = err ? err : "";
            PQfreemem(err);
            throw EDatabaseError(CaseMessageTxt("Неверный адрес сервера базы данных \"" + shown + "\": ",
                                                "database server address \"" + shown + "\" is not valid: ") +
                                 Trim(msg));
        }
        bool hasUser = false;
        for (PQconninfoOption* o = opts; o->keyword; ++o)
            if (std::string(o->keyword) == "user" && o->val && *o->val)
                hasUser = true;
        PQconninfoFree(opts);
        std::vector<const char*> keys = {"dbname", "fallback_application_name"};
        std::vector<const char*> values = {uri.c_str(), "hubconsole"};
        std::string login = LowerCase(Trim(params.User));
        if (!hasUser && !login.empty()) {
            keys.push_back("user");
            values.push_back(login.c_str());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    }
    if (!conn_)
        throw EDatabaseError("libpq: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = Trim(PQerrorMessage(conn_));
        std::string where = ServerOf(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw EDatabaseError(CaseMessageTxt("Нет соединения с сервером базы данных \"" + where + "\": ",
                                            "cannot connect to the database server \"" + where + "\": ") +
                             msg);
    }
    server_ = ServerOf(conn_);
    // Dates travel as ISO text, numbers with every digit; the session's search path is the working
    // schema, so that the routines and the plug-in's queries find the tables unqualified. Every
    // cursor is read to its end, so the planner is told to plan for all rows, not the first ones.
    Command("SELECT pg_catalog.set_config('datestyle', 'ISO, YMD', false), "
            "pg_catalog.set_config('extra_float_digits', '3', false), "
            "pg_catalog.set_config('client_encoding', 'UTF8', false), "
            "pg_catalog.set_config('cursor_tuple_fraction', '1', false), "
            "pg_catalog.set_config('search_path', $1, false)",
            "session setup", {PgIdent(schema_)});
    if (!SchemaExists(schema_))
        throw EDatabaseError(CaseMessageTxt("В базе данных \"" + server_ + "\" нет схемы \"" + schema_ +
                                                "\": создайте её командой hubdbgen --schema-only --out URI",
                                            "database \"" + server_ + "\" has no schema \"" + schema_ +
                                                "\": create it with hubdbgen --schema-only --out URI"));
    if (!CatalogueHas(schema_))
        throw EDatabaseError(CaseMessageTxt("В схеме \"" + schema_ + "\" базы данных \"" + server_ +
                                                "\" нет каталога процедур (таблица SYS_ROUTINES)",
                                            "schema \"" + schema_ + "\" of database \"" + server_ +
                                                "\" holds no routine catalogue (table SYS_ROUTINES is missing)"));
    // The login is the server's role: the server has checked it.
    {
        TPgResult r(Query("SELECT upper(session_user::text)", {}, "session user"));
        user_ = PQgetvalue(r.p, 0, 0);
    }
    const TRoutineDesc& login = DescribeRoutine(schema_, "", "CHECK_LOGIN");
    TParamValues in;
    if (!login.Params.empty())
        in.emplace_back(login.Params[0].Name, Variant(user_));
    TCallResult res = CallRoutine(login, in);
    Commit();
    const Variant& ok = res.Values["RESULT"];
    if (ok.IsEmptyOrNull() || ok.AsInt64() != 1)
        throw EDatabaseError(CaseMessageTxt("Пользователь \"" + user_ + "\" не может войти в базу данных \"" +
                                                server_ + "\"",
                                            "user \"" + user_ + "\" may not log in to database \"" + server_ + "\""));
}

TPgDriver::~TPgDriver()
{
    if (conn_)
        PQfinish(conn_); // uncommitted work is rolled back by the server
}

void TPgDriver::Fail(const std::string& what, const PGresult* res)
{
    std::string msg;
    std::string state;
    if (res) {
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const char* code = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        msg = primary ? primary : Trim(PQresultErrorMessage(res));
        state = code ? code : "";
    }
    if (msg.empty())
        msg = Trim(PQerrorMessage(conn_));
    if (PQstatus(conn_) == CONNECTION_BAD) {
        throw EDatabaseError(what + ": " +
                             CaseMessageTxt("потеряно соединение с сервером базы данных \"" + server_ + "\"",
                                            "the connection to the database server \"" + server_ + "\" was lost") +
                             (msg.empty() ? "" : " (" + msg + ")"));
    }
    throw EDatabaseError(what + ": " + msg + (state.empty() ? "" : " (SQLSTATE " + state + ")") +
                         CaseMessageTxt(", сервер \"", ", server \"") + server_ + "\"");
}

PGresult* TPgDriver::Query(const std::string& sql, const std::vector<std::optional<std::string>>& values,
                           const std::string& what)
{
    std::vector<const char*> ptrs;
    for (const auto& v : values)
        ptrs.push_back(v ? v->c_str() : nullptr);
    PGresult* r = PQexecParams(conn_, sql.c_str(), static_cast<int>(ptrs.size()), nullptr, ptrs.data(), nullptr,
                               nullptr, 0);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        TPgResult hold(r);
        Fail(what, r);
    }
    return r;
}

void TPgDriver::Command(const std::string& sql, const std::string& what,
                        const std::vector<std::optional<std::string>>& values)
{
    TPgResult r(Query(sql, values, what));
}

bool TPgDriver::SchemaExists(const std::string& schema)
{
    TPgResult r(Query("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = lower($1)", {schema}, "schema"));
    return PQntuples(r.p) > 0;
}

bool TPgDriver::CatalogueHas(const std::string& schema)
{
    TPgResult r(Query("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = lower($1) AND tablename = 'sys_routines'",
                      {schema}, "catalogue"));
    return PQntuples(r.p) > 0;
}

void TPgDriver::EnsureTransaction()
{
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE)
        Command("BEGIN", "BEGIN");
}

void TPgDriver::SetSysDate(std::optional<TDateTime> value)
{
    Command("SELECT pg_catalog.set_config('hub.sysdate', $1, false)", "SYSDATE",
            {value ? DateTimeToIso(*value) : std::string()});
}

std::unique_ptr<TRecordStore> TPgDriver::Stream(const std::string& sql,
                                                const std::vector<std::optional<std::string>>& values,
                                                const std::vector<TFieldDesc>* columns, const std::string& what,
                                                int64_t* rowsAffected, bool singleRow,
                                                std::unique_ptr<TRecordStore> into)
{
    std::vector<const char*> ptrs;
    for (const auto& v : values)
        ptrs.push_back(v ? v->c_str() : nullptr);
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr,
                           0))
        Fail(what, nullptr);
    // Rows come one at a time and go straight into the store: a long cursor is held once.
    if (singleRow)
        PQsetSingleRowMode(conn_);
    auto store = into ? std::move(into) : std::make_unique<TRecordStore>();
    const bool appending = store->ColumnCount() > 0;
    std::vector<int> target;
    bool described = false;
    std::string error;
    TPgResult failed;
    if (rowsAffected)
        *rowsAffected = 0;
    while (PGresult* raw = PQgetResult(conn_)) {
        TPgResult r(raw);
        ExecStatusType st = PQresultStatus(r.p);
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            if (!failed.p)
                failed.Reset(r.p), r.p = nullptr;
            continue;
        }
        if (failed.p || !error.empty())
            continue; // the rest of the results is drained, then the first failure is reported
        if (!described) {
            described = true;
            int n = PQnfields(r.p);
            target.assign(n, -1);
            if (columns) {
                if (!appending)
                    for (const auto& f : *columns)
                        store->AddColumn(f);
                std::vector<bool> seen(columns->size(), false);
                for (int i = 0; i < n; ++i) {
                    int c = store->FindColumn(PQfname(r.p, i));
                    if (c < 0) {
                        error = what + CaseMessageTxt(": столбец \"" + std::string(PQfname(r.p, i)) +
                                                          "\" курсора не описан в SYS_ROUTINE_COLUMNS",
                                                      ": cursor column \"" + std::string(PQfname(r.p, i)) +
                                                          "\" is not described in SYS_ROUTINE_COLUMNS");
                        break;
                    }
                    target[i] = c;
                    seen[c] = true;
                }
                for (size_t c = 0; error.empty() && c < seen.size(); ++c)
                    if (!seen[c])
                        error = what + CaseMessageTxt(": курсор не возвращает столбец \"" + (*columns)[c].Name + "\"",
                                                      ": the cursor does not return column \"" + (*columns)[c].Name +
                                                          "\"");
            } else {
                for (int i = 0; i < n; ++i) {
                    TFieldDesc f;
                    f.Name = PQfname(r.p, i);
                    f.Type = FieldTypeOfOid(PQftype(r.p, i));
                    target[i] = store->AddColumn(f);
                }
            }
            if (!error.empty())
                continue;
        }
        if (st == PGRES_COMMAND_OK && rowsAffected) {
            const char* t = PQcmdTuples(r.p);
            *rowsAffected = t && *t ? std::atoll(t) : 0;
        }
        int rows = PQntuples(r.p);
        for (int k = 0; k < rows && error.empty(); ++k) {
            TRecordStore::TRow row = store->AppendRow();
            for (int i = 0; i < static_cast<int>(target.size()); ++i) {
                if (PQgetisnull(r.p, k, i))
                    continue;
                int c = target[i];
                const char* text = PQgetvalue(r.p, k, i);
                int len = PQgetlength(r.p, k, i);
                TFieldType type = store->Column(c).Type;
                bool ok = true;
                switch (type) {
                case TFieldType::ftInteger:
                case TFieldType::ftLargeint:
                case TFieldType::ftBoolean:
                    if (PQftype(r.p, i) == 16)
                        store->SetInt(row, c, text[0] == 't' ? 1 : 0);
                    else {
                        char* end = nullptr;
                        errno = 0;
                        long long v = std::strtoll(text, &end, 10);
                        if (end && *end == '\0' && len > 0 && errno == 0)
                            store->SetInt(row, c, v);
                        else {
                            double d = std::strtod(text, &end);
                            if ((ok = end && *end == '\0' && len > 0))
                                store->SetFloat(row, c, d);
                        }
                    }
                    break;
                case TFieldType::ftFloat: {
                    char* end = nullptr;
                    double d = std::strtod(text, &end);
                    ok = end && *end == '\0' && len > 0;
                    if (ok)
                        store->SetFloat(row, c, d);
                    break;
                }
                case TFieldType::ftDateTime: {
                    TDateTime d;
                    if ((ok = ReadPgDateTime(text, len, d)))
                        store->SetFloat(row, c, d);
                    break;
                }
                default: store->SetText(row, c, std::string_view(text, static_cast<size_t>(len)));
                }
                if (!ok) {
                    error = what + CaseMessageTxt(": значение \"", ": value \"") + text +
                            CaseMessageTxt("\" столбца \"", "\" of column \"") + store->Column(c).Name +
                            CaseMessageTxt("\" не является значением типа ", "\" is not of type ") +
                            FieldTypeName(type);
                    break;
                }
            }
        }
    }
    if (failed.p)
        Fail(what, failed.p);
    if (PQstatus(conn_) == CONNECTION_BAD)
        Fail(what, nullptr);
    if (!error.empty())
        throw EDatabaseError(error);
    for (int c = 0; c < store->ColumnCount(); ++c)
        if (store->Column(c).Type == TFieldType::ftUnknown)
            store->Retype(c, TFieldType::ftString);
    return store;
}

std::unique_ptr<TRecordStore> TPgDriver::Execute(const std::string& sql, const TParamValues& params,
                                                 int64_t* rowsAffected)
{
    std::vector<std::string> names;
    std::string text = PgNumberParams(sql, names);
    std::vector<std::optional<std::string>> values;
    for (const auto& name : names) {
        std::optional<std::string> v;
        for (const auto& [n, value] : params)
            if (SameText(n, name)) {
                v = ParamText(value);
                break;
            }
        values.push_back(v);
    }
    EnsureTransaction();
    return Stream(text, values, nullptr, "SQL", rowsAffected);
}

std::string TPgDriver::ServerName(const TRoutineDesc& d) const
{
    return (d.Package.empty() ? PgIdent(d.Schema) : PgIdent(d.Package)) + "." + PgIdent(d.Name);
}

TPgDriver::TEntry& TPgDriver::Entry(const std::string& schema, const std::string& package, const std::string& name)
{
    std::string key = UpperCase(schema) + "|" + UpperCase(package) + "|" + UpperCase(name);
    auto it = routines_.find(key);
    if (it != routines_.end())
        return *it->second;
    std::string full = UpperCase(schema) + "." + (package.empty() ? "" : UpperCase(package) + ".") + UpperCase(name);
    if (!SchemaExists(schema))
        throw EDatabaseError(CaseMessageTxt("Схема \"" + schema + "\" не существует (" + full + ")",
                                            "schema \"" + schema + "\" does not exist (" + full + ")"));
    std::string s = PgIdent(schema);
    auto entry = std::make_unique<TEntry>();
    TRoutineDesc& d = entry->Desc;
    {
        TPgResult r(Query("SELECT package, name, kind, result_type FROM " + s +
                              ".sys_routines WHERE upper(package) = upper($1) AND upper(name) = upper($2)",
                          {package, name}, "catalogue"));
        if (PQntuples(r.p) == 0) {
            if (!package.empty()) {
                TPgResult p(Query("SELECT 1 FROM " + s + ".sys_routines WHERE upper(package) = upper($1) UNION ALL "
                                  "SELECT 1 FROM " + s + ".sys_package_vars WHERE upper(package) = upper($1) LIMIT 1",
                                  {package}, "catalogue"));
                if (PQntuples(p.p) == 0)
                    throw EDatabaseError(CaseMessageTxt("Пакет \"" + UpperCase(schema) + "." + UpperCase(package) +
                                                            "\" не существует",
                                                        "package \"" + UpperCase(schema) + "." + UpperCase(package) +
                                                            "\" does not exist"));
            }
            throw EDatabaseError(CaseMessageTxt("Процедура или функция \"" + full + "\" не существует",
                                                "procedure or function \"" + full + "\" does not exist"));
        }
        d.Schema = UpperCase(schema);
        d.Package = UpperCase(PQgetvalue(r.p, 0, 0));
        d.Name = UpperCase(PQgetvalue(r.p, 0, 1));
        d.IsFunction = SameText(PQgetvalue(r.p, 0, 2), "FUNCTION");
        if (d.IsFunction && !ParseDataType(PQgetvalue(r.p, 0, 3), d.ResultType))
            throw EDatabaseError(full + CaseMessageTxt(": неизвестный тип результата \"", ": unknown result type \"") +
                                 PQgetvalue(r.p, 0, 3) + "\"");
    }
    {
        TPgResult r(Query("SELECT name, data_type, direction FROM " + s +
                              ".sys_routine_params WHERE upper(package) = upper($1) AND upper(routine) = upper($2) "
                              "ORDER BY position",
                          {package, name}, "catalogue"));
        for (int k = 0; k < PQntuples(r.p); ++k) {
            TRoutineParamDesc p;
            p.Name = UpperCase(PQgetvalue(r.p, k, 0));
            std::string type = PQgetvalue(r.p, k, 1);
            std::string dir = UpperCase(PQgetvalue(r.p, k, 2));
            if (!ParseDataType(type, p.DataType))
                throw EDatabaseError(full + ": " + p.Name + CaseMessageTxt(": неизвестный тип \"", ": unknown type \"") +
                                     type + "\"");
            if (dir == "IN")
                p.Direction = TParamDirection::pdInput;
            else if (dir == "OUT")
                p.Direction = TParamDirection::pdOutput;
            else if (dir == "INOUT" || dir == "IN OUT")
                p.Direction = TParamDirection::pdInputOutput;
            else
                throw EDatabaseError(full + ": " + p.Name +
                                     CaseMessageTxt(": неизвестное направление \"", ": unknown direction \"") + dir + "\"");
            d.Params.push_back(p);
        }
    }
    {
        TPgResult r(Query("SELECT param, name, data_type, size FROM " + s +
                              ".sys_routine_columns WHERE upper(package) = upper($1) AND upper(routine) = upper($2) "
                              "ORDER BY param, position",
                          {package, name}, "catalogue"));
        for (int k = 0; k < PQntuples(r.p); ++k) {
            TFieldDesc f;
            f.Name = PQgetvalue(r.p, k, 1);
            TDataType dt;
            if (!ParseDataType(PQgetvalue(r.p, k, 2), dt) || dt == TDataType::dtCursor)
                throw EDatabaseError(full + ": " + f.Name + CaseMessageTxt(": неизвестный тип столбца \"",
                                                                           ": unknown column type \"") +
                                     PQgetvalue(r.p, k, 2) + "\"");
            f.Type = FieldTypeOf(dt);
            f.Size = std::atoi(PQgetvalue(r.p, k, 3));
            entry->CursorColumns[UpperCase(PQgetvalue(r.p, k, 0))].push_back(f);
        }
    }
    auto& ref = *entry;
    routines_[key] = std::move(entry);
    return ref;
}

const TRoutineDesc& TPgDriver::DescribeRoutine(const std::string& schema, const std::string& package,
                                               const std::string& name)
{
    return Entry(schema, package, name).Desc;
}

TCallResult TPgDriver::CallRoutine(const TRoutineDesc& routine, const TParamValues& inputs)
{
    TEntry& entry = Entry(routine.Schema, routine.Package, routine.Name);
    const TRoutineDesc& d = entry.Desc;
    const std::string full = d.FullName();
    std::map<std::string, Variant> values;
    for (const auto& [name, value] : inputs) {
        const TRoutineParamDesc* p = d.FindParam(name);
        if (!p)
            throw EDatabaseError(CaseMessageTxt("У процедуры \"" + full + "\" нет параметра \"" + name + "\"",
                                                "routine \"" + full + "\" has no parameter \"" + name + "\""));
        if (p->Direction == TParamDirection::pdOutput || p->DataType == TDataType::dtCursor)
            continue;
        values[p->Name] = CoerceToDataType(value, p->DataType, "parameter \"" + p->Name + "\" of \"" + full + "\"");
    }
    // The server's function takes the IN and INOUT parameters in catalogue order, each cast to its
    // type; a cursor comes back as the function's rows.
    std::string args;
    std::vector<std::optional<std::string>> bound;
    std::string cursor;
    for (const auto& p : d.Params) {
        if (p.DataType == TDataType::dtCursor) {
            cursor = p.Name;
            continue;
        }
        if (p.Direction == TParamDirection::pdOutput)
            continue;
        auto it = values.find(p.Name);
        bound.push_back(it == values.end() ? std::nullopt : ParamText(it->second));
        args += (args.empty() ? "$" : ", $") + IntToStr(static_cast<int64_t>(bound.size())) + "::" + PgTypeOf(p.DataType);
    }
    if (d.IsFunction && d.ResultType == TDataType::dtCursor)
        cursor = "RESULT";
    std::string call = ServerName(d) + "(" + args + ")";
    std::string sql = cursor.empty() ? "SELECT " + call + " AS result" : "SELECT * FROM " + call;

    TCallResult result;
    EnsureTransaction();
    std::string sp = "routine_" + IntToStr(++savepoints_);
    Command("SAVEPOINT " + sp, full);
    try {
        auto cols = entry.CursorColumns.find(cursor);
        const std::vector<TFieldDesc>* columns =
            cursor.empty() || cols == entry.CursorColumns.end() ? nullptr : &cols->second;
        if (!cursor.empty()) {
            // A cursor is fetched in slices: each slice one result of the server, copied into the
            // store and freed, so that a long cursor is held once and costs little per row.
            const int kSlice = 10000;
            Command("DECLARE hub_rows NO SCROLL CURSOR FOR " + sql, full, bound);
            std::unique_ptr<TRecordStore> rows;
            for (;;) {
                TRecordStore::TRow before = rows ? rows->RowCount() : 0;
                rows = Stream("FETCH " + IntToStr(kSlice) + " FROM hub_rows", {}, columns, full, nullptr, false,
                              std::move(rows));
                if (rows->RowCount() - before < static_cast<TRecordStore::TRow>(kSlice))
                    break;
            }
            Command("CLOSE hub_rows", full);
            result.Cursors[cursor] = std::shared_ptr<TRecordStore>(std::move(rows));
        }
        if (cursor.empty()) {
            auto rows = Stream(sql, bound, nullptr, full, nullptr);
            if (d.IsFunction) {
                Variant v = rows->RowCount() > 0 && rows->ColumnCount() > 0 ? rows->Value(0, 0) : Variant::Null();
                result.Values["RESULT"] = CoerceToDataType(v, d.ResultType, full + " (RESULT)");
            }
        }
        Command("RELEASE SAVEPOINT " + sp, full);
    } catch (const EDatabaseError& e) {
        if (PQstatus(conn_) == CONNECTION_OK) {
            TPgResult r(PQexec(conn_, ("ROLLBACK TO SAVEPOINT " + sp).c_str()));
            TPgResult r2(PQexec(conn_, ("RELEASE SAVEPOINT " + sp).c_str()));
        }
        std::string msg = e.what();
        if (!StartsText(full, msg))
            msg = full + ": " + msg;
        throw EDatabaseError(msg);
    }
    return result;
}

Variant TPgDriver::PackageVariable(const std::string& schema, const std::string& package, const std::string& name)
{
    std::string full = UpperCase(schema) + "." + UpperCase(package) + "." + UpperCase(name);
    if (!SchemaExists(schema))
        throw EDatabaseError(CaseMessageTxt("Схема \"" + schema + "\" не существует (" + full + ")",
                                            "schema \"" + schema + "\" does not exist (" + full + ")"));
    std::string type;
    {
        TPgResult r(Query("SELECT data_type FROM " + PgIdent(schema) +
                              ".sys_package_vars WHERE upper(package) = upper($1) AND upper(name) = upper($2)",
                          {package, name}, "catalogue"));
        if (PQntuples(r.p) == 0)
            throw EDatabaseError(CaseMessageTxt("Переменная пакета \"" + full + "\" не существует",
                                                "package variable \"" + full + "\" does not exist"));
        type = PQgetvalue(r.p, 0, 0);
    }
    TDataType dt;
    if (!ParseDataType(type, dt) || dt == TDataType::dtCursor)
        throw EDatabaseError(full + CaseMessageTxt(": неизвестный тип \"", ": unknown type \"") + type + "\"");
    // A package variable is a function of the package's schema without arguments.
    EnsureTransaction();
    auto rows = Stream("SELECT " + PgIdent(package) + "." + PgIdent(name) + "()", {}, nullptr, full, nullptr);
    Variant v = rows->RowCount() > 0 ? rows->Value(0, 0) : Variant::Null();
    return CoerceToDataType(v, dt, full);
}

void TPgDriver::Commit()
{
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
        Command("COMMIT", "COMMIT");
}

void TPgDriver::Rollback()
{
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
        Command("ROLLBACK", "ROLLBACK");
}

} // namespace

bool IsPostgresUri(const std::string& database)
{
    return StartsText("postgresql://", database) || StartsText("postgres://", database);
}

std::string PgDisplayName(const std::string& uri)
{
    // postgresql://user:password@host/... : the password is cut out.
    size_t scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri;
    size_t start = scheme + 3;
    size_t at = uri.find('@', start);
    size_t slash = uri.find('/', start);
    std::string out = uri;
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        size_t colon = uri.find(':', start);
        if (colon != std::string::npos && colon < at)
            out = uri.substr(0, colon) + uri.substr(at);
    }
    // A password given as a query parameter is cut out as well.
    size_t p = out.find("password=");
    while (p != std::string::npos) {
        size_t end = out.find('&', p);
        out.erase(p, end == std::string::npos ? std::string::npos : end - p + 1);
        p = out.find("password=");
    }
    while (!out.empty() && (out.back() == '&' || out.back() == '?'))
        out.pop_back();
    return out;
}

std::string PgNumberParams(const std::string& sql, std::vector<std::string>& names)
{
    std::string out;
    out.reserve(sql.size());
    std::map<std::string, int> numbers;
    size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t k = i + 1;
            while (k < n) {
                if (sql[k] == c) {
                    if (k + 1 < n && sql[k + 1] == c) {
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
            continue;
        }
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
        if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            out += "::";
            i += 2;
            continue;
        }
        if (c == ':' && i + 1 < n && IsIdentStart(sql[i + 1])) {
            size_t k = i + 1;
            while (k < n && IsIdentChar(sql[k]))
                ++k;
            std::string name = UpperCase(sql.substr(i + 1, k - i - 1));
            auto it = numbers.find(name);
            if (it == numbers.end()) {
                names.push_back(name);
                it = numbers.emplace(name, static_cast<int>(names.size())).first;
            }
            out += "$" + IntToStr(it->second);
            i = k;
            continue;
        }
        if (IsIdentStart(c)) {
            // A routine written the console's way, SCHEMA.PACKAGE.NAME(...), is PACKAGE.NAME(...) on
            // the server, where packages are schemas.
            size_t k = i;
            std::vector<std::pair<size_t, size_t>> parts;
            while (true) {
                size_t s = k;
                while (k < n && IsIdentChar(sql[k]))
                    ++k;
                parts.emplace_back(s, k);
                if (k + 1 < n && sql[k] == '.' && IsIdentStart(sql[k + 1]) && parts.size() < 4)
                    ++k;
                else
                    break;
            }
            size_t m = k;
            while (m < n && std::isspace(static_cast<unsigned char>(sql[m])))
                ++m;
            if (parts.size() == 3 && m < n && sql[m] == '(')
                out.append(sql, parts[1].first, k - parts[1].first);
            else
                out.append(sql, i, k - i);
            i = k;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::unique_ptr<TDriver> OpenPgDriver(const TConnectParams& params) { return std::make_unique<TPgDriver>(params); }

} // namespace hub::db
