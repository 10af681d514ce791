// TEXLDebtOfClients: debt by service on the accounts of legal and private persons and on card
// purses (sheet "DebtOfClients").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLDebtOfClients : public TEXLBaseRedoRadeReportDM {
public:
    TEXLDebtOfClients(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetDebtOfClients{this, "ospGetDebtOfClients"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetDebtOfClients; }
};

} // namespace hub
