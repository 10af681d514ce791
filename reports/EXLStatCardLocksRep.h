// TEXLStatLocksCard: card lock and unlock events of the period, grouped by client, with the number
// of each (sheet "CardLocks").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLStatLocksCard : public TEXLBaseRedoRadeReportDM {
public:
    TEXLStatLocksCard(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // Events of the last run: locks ("+") and every other event, counted as unlocks.
    int LockCount = 0;
    int UnLockCount = 0;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospStatCardLocks{this, "ospStatCardLocks"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospStatCardLocks; }
};

} // namespace hub
