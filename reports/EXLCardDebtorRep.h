// TEXLCardDebtor: the card purses with a negative balance, by client kind, client and card, with
// the report's totals per service (sheet "CardDebtor"). The window offers it with the client
// debtors as one report ("По картам").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"
#include "reports/uEXLServiceTotals.h"

namespace hub {

class TEXLCardDebtor : public TEXLBaseRedoRadeReportDM {
public:
    TEXLCardDebtor(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetCardInfo3{this, "ospGetCardInfo3"};

    // --- inputs ---
    bool ShowManager = false;   // keep the manager column
    bool GroupByClient = false; // client and card header lines instead of columns

    // The template column (after the column deletions) of the balances of the service lines.
    int ColIdx = 7;
    // The report's totals per service.
    TServiceTotals DS_2;

    void InitModule() override;
    void RegisterDictionary() override;
    // Appends ".По картам." to the title, once however often the header is filled.
    void BeforeFillHeader() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetCardInfo3; }
    void FoldServicesIntoOthers();

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow);

    // The template's columns and bands are reshaped, and the totals folded, at the first build
    // only: a second build finds them so.
    bool layoutDone_ = false;
};

} // namespace hub
