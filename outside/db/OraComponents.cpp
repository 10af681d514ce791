/*
 * Binds SQL queries, stored procedure calls and package calls to a database driver that a session
 * owns, and loads returned rows into the in-memory dataset. A query's text is scanned for '&'
 * macros and ':' parameters whenever it is set. Entries that match by name, ignoring case, keep
 * their earlier settings. Macros are expanded when the text is run. A stored procedure resolves
 * its dotted name, asks the driver to describe the routine, rebuilds its parameters and call
 * block, and copies output values back after a call. Every component needs a session set first,
 * and that session must hold a driver, or Connect throws.
 */
#include "outside/db/OraComponents.h"

#include <cctype>

#include "outside/rtl/Texts.h"

namespace hub::db {

namespace {

// A byte with the high bit set counts as a letter, so the bytes of UTF-8 letters (Cyrillic, say)
// form names just like ASCII ones; IsNameChar adds digits, '$' and '#'.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80); }

// Calls fn(start, length, name) for every "<marker>NAME" of the text outside text literals and
// comments ('COM_SETTINGS&RepTmpltFldr' is a value, not a macro). Parameters (':') are not looked
// for inside double-quoted names either, and "::" is no parameter; a macro may stand inside a
// double-quoted name ("&GUID_SERVICE").
template <class F> void ScanMarkers(const std::string& text, char marker, F fn)
{
    size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        // Single-quoted literals are always skipped, double-quoted names only when looking for
        // parameters; an unterminated quote runs k to n, which ends the loop.
        if (c == '\'' || (c == '"' && marker == ':')) {
            size_t k = i + 1;
            while (k < n && text[k] != c)
                ++k;
            i = k;
            continue;
        }
        // A "--" comment is skipped up to its newline, which the loop's ++i then steps over.
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        // A marker not followed by a name start is plain text: "a & b", a trailing "&" or ":="
        // yields nothing.
        if (c != marker || i + 1 >= n || !IsNameStart(text[i + 1]))
            continue;
        // In "x::int" the first ':' is followed by ':' (no name start) and the second is preceded
        // by ':', so neither is a parameter.
        if (marker == ':' && i > 0 && text[i - 1] == ':')
            continue;
        size_t k = i + 1;
        while (k < n && IsNameChar(text[k]))
            ++k;
        // Example: in "select &T from x" the '&' is at 7, k stops at 9, so fn(7, 2, "T"); start
        // and length cover the marker too, as FinalSQL needs.
        fn(i, k - i, text.substr(i + 1, k - i - 1));
        // k - 1 so the loop's ++i resumes right after the name.
        i = k - 1;
    }
}

// Parts are trimmed but empty ones are kept ("A..B" gives three parts, one empty), so callers can
// reject them.
std::vector<std::string> SplitName(const std::string& name)
{
    std::vector<std::string> parts;
    for (const std::string& p : SplitString(name, '.'))
        parts.push_back(Trim(p));
    return parts;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Session

TOraSession::TOraSession(TComponent* owner, const std::string& name) : TComponent(owner, name) {}

TOraSession::TOraSession(std::unique_ptr<TDriver> driver, TComponent* owner, const std::string& name)
    : TComponent(owner, name), driver_(std::move(driver))
{
}

TOraSession::~TOraSession() = default;

// Nothing here installs a driver: with none given at construction, OnBeforeConnect runs and the
// method then throws anyway.
void TOraSession::Connect()
{
    if (driver_)
        return;
    if (OnBeforeConnect)
        OnBeforeConnect(*this);
    throw EDatabaseError(CaseMessageTxt("Сессия \"" + Name() + "\" не подключена к базе данных",
                                        "session \"" + Name() + "\" is not connected to a database"));
}

std::string TOraSession::Username() const { return driver_ ? driver_->UserName() : ""; }
std::string TOraSession::Schema() const { return driver_ ? driver_->DefaultSchema() : ""; }

// Either returns the session's driver or throws from Connect; every Commit, Rollback and component
// call goes through here.
TDriver& TOraSession::Driver()
{
    if (!driver_)
        Connect();
    return *driver_;
}

void TOraSession::Commit() { Driver().Commit(); }
void TOraSession::Rollback() { Driver().Rollback(); }
// Without a driver this answers false instead of trying to connect.
bool TOraSession::InTransaction() const { return driver_ && driver_->InTransaction(); }

std::unique_ptr<TOraSession> OpenSession(const TConnectParams& params)
{
    return std::make_unique<TOraSession>(ConnectDriver(params), nullptr, "Session");
}

// ---------------------------------------------------------------------------------------------
// Parameters

void TOraParam::SetAsString(const std::string& v)
{
    // The type is set only while unknown, so a parameter first set as a string stays dtString
    // after a later SetAsFloat; each setter below follows the same rule.
    value_ = Variant(v);
    if (dataType_ == TDataType::dtUnknown)
        dataType_ = TDataType::dtString;
}

void TOraParam::SetAsFloat(double v)
{
    value_ = Variant(v);
    if (dataType_ == TDataType::dtUnknown)
        dataType_ = TDataType::dtFloat;
}

void TOraParam::SetAsInteger(int64_t v)
{
    value_ = Variant(v);
    if (dataType_ == TDataType::dtUnknown)
        dataType_ = TDataType::dtInteger;
}

void TOraParam::SetAsDateTime(TDateTime v)
{
    value_ = Variant::Date(v);
    if (dataType_ == TDataType::dtUnknown)
        dataType_ = TDataType::dtDateTime;
}

TOraParam& TOraParams::Add(const std::string& name, TDataType type, TParamDirection direction)
{
    items_.emplace_back(name, type, direction);
    return items_.back();
}

TOraParam* TOraParams::FindParam(const std::string& name)
{
    for (auto& p : items_)
        if (SameText(p.Name(), name))
            return &p;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Common query part

TCustomOraQuery::TCustomOraQuery(TComponent* owner, const std::string& name) : TMemDataSet(owner, name) {}

// A new session drops the prepared flag, so the next preparation talks to the new driver.
void TCustomOraQuery::SetSession(TOraSession* session)
{
    if (session == session_)
        return;
    session_ = session;
    prepared_ = false;
}

TDriver& TCustomOraQuery::DriverOf(const std::string& what)
{
    if (!session_)
        throw EDatabaseError(CaseMessageTxt("Компонент \"" + Name() + "\" (" + what + ") не связан с сессией",
                                            "component \"" + Name() + "\" (" + what + ") has no session"));
    return session_->Driver();
}

void TCustomOraQuery::FailParam(const std::string& name, const std::string& context)
{
    throw EDatabaseError(CaseMessageTxt("Компонент \"" + Name() + "\" (" + context + "): параметр \"" + name +
                                            "\" не найден",
                                        "component \"" + Name() + "\" (" + context + "): parameter \"" + name +
                                            "\" not found"));
}

// Names match ignoring case; the error names this component and its class.
TOraParam& TCustomOraQuery::ParamByName(const std::string& name)
{
    TOraParam* p = params_.FindParam(name);
    if (!p)
        FailParam(name, ClassName());
    return *p;
}

// ---------------------------------------------------------------------------------------------
// Query

TOraQuery::TOraQuery(TComponent* owner, const std::string& name) : TCustomOraQuery(owner, name) {}

// Rebuilds both lists from the text. Each name appears once, in order of first appearance,
// ignoring case. A macro or parameter already known keeps its value (and, for a parameter, its
// type and direction). Names no longer in the text are dropped.
void TOraQuery::SetSQL(const std::string& text)
{
    if (Active())
        Close();
    sql_ = text;
    prepared_ = false;
    std::vector<TOraMacro> macros;
    ScanMarkers(sql_, '&', [&](size_t, size_t, const std::string& name) {
        for (const auto& m : macros)
            if (SameText(m.Name, name))
                return;
        TOraMacro m;
        m.Name = name;
        // FindMacro still searches the old list here; macros_ is replaced only after the scan.
        if (TOraMacro* old = FindMacro(name))
            m = *old;
        macros.push_back(m);
    });
    macros_ = std::move(macros);
    TOraParams params;
    ScanMarkers(sql_, ':', [&](size_t, size_t, const std::string& name) {
        if (params.FindParam(name))
            return;
        if (TOraParam* old = params_.FindParam(name))
            params.Add(name, old->DataType(), old->ParamType()).SetValue(old->Value());
        else
            params.Add(name);
    });
    // Params are collected in a fresh list so that old values can be looked up while it is built.
    params_.Assign(params);
}

// The whole text is re-parsed, so earlier macros and parameters are kept by name as in SetSQL.
void TOraQuery::AddSQL(const std::string& line) { SetSQL(sql_.empty() ? line : sql_ + "\n" + line); }

TOraMacro* TOraQuery::FindMacro(const std::string& name)
{
    for (auto& m : macros_)
        if (SameText(m.Name, name))
            return &m;
    return nullptr;
}

TOraMacro& TOraQuery::MacroByName(const std::string& name)
{
    TOraMacro* m = FindMacro(name);
    if (!m)
        throw EDatabaseError(CaseMessageTxt("Запрос \"" + Name() + "\": макрос \"" + name + "\" не найден",
                                            "query \"" + Name() + "\": macro \"" + name + "\" not found"));
    return *m;
}

// An active macro is replaced by its Value, an inactive one by nothing, and an unknown name is
// kept as written. Example: "from &TAB where x=1 &COND", with TAB active as "T1" and COND
// inactive, gives "from T1 where x=1 ".
std::string TOraQuery::FinalSQL() const
{
    std::string out;
    size_t last = 0;
    ScanMarkers(sql_, '&', [&](size_t start, size_t len, const std::string& name) {
        out.append(sql_, last, start - last);
        const TOraMacro* macro = nullptr;
        for (const auto& m : macros_)
            if (SameText(m.Name, name))
                macro = &m;
        if (macro) {
            if (macro->Active)
                out += macro->Value;
        } else
            out.append(sql_, start, len);
        last = start + len;
    });
    out.append(sql_, last, std::string::npos);
    return out;
}

// Open does nothing when already open. Parameters go to the driver by name with their current
// values, and driver errors are rethrown prefixed with the query's name. LoadRows then defines the
// fields from the returned columns.
void TOraQuery::Open()
{
    if (Active())
        return;
    TDriver& drv = DriverOf("TOraQuery");
    TParamValues values;
    for (int i = 0; i < params_.Count(); ++i)
        values.emplace_back(params_.Items(i).Name(), params_.Items(i).Value());
    std::unique_ptr<TRecordStore> rows;
    try {
        rows = drv.Execute(FinalSQL(), values, nullptr);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(CaseMessageTxt("Запрос \"", "query \"") + Name() + "\": " + e.what());
    }
    prepared_ = true;
    LoadRows(std::shared_ptr<TRecordStore>(std::move(rows)));
}

// Unlike Open, it does not check Active, loads no rows, and has the driver store the affected row
// count in rowsAffected_.
void TOraQuery::Execute()
{
    TDriver& drv = DriverOf("TOraQuery");
    TParamValues values;
    for (int i = 0; i < params_.Count(); ++i)
        values.emplace_back(params_.Items(i).Name(), params_.Items(i).Value());
    try {
        drv.Execute(FinalSQL(), values, &rowsAffected_);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(CaseMessageTxt("Запрос \"", "query \"") + Name() + "\": " + e.what());
    }
    prepared_ = true;
}

// ---------------------------------------------------------------------------------------------
// Stored procedure

TOraStoredProc::TOraStoredProc(TComponent* owner, const std::string& name) : TCustomOraQuery(owner, name) {}

// The comparison is case-sensitive. A new name clears parameters, call text and description, so
// the next Prepare asks the driver again.
void TOraStoredProc::SetStoredProcName(const std::string& name)
{
    if (name == procName_)
        return;
    if (Active())
        Close();
    procName_ = name;
    params_.Clear();
    callText_.clear();
    desc_ = nullptr;
    prepared_ = false;
}

// "HR.PKG.P" gives schema HR, package PKG, name P. With two parts, the first is a schema if the
// driver knows one by that name; otherwise it is a package in the default schema. One part is a
// routine of the default schema. The session is checked before the name.
void TOraStoredProc::Resolve(std::string& schema, std::string& package, std::string& name)
{
    TDriver& drv = DriverOf(procName_);
    std::vector<std::string> parts = SplitName(procName_);
    bool empty = false;
    for (const auto& p : parts)
        empty = empty || p.empty();
    if (procName_.empty() || parts.size() > 3 || empty)
        throw EDatabaseError(CaseMessageTxt("Хранимая процедура \"" + Name() + "\": имя \"" + procName_ +
                                                "\" не имеет вид схема.пакет.процедура",
                                            "stored procedure \"" + Name() + "\": name \"" + procName_ +
                                                "\" is not of the form schema.package.procedure"));
    if (parts.size() == 3) {
        schema = parts[0];
        package = parts[1];
        name = parts[2];
    } else if (parts.size() == 2 && drv.SchemaExists(parts[0])) {
        schema = parts[0];
        package.clear();
        name = parts[1];
    } else if (parts.size() == 2) {
        schema = drv.DefaultSchema();
        package = parts[0];
        name = parts[1];
    } else {
        schema = drv.DefaultSchema();
        package.clear();
        name = parts[0];
    }
}

// A function gets a pdResult parameter named RESULT ahead of the routine's own parameters. An
// earlier parameter the routine lacks throws before params_ is touched, so a failed preparation
// leaves the old list in place.
void TOraStoredProc::PrepareSQL()
{
    std::string schema, package, name;
    Resolve(schema, package, name);
    const TRoutineDesc& d = DriverOf(procName_).DescribeRoutine(schema, package, name);
    TOraParams fresh;
    if (d.IsFunction)
        fresh.Add("RESULT", d.ResultType, TParamDirection::pdResult);
    for (const auto& p : d.Params)
        fresh.Add(p.Name, p.DataType, p.Direction);
    // Parameters defined before (at design time or by an earlier preparation) keep their values;
    // one the routine does not have is an error of its definition.
    for (int i = 0; i < params_.Count(); ++i) {
        const TOraParam& old = params_.Items(i);
        TOraParam* p = fresh.FindParam(old.Name());
        if (!p)
            FailParam(old.Name(), d.FullName());
        p->SetValue(old.Value());
    }
    params_.Assign(fresh);
    std::string call;
    bool first = true;
    for (const auto& p : d.Params) {
        call += (first ? ":" : ", :") + p.Name;
        first = false;
    }
    // Example: function F of schema S with A and B gives "begin\n  :RESULT := S.F(:A, :B);\nend;"
    // (FullName comes from the driver's description).
    callText_ = "begin\n  " + std::string(d.IsFunction ? ":RESULT := " : "") + d.FullName() + "(" + call + ");\nend;";
    desc_ = &d;
}

// The routine is described again whenever prepared_ is off, even if a description is already held.
void TOraStoredProc::Prepare()
{
    if (!desc_ || !prepared_)
        PrepareSQL();
    prepared_ = true;
}

// Preparation on demand happens only with no description yet, a connected session and a procedure
// name; otherwise an unknown name throws.
TOraParam& TOraStoredProc::ParamByName(const std::string& name)
{
    TOraParam* p = params_.FindParam(name);
    if (!p && !desc_ && session_ && session_->Connected() && !procName_.empty()) {
        PrepareSQL();
        p = params_.FindParam(name);
    }
    if (!p)
        FailParam(name, FullName());
    return *p;
}

bool TOraStoredProc::HasCursorParam()
{
    if (!desc_ || !prepared_)
        PrepareSQL();
    return desc_->HasCursor();
}

// Only input and in/out values, not cursors, are sent. Afterwards every non-input, non-cursor
// parameter takes the result value under its upper-cased name, or null when the driver gave none.
TCallResult TOraStoredProc::Call()
{
    Prepare();
    TParamValues inputs;
    for (int i = 0; i < params_.Count(); ++i) {
        const TOraParam& p = params_.Items(i);
        if ((p.ParamType() == TParamDirection::pdInput || p.ParamType() == TParamDirection::pdInputOutput) &&
            p.DataType() != TDataType::dtCursor)
            inputs.emplace_back(p.Name(), p.Value());
    }
    TCallResult res = DriverOf(procName_).CallRoutine(*desc_, inputs);
    for (int i = 0; i < params_.Count(); ++i) {
        TOraParam& p = params_.Items(i);
        if (p.ParamType() == TParamDirection::pdInput || p.DataType() == TDataType::dtCursor)
            continue;
        auto it = res.Values.find(UpperCase(p.Name()));
        p.SetValue(it == res.Values.end() ? Variant::Null() : it->second);
    }
    return res;
}

// A procedure call reports no affected rows, so the count is reset after each call.
void TOraStoredProc::ExecProc()
{
    Call();
    rowsAffected_ = 0;
}

// The routine is called first. Then the first cursor parameter, in parameter order, that the
// result holds becomes the dataset's rows. With none, this throws after the call has already run.
void TOraStoredProc::Open()
{
    if (Active())
        return;
    TCallResult res = Call();
    for (int i = 0; i < params_.Count(); ++i) {
        const TOraParam& p = params_.Items(i);
        if (p.DataType() != TDataType::dtCursor)
            continue;
        auto it = res.Cursors.find(UpperCase(p.Name()));
        if (it != res.Cursors.end()) {
            LoadRows(it->second);
            return;
        }
    }
    throw EDatabaseError(CaseMessageTxt("Хранимая процедура \"" + Name() + "\" (" + FullName() +
                                            ") не возвращает курсор",
                                        "stored procedure \"" + Name() + "\" (" + FullName() +
                                            ") returns no cursor"));
}

// ---------------------------------------------------------------------------------------------
// Package

TOraPackage::TOraPackage(TComponent* owner, const std::string& name) : TComponent(owner, name) {}

TDriver& TOraPackage::DriverOf()
{
    if (!session_)
        throw EDatabaseError(CaseMessageTxt("Пакет \"" + Name() + "\" (" + packageName_ + ") не связан с сессией",
                                            "package \"" + Name() + "\" (" + packageName_ + ") has no session"));
    return session_->Driver();
}

// One part takes the driver's default schema; empty parts or more than two throw.
void TOraPackage::Split(std::string& schema, std::string& package)
{
    TDriver& drv = DriverOf();
    std::vector<std::string> parts = SplitName(packageName_);
    if (packageName_.empty() || parts.size() > 2 || parts.back().empty() || parts.front().empty())
        throw EDatabaseError(CaseMessageTxt("Пакет \"" + Name() + "\": имя \"" + packageName_ +
                                                "\" не имеет вид схема.пакет",
                                            "package \"" + Name() + "\": name \"" + packageName_ +
                                                "\" is not of the form schema.package"));
    schema = parts.size() == 2 ? parts[0] : drv.DefaultSchema();
    package = parts.back();
}

// Arguments fill the non-output, non-cursor parameters in order. Example: with parameters A in, B
// out and C in/out, args {1, 2} send A=1 and C=2. Fewer arguments leave the rest unsent; more
// throw before the call.
Variant TOraPackage::ExecProc(const std::string& name, const std::vector<Variant>& args)
{
    std::string schema, package;
    Split(schema, package);
    TDriver& drv = DriverOf();
    const TRoutineDesc& d = drv.DescribeRoutine(schema, package, name);
    TParamValues inputs;
    size_t next = 0;
    for (const auto& p : d.Params) {
        if (p.Direction == TParamDirection::pdOutput || p.DataType == TDataType::dtCursor)
            continue;
        if (next < args.size())
            inputs.emplace_back(p.Name, args[next]);
        ++next;
    }
    if (args.size() > next)
        throw EDatabaseError(CaseMessageTxt("\"" + d.FullName() + "\": передано аргументов " + IntToStr(args.size()) +
                                                ", параметров " + IntToStr(next),
                                            "\"" + d.FullName() + "\": " + IntToStr(args.size()) +
                                                " arguments given for " + IntToStr(next) + " parameters"));
    TCallResult res = drv.CallRoutine(d, inputs);
    // All returned values are kept in lastValues_; the return value is the one named RESULT, or
    // null.
    lastValues_ = res.Values;
    auto it = res.Values.find("RESULT");
    return it == res.Values.end() ? Variant::Null() : it->second;
}

// The names are passed to the driver as given and are not checked against the description; only
// the two counts must agree.
Variant TOraPackage::ExecProcEx(const std::string& name, const std::vector<std::string>& paramNames,
                                const std::vector<Variant>& values)
{
    std::string schema, package;
    Split(schema, package);
    TDriver& drv = DriverOf();
    const TRoutineDesc& d = drv.DescribeRoutine(schema, package, name);
    if (paramNames.size() != values.size())
        throw EDatabaseError("\"" + d.FullName() + "\": " + IntToStr(paramNames.size()) + " names, " +
                             IntToStr(values.size()) + " values");
    TParamValues inputs;
    for (size_t i = 0; i < paramNames.size(); ++i)
        inputs.emplace_back(paramNames[i], values[i]);
    TCallResult res = drv.CallRoutine(d, inputs);
    lastValues_ = res.Values;
    auto it = res.Values.find("RESULT");
    return it == res.Values.end() ? Variant::Null() : it->second;
}

Variant TOraPackage::GetVariable(const std::string& name)
{
    std::string schema, package;
    Split(schema, package);
    return DriverOf().PackageVariable(schema, package, name);
}

} // namespace hub::db
