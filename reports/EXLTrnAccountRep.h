// TEXLTrnAccount: account movements by service for a period (sheet "TrnAccount").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLTrnAccount : public TEXLBaseRedoRadeReportDM {
public:
    TEXLTrnAccount(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // 1: account corrections count as movements.
    int WithAccountCorrect = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetTrnAccount{this, "ospGetTrnAccount"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetTrnAccount; }
};

} // namespace hub
