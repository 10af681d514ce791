// TEXLCardsInBlackList: cards in the black list, grouped by client (sheet "Cards in black-list").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLCardsInBlackList : public TEXLBaseRedoRadeReportDM {
public:
    TEXLCardsInBlackList(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // 1: the client group is shown with each client.
    int Group = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetCardInBlackList{this, "ospGetCardInBlackList"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetCardInBlackList; }
};

} // namespace hub
