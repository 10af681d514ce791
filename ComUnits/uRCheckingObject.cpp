/*
 * Runs the database's fast selection for the queries of a module. TRcheckObjectsDM holds the
 * stored procedures and the package, binds them to the session and schema, reads three type
 * constants from the package, and caches the names of queries that have a selection, refetching
 * them only while NeedRefresh is set. TRCheckingObject registers each owner query that has the
 * needed macros and fields and records per name whether a selection exists. For the query last
 * approved by CanRChecking, RunRCHECK turns its final SQL into a standalone text, with parameters
 * written as literals and the outer ORDER BY removed, and passes it to RCHECK_ALL.
 */
#include "ComUnits/uRCheckingObject.h"

#include "outside/texts/uResourcePack.h"

#include <cctype>

#include "ComUnits/uOraFunctions.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub {

namespace {

// The database takes query texts for fast selection up to this length.
constexpr size_t kMaxRCheckSql = 3995;

size_t Utf8Length(const std::string& s)
{
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes; e.g. a two-byte
    // letter counts once.
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Bytes with the high bit set count as name characters, so names with non-ASCII letters are read
// whole.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || (c & 0x80); }

} // namespace

// ---------------------------------------------------------------------------------------------

TRcheckObjectsDM::TRcheckObjectsDM(db::TComponent* owner, db::TOraSession* session, const std::string& schema,
                                   const std::string& serviceGuid)
    : db::TComponent(owner, "RcheckObjectsDM"), serviceGuid_(serviceGuid)
{
    MainSession.NeverConnect = true;
    // Names carry the placeholder schema "xxxx" and are rewritten by fBindToSession, so every
    // procedure and the package must be named before that call.
    SP_RCHECK_ALL.SetStoredProcName("xxxx.TEMP_SELECT_PACK.RCHECK_ALL");
    for (const char* p : {"PGUID_SERVICE", "PNAME_QUERY", "PSQL", "PTYPERCHECK"})
        SP_RCHECK_ALL.Params().Add(p, db::TDataType::dtString, db::TParamDirection::pdInput);
    SP_GetRCheckingQueryList.SetStoredProcName("xxxx.TEMP_SELECT_PACK.GET_RCHECK_QUERYLIST");
    SP_GetRCheckingQueryList.Params().Add("RESULT", db::TDataType::dtCursor, db::TParamDirection::pdResult);
    SP_GetRCheckingQueryList.Params().Add("PGUID_SERVICE", db::TDataType::dtString, db::TParamDirection::pdInput);
    TEMP_SELECT_PACK.SetPackageName("xxxx.TEMP_SELECT_PACK");
    // Binding comes before the package variables are read, so the reads go through the given
    // session and schema.
    fBindToSession(this, session, schema);
    cnstALL = TEMP_SELECT_PACK.GetVariable("cnstALL").AsString();
    cnstNOT = TEMP_SELECT_PACK.GetVariable("cnstNOT").AsString();
    cnstINVERT = TEMP_SELECT_PACK.GetVariable("cnstINVERT").AsString();
}

const std::vector<std::string>& TRcheckObjectsDM::QueryList()
{
    // The list is fetched only while NeedRefresh is set; RunRCHECK sets it before each selection,
    // so the next read sees the new names.
    if (NeedRefresh) {
        db::TOraStoredProc& sp = SP_GetRCheckingQueryList;
        // Closing and unpreparing before the parameter is set, and preparing again after, make
        // each refresh run with serviceGuid_.
        sp.Close();
        sp.UnPrepare();
        sp.ParamByName("PGUID_SERVICE").SetAsString(serviceGuid_);
        sp.Prepare();
        sp.Open();
        queryList_.clear();
        for (sp.First(); !sp.Eof(); sp.Next())
            queryList_.push_back(sp.FieldByName("NAME_QUERY").AsString());
        sp.Close();
        NeedRefresh = false;
    }
    return queryList_;
}

// ---------------------------------------------------------------------------------------------

TRCheckingObject::TRCheckingObject(db::TComponent* owner, db::TOraSession* session, TScrollComponentList* scrollList,
                                   const std::string& schema, const std::string& serviceGuid)
    : serviceGuid_(serviceGuid), scrollList_(scrollList)
{
    Assert(scrollList != nullptr, "constructor TRCheckingObject.Create: AScrollList: TScrollComponentList = nil");
    // The data module has no component owner; dm_ owns it, so it is destroyed with this object.
    dm_ = std::make_unique<TRcheckObjectsDM>(nullptr, session, schema, serviceGuid_);
    // Only the queries the owner holds at construction are registered.
    if (owner)
        for (int i = 0; i < owner->ComponentCount(); ++i)
            if (auto* query = dynamic_cast<db::TOraQuery*>(owner->Components(i)))
                if (TakesPart(*query))
                    Register(query);
}

TRCheckingObject::~TRCheckingObject() = default;

bool TRCheckingObject::TakesPart(db::TOraQuery& query)
{
    // A field counts when it exists on the query or only as a field definition, so closed queries
    // qualify as well.
    auto hasField = [&](const char* name) {
        return query.FindField(name) != nullptr || query.FieldDefs().Find(name) != nullptr;
    };
    return query.FindMacro("GUID_SERVICE") && query.FindMacro("NAME_QUERY") && hasField("RCHECK") &&
           hasField("ROWID_QUERY");
}

void TRCheckingObject::Register(db::TOraQuery* query)
{
    // The macros get the same service id and query name that RunRCHECK later passes as
    // PGUID_SERVICE and PNAME_QUERY.
    query->MacroByName("GUID_SERVICE").Value = serviceGuid_;
    query->MacroByName("NAME_QUERY").Value = query->Name();
    // Names are stored upper-cased with "1" or "0" for whether a selection exists, as found
    // through QueryList; IsRChecking compares upper-cased names against them.
    names_.emplace_back(AnsiUpperCase(query->Name()), RCheckExists(query->Name()) ? "1" : "0");
    // The check field of an open query keeps its previous handler behind this object's.
    if (db::TMemField* field = query->FindField(checkFieldName_)) {
        auto previous = field->OnChange;
        field->OnChange = [previous](db::TMemField& f) {
            if (previous)
                previous(f);
        };
    }
    queries_.push_back(query);
}

bool TRCheckingObject::RCheckExists(const std::string& name)
{
    for (const std::string& q : dm_->QueryList())
        if (AnsiSameText(q, name))
            return true;
    return false;
}

bool TRCheckingObject::IsRChecking(const std::string& name)
{
    // The flags are recomputed only after NeedRefresh was set; the first RCheckExists call
    // refetches the list and clears the flag, so the remaining names reuse that list.
    if (dm_->NeedRefresh)
        for (auto& [query, value] : names_)
            value = RCheckExists(query) ? "1" : "0";
    std::string key = AnsiUpperCase(name);
    for (const auto& [query, value] : names_)
        if (query == key)
            return value == "1";
    return false;
}

bool TRCheckingObject::CanRChecking(db::TOraQuery* query)
{
    // A query with a nonblank Filter is refused; current_ remembers the accepted query and is
    // cleared on refusal, which RunRCHECK checks.
    bool ok = query && TakesPart(*query) && !(query->Filtered() && !Trim(query->Filter()).empty());
    current_ = ok ? query : nullptr;
    return ok;
}

// The checks run in this order: empty or null gives NULL, Booleans give 1 or 0, ordinals give
// integers, dates give quoted ISO texts, other numbers use '.', and texts are quoted with each '
// doubled; e.g. O'Neil becomes 'O''Neil'.
std::string TRCheckingObject::SqlLiteral(const Variant& v)
{
    if (v.IsEmptyOrNull())
        return "NULL";
    if (v.IsBoolean())
        return v.AsBoolean() ? "1" : "0";
    if (v.IsOrdinal())
        return IntToStr(v.AsInt64());
    if (v.IsDate())
        return "'" + DateTimeToIso(v.AsDateTime()) + "'";
    if (v.IsNumeric())
        return FloatToStrSep(v.AsFloat(), '.');
    return "'" + StringReplaceAll(v.IsString() ? v.RawString() : v.AsString(), "'", "''") + "'";
}

std::string TRCheckingObject::BuildRCheckSql(db::TOraQuery& query)
{
    const std::string sql = query.FinalSQL();
    // Parameters are written in as literals, outside quoted texts only.
    std::string text;
    size_t n = sql.size();
    for (size_t i = 0; i < n; ++i) {
        char c = sql[i];
        // A quoted text is copied whole up to its closing quote, and nothing inside it is
        // replaced; an unclosed quote runs to the end.
        if (c == '\'' || c == '"') {
            size_t k = sql.find(c, i + 1);
            k = k == std::string::npos ? n - 1 : k;
            text.append(sql, i, k - i + 1);
            i = k;
            continue;
        }
        // A ':' followed by a name character and not preceded by ':' starts a parameter, so '::'
        // is left alone; e.g. "ID = :PID" with PID 42 becomes "ID = 42". A name with no matching
        // parameter is copied as it stands.
        if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1]) && !(i > 0 && sql[i - 1] == ':')) {
            size_t k = i + 1;
            while (k < n && IsNameChar(sql[k]))
                ++k;
            if (db::TOraParam* p = query.FindParam(sql.substr(i + 1, k - i - 1))) {
                text += SqlLiteral(p->Value());
                i = k - 1;
                continue;
            }
        }
        text += c;
    }
    // The ORDER BY of the outer statement goes: the database only needs the rows.
    size_t orderAt = std::string::npos;
    // depth counts parentheses, so an ORDER BY inside a subquery stays. Only ORDER at depth 0,
    // standing as a whole word and followed by at least one space and then the word BY, is taken,
    // and the last such one wins.
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t k = text.find(c, i + 1);
            i = k == std::string::npos ? text.size() : k;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && (c == 'O' || c == 'o') && (i == 0 || !IsNameChar(text[i - 1])) &&
                 text.size() - i >= 5 && SameText(text.substr(i, 5), "ORDER") &&
                 (i + 5 == text.size() || !IsNameChar(text[i + 5]))) {
            size_t k = i + 5;
            while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
                ++k;
            if (k > i + 5 && k + 2 <= text.size() && SameText(text.substr(k, 2), "BY") &&
                (k + 2 == text.size() || !IsNameChar(text[k + 2])))
                orderAt = i;
        }
    }
    // Everything from ORDER to the end is dropped, including anything written after the ORDER BY
    // clause.
    if (orderAt != std::string::npos)
        text.erase(orderAt);
    // Runs of white space outside quoted texts become one blank.
    std::string out;
    // space marks pending white space, which is written as one blank only before the next
    // character that is not a space, so leading and trailing white space disappear.
    bool space = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            if (space && !out.empty())
                out += ' ';
            space = false;
            size_t k = text.find(c, i + 1);
            k = k == std::string::npos ? text.size() - 1 : k;
            out.append(text, i, k - i + 1);
            i = k;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

void TRCheckingObject::RunRCHECK(db::TOraQuery* query, int kind)
{
    // Only the query CanRChecking last approved is accepted; anything else gets a warning and
    // nothing runs.
    if (!query || query != current_) {
        ShowWarning("TRCheckingObject.RunRCHECK:  Incorrect usage of \"RunRCHECK\" procedure\r\nBefore start "
                    "\"RunRCHECK\" it is necessary to start \"CanRChecking\"");
        return;
    }
    try {
        std::string sql = BuildRCheckSql(*query);
        // The length is counted in characters; a text of 3995 or more is refused with a message
        // and nothing is sent.
        if (Utf8Length(sql) >= kMaxRCheckSql) {
            ShowInformation(TranslateAplText(rstrCouldNotSelectAll) + "\r\n" + TranslateAplText(rstrOverBufferFilter));
            return;
        }
        // NeedRefresh is set before the call, so the cached names and flags are refreshed on next
        // use even when execution fails.
        dm_->NeedRefresh = true;
        // kind 0, 1 and 3 map to the package constants read in the constructor.
        std::string type = kind == 0 ? dm_->cnstALL : kind == 1 ? dm_->cnstNOT : kind == 3 ? dm_->cnstINVERT : "?????";
        db::TOraStoredProc& sp = dm_->SP_RCHECK_ALL;
        sp.UnPrepare();
        sp.ParamByName("PGUID_SERVICE").SetAsString(serviceGuid_);
        sp.ParamByName("PNAME_QUERY").SetAsString(Trim(query->Name()));
        sp.ParamByName("PSQL").SetAsString(sql);
        sp.ParamByName("PTYPERCHECK").SetAsString(type);
        sp.Prepare();
        sp.ExecProc();
    } catch (const std::exception& e) {
        ShowError("TRCheckingObject.RunRCHECK: " +
                  CaseMessageTxt("Ошибка при попытке быстрого выделения:", "Error at attempt of fast selection:") +
                  "\r\n" + e.what());
    }
}

} // namespace hub
