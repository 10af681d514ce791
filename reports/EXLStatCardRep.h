// TEXLStatCard: numbers of cards by card type and state (sheet "StatCard").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLStatCard : public TEXLBaseRedoRadeReportDM {
public:
    TEXLStatCard(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // 1: also the formatted cards not yet given out.
    int FormatSelect = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetStateCardCount{this, "ospGetStateCardCount"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetStateCardCount; }
};

} // namespace hub
