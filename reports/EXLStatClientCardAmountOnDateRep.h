// TdmStatClientCardAmountOnDateRep: numbers of cards held by firms and by private persons on a
// date, per card type (sheet "StatClCardOnDate").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TdmStatClientCardAmountOnDateRep : public TEXLBaseRedoRadeReportDM {
public:
    TdmStatClientCardAmountOnDateRep(const std::string& schema, db::TOraSession* session,
                                     db::TDataSet* listDataSet = nullptr);

    // The day the cards are counted on.
    TDateTime Date = 0;

    xlsx::TEXLReport exlrptMain;
    db::TOraStoredProc ospStatClCardOnDate{this, "ospStatClCardOnDate"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospStatClCardOnDate; }
};

} // namespace hub
