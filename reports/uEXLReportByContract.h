// TEXLReportByContract: client contracts ending within the period, optionally only those that
// also began within a second period (sheet "ReportByContract").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLReportByContract : public TEXLBaseRedoRadeReportDM {
public:
    TEXLReportByContract(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // 1: only contracts that began between DateStartActCard and DateEndActCard (whole days).
    int ActionCard = 0;
    TDateTime DateStartActCard = 0;
    TDateTime DateEndActCard = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetClientsContract{this, "ospGetClientsContract"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetClientsContract; }
};

} // namespace hub
