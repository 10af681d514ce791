/*
 * Creates a report module on a given database session and schema. The module's own session
 * component is kept from connecting, and the module's components are bound to the given session
 * once loading ends. Stored procedures made in code get the same session and schema.
 */
#include "FormReposit/uEXLOraBaseForm.h"

#include "ComUnits/uOraFunctions.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

TEXLOraBaseReportDM::TEXLOraBaseReportDM(const std::string& name, const std::string& schema,
                                         db::TOraSession* session)
    : TEXLBaseReportDM(name), session_(session), schema_(schema) {
    // Any connect attempt of MainSession is reported by the handler set in Loaded.
    MainSession.NeverConnect = true;
    PARAM_PACK.SetPackageName("xxx.PARAM_PACK");
}

void TEXLOraBaseReportDM::Loaded() {
    TEXLBaseReportDM::Loaded();
    fBindToSession(this, session_, schema_);
    // Set after the binding, so only later connect attempts of the own session show the message.
    MainSession.OnBeforeConnect = [this](db::TOraSession&) {
        ShowInfoMsg("TEXLOraBaseReportDM.OnBeforeConnect:" + Name() + ": Unplanned connection");
    };
}

std::unique_ptr<db::TOraStoredProc> TEXLOraBaseReportDM::MakeStoredProc(const std::string& placeholderName,
                                                                         const std::string& name) {
    return fCreateStoredProc(nullptr, name, placeholderName, session_, schema_);
}

} // namespace hub
