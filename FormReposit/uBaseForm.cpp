/*
 * Implements the common form base. The constructor fixes the working schema, CompleteConstruction
 * applies the rights string and then runs FormCreate, and IsFunctionEnabled answers from the flags
 * that ApplyAccessMode stores. Until a rights string has been accepted, every function counts as
 * enabled.
 */
#include "FormReposit/uBaseForm.h"

#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TBaseForm::TBaseForm(const std::string& schemaName, db::TOraSession* session, const std::string& accessMode)
    : session_(session), accessMode_(accessMode) {
    // A schema name that is blank after trimming falls back to the session's user; with no session
    // it stays empty.
    schemaName_ = Trim(schemaName);
    if (schemaName_.empty() && session_ != nullptr)
        schemaName_ = session_->Username();
}

void TBaseForm::CompleteConstruction() {
    std::string refusal = ApplyAccessMode(accessMode_);
    if (!refusal.empty())
        ShowError(refusal, caption_);
    FormCreate();
}

TBaseForm::~TBaseForm() = default;

bool TBaseForm::IsFunctionEnabled(int index) const {
    if (!accessApplied_)
        return true;
    return index >= 0 && index < static_cast<int>(enabledFunctions_.size()) && enabledFunctions_[index];
}

std::string TBaseForm::ApplyAccessMode(const std::string& accessMode) {
    std::vector<std::string> functions = AccessControlledFunctions();
    if (accessMode.empty() || functions.empty())
        return "";
    if (accessMode[0] != '1') {
        ShowError(TranslateAplText(rstr_msg_IncorrectAccessMode) + Format(": FMode = \"%s\"", accessMode.c_str()));
        return "";
    }
    // The string has one leading "1" and one character per function. With three controlled
    // functions it must be four characters long: "1101" enables functions 0 and 2 and disables
    // function 1.
    if (accessMode.size() - 1 != functions.size())
        return TranslateAplText(rstr_msg_IncorrectAccessRights) + "\r\n" +
               TranslateAplText(rstr_msg_FulfilServiceRewrite);
    enabledFunctions_.assign(functions.size(), false);
    for (size_t i = 0; i < functions.size(); ++i)
        enabledFunctions_[i] = accessMode[i + 1] == '1';
    accessApplied_ = true;
    return "";
}

} // namespace hub
