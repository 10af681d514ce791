// TEXLCardService: cards in clients' hands not served since a date (sheet "CardService").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLCardService : public TEXLBaseRedoRadeReportDM {
public:
    TEXLCardService(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // Not served since this date.
    TDateTime DateOf = 0;
    // Given out before this date (that day included).
    TDateTime DistributeDate = 0;
    // 1: the client group is shown with each client.
    int Group = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetCardWithoutTrn{this, "ospGetCardWithoutTrn"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetCardWithoutTrn; }
};

} // namespace hub
