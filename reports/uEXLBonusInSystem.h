// TdmEXLBonusInSystem: the bonus points in the system for a period, one number (sheet
// "BonusInSystem").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TdmEXLBonusInSystem : public TEXLBaseRedoRadeReportDM {
public:
    TdmEXLBonusInSystem(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetBonusInSystem{this, "ospGetBonusInSystem"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetBonusInSystem; }
};

} // namespace hub
