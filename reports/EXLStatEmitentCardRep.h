// TEXLStatEmitentCard: numbers of the own emitent's cards per card state (sheet "EmitentCard").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLStatEmitentCard : public TEXLBaseRedoRadeReportDM {
public:
    TEXLStatEmitentCard(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospStatEmitentCard{this, "ospStatEmitentCard"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospStatEmitentCard; }
};

} // namespace hub
