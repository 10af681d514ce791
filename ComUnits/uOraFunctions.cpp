/*
 * Rewrites the schema part of database object names and attaches a module's components to a
 * session. fBindToSession first gives the session to each query and package, then fSetShema walks
 * the same components and applies the schema by component kind; fCreateStoredProc does both for
 * one procedure made in code. fIsParamPackAvailable asks the database, through a query whose text
 * contains the schema, whether the package can be used, and fParamPackName picks the package name
 * from that answer.
 */
#include "ComUnits/uOraFunctions.h"

#include <cctype>

#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

void fSetShemaName(std::string& name, const std::string& schema)
{
    // Only the first '.' counts, so "xxxx.PACK.PROC" with schema "S" becomes "S.PACK.PROC".
    size_t p = name.find('.');
    if (p == std::string::npos)
        throw EAssertionFailed("uOraFunctions.fSetShemaName: Symbol \".\" is not found in \"" + name + "\"");
    name = schema + name.substr(p);
}

void fSetShema(db::TComponent* owner, const std::string& schema)
{
    // The empty-schema check comes before the null-owner check, so the error is shown even when
    // there is no owner.
    if (schema.empty()) {
        ShowError("uOraFunctions.fSetShema: \r\nSchema is not define", TranslateAplText(rstrError));
        return;
    }
    if (!owner)
        return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        db::TComponent* c = owner->Components(i);
        // A nonzero Tag leaves a component out of the schema change.
        if (c->Tag() != 0)
            continue;
        if (auto* query = dynamic_cast<db::TOraQuery*>(c)) {
            if (db::TOraMacro* macro = query->FindMacro("Shema"))
                macro->Value = schema;
        } else if (auto* pack = dynamic_cast<db::TOraPackage*>(c)) {
            std::string name = pack->PackageName();
            fSetShemaName(name, schema);
            pack->SetPackageName(name);
        } else if (auto* proc = dynamic_cast<db::TOraStoredProc*>(c)) {
            std::string name = proc->StoredProcName();
            fSetShemaName(name, schema);
            // A name that already carries this schema leaves the procedure as it is, with no new
            // preparation.
            if (name == proc->StoredProcName())
                continue;
            // The design-time parameter definitions and values survive the renaming.
            db::TOraParams saved;
            // The copy is taken before the name changes and written back after PrepareSQL only
            // when it holds parameters, so an empty saved list never replaces what preparing
            // produced.
            saved.Assign(proc->Params());
            proc->SetStoredProcName(name);
            proc->PrepareSQL();
            if (saved.Count() > 0)
                proc->Params().Assign(saved);
        }
    }
}

void fSetSession(db::TComponent* owner, db::TOraSession* session)
{
    if (!owner)
        return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        db::TComponent* c = owner->Components(i);
        if (auto* query = dynamic_cast<db::TCustomOraQuery*>(c))
            query->SetSession(session);
        else if (auto* pack = dynamic_cast<db::TOraPackage*>(c))
            pack->SetSession(session);
    }
}

void fBindToSession(db::TComponent* owner, db::TOraSession* session, const std::string& schema)
{
    fSetSession(owner, session);
    fSetShema(owner, schema);
}

std::unique_ptr<db::TOraStoredProc> fCreateStoredProc(db::TComponent* owner, const std::string& componentName,
                                                      const std::string& placeholderName, db::TOraSession* session,
                                                      const std::string& schema)
{
    std::string name = placeholderName;
    // The name is rewritten before the component exists, so a placeholder without '.' throws
    // before anything is created.
    fSetShemaName(name, schema);
    auto proc = std::make_unique<db::TOraStoredProc>(owner, componentName);
    proc->SetSession(session);
    proc->SetStoredProcName(name);
    // Prepare runs only once both the session and the final name are set.
    proc->Prepare();
    return proc;
}

namespace {

// The schema is written into a query text: it must be a name, nothing that could extend the text.
void CheckSchemaName(const std::string& schema)
{
    // The first character must be a letter or '_', and every character a letter, digit, '_', '$'
    // or '#'; e.g. "HUB_1" passes while "a b" or "a.b" throws EDatabaseError. isalpha and isalnum
    // follow the current C locale.
    bool ok = !schema.empty() && (std::isalpha(static_cast<unsigned char>(schema[0])) || schema[0] == '_');
    for (char c : schema)
        ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#');
    if (!ok)
        throw db::EDatabaseError(CaseMessageTxt("Недопустимое имя схемы \"" + schema + "\"",
                                                "schema name \"" + schema + "\" is not a plain identifier"));
}

} // namespace

bool fIsParamPackAvailable(db::TOraSession* session, const std::string& schema)
{
    // The check runs before the text is built, because the schema is concatenated into it.
    CheckSchemaName(schema);
    db::TOraQuery query(nullptr, "oquRequest");
    query.SetSession(session);
    query.SetSQL("SELECT " + schema + ".REQUEST('OBJECT', 'PACKAGE', 'PARAM_PACK', NULL) as vrequest FROM DUAL");
    query.Open();
    // An empty result or any answer other than "1" counts as not available.
    return !query.IsEmpty() && query.FieldByName("vrequest").AsString() == "1";
}

std::string fParamPackName(db::TOraSession* session, const std::string& schema)
{
    return fIsParamPackAvailable(session, schema) ? "PARAM_PACK" : "PC_PARAM_PACK";
}

} // namespace hub
