/*
 * Builds the report window base with its parameter collection taken from the console's system
 * parameters. With no session, or when reading yields null, it falls back to an empty collection,
 * so Params() always has an object to return.
 */
#include "Hub_SharedForms/uHub_DecorBaseForm.h"

#include "Hub_SharedForms/EXLBasePDComReport_Hub.h"

namespace hub {

THub_DecorBaseForm::THub_DecorBaseForm(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                                       const std::string& serviceId, const std::string& iconName)
    : TDecoratedMainBaseForm_1(accessMode, consoleCallback, serviceId, iconName) {
    if (Session() != nullptr) params_ = _GetIntParamDM(Session(), SchemaName());
    if (!params_) params_ = std::make_shared<TMyParams>();
}

} // namespace hub
