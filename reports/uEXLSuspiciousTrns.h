// TEXLSuspiciousTrns: pairs of purchases of a service by one card made too close together, at the
// same point of service or at different points, two lines a pair (sheet "SuspTrns").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLSuspiciousTrns : public TEXLBaseRedoRadeReportDM {
public:
    TEXLSuspiciousTrns(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // 0: pairs at one point of service, 1: at different points, 2: both.
    int QueryType = 2;
    // A purchase pairs with the previous one when it follows it within these hours.
    int HoursSamePos = 1;
    int HoursDiffPos = 4;

    db::TOraStoredProc ospGetSuspiciousTrns{this, "ospGetSuspiciousTrns"};
    xlsx::TEXLReport exlEXLRptMain;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetSuspiciousTrns; }

private:
    void exlEXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void exlEXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
    void exlEXLRptMainAfterBuild(xlsx::TEXLReport& sender);
};

} // namespace hub
