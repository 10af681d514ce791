// Binding of a module's database components to the console's session and working schema: names
// written with a placeholder schema ("xxxx.PARAM_PACK") are rewritten to the console's schema.
#pragma once

#include <memory>
#include <string>

#include "outside/db/OraComponents.h"

namespace hub {

// Replaces everything before the first "." of name by schema ("xxxx.PARAM_PACK.INF_EMITENT" ->
// schema + ".PARAM_PACK.INF_EMITENT"); a name without "." is a programming error (EAssertionFailed)
// and stays as it was.
void fSetShemaName(std::string& name, const std::string& schema);

// Applies the schema to every component of the owner whose Tag is 0, in component order: a query's
// macro "Shema" gets the schema; a package's and a stored procedure's name go through fSetShemaName;
// a stored procedure whose name changed is prepared again with its parameter list and values kept.
// An empty schema is reported to the operator and changes nothing.
void fSetShema(db::TComponent* owner, const std::string& schema);

// Gives every query, stored procedure and package of the owner the session.
void fSetSession(db::TComponent* owner, db::TOraSession* session);

// Binds a module: the session first, then the schema.
void fBindToSession(db::TComponent* owner, db::TOraSession* session, const std::string& schema);

// A stored procedure made in code from its placeholder name ("xxxx.GET_USER"), bound to the
// session, named for the schema and prepared.
std::unique_ptr<db::TOraStoredProc> fCreateStoredProc(db::TComponent* owner, const std::string& componentName,
                                                      const std::string& placeholderName, db::TOraSession* session,
                                                      const std::string& schema);

// Asks the database whether PARAM_PACK is usable in the schema (the REQUEST function): the query
// "SELECT <schema>.REQUEST('OBJECT', 'PACKAGE', 'PARAM_PACK', NULL) as vrequest FROM DUAL" gives
// "1". The schema must be a plain identifier (it is written into the text).
bool fIsParamPackAvailable(db::TOraSession* session, const std::string& schema);
// "PARAM_PACK" when it is available, else "PC_PARAM_PACK".
std::string fParamPackName(db::TOraSession* session, const std::string& schema);

} // namespace hub
