// TEXLOraBaseReportDM: a report module on the console's database session and working schema. Every
// database component of the module is bound to that session and renamed to that schema when the
// module is created; the module never opens a connection of its own.
#pragma once

#include <string>

#include "FormReposit/EXLBaseReport.h"
#include "outside/db/OraComponents.h"

namespace hub {

class TEXLOraBaseReportDM : public TEXLBaseReportDM {
public:
    // The module's own session component: unconnected, and it refuses to connect.
    db::TOraSession MainSession{this, "MainSession"};
    // The parameter package; its design-time name carries a placeholder schema.
    db::TOraPackage PARAM_PACK{this, "PARAM_PACK"};

    // The console's session and schema.
    db::TOraSession* Session() const { return session_; }
    const std::string& Schema() const { return schema_; }

protected:
    TEXLOraBaseReportDM(const std::string& name, const std::string& schema, db::TOraSession* session);
    // Binds every dataset and package of the module to the session, renames them to the schema,
    // and makes a connect attempt of the own session component a visible message.
    void Loaded() override;
    // A stored procedure made in code: named from its placeholder name by the schema rule, bound to
    // the session, prepared.
    std::unique_ptr<db::TOraStoredProc> MakeStoredProc(const std::string& placeholderName, const std::string& name);

private:
    db::TOraSession* session_;
    std::string schema_;
};

} // namespace hub
