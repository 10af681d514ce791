// TEXLClientDebtor: the client accounts with a negative balance, by client kind and client, with
// the report's totals per service (sheet "ClientDebtor"). The window offers it with the card
// debtors as one report ("По клиентам").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"
#include "reports/uEXLServiceTotals.h"

namespace hub {

class TEXLClientDebtor : public TEXLBaseRedoRadeReportDM {
public:
    TEXLClientDebtor(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetBalanceNegative{this, "ospGetBalanceNegative"};

    // --- inputs ---
    bool ShowManager = false;   // keep the manager column
    bool GroupByClient = false; // a client header line instead of a client column

    // The report's totals per service.
    TServiceTotals DS_2;

    void InitModule() override;
    void RegisterDictionary() override;
    // Appends ".По клиентам." to the title, once however often the header is filled.
    void BeforeFillHeader() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetBalanceNegative; }
    void FoldServicesIntoOthers();

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow);

    // The template's columns and bands are reshaped, and the totals folded, at the first build
    // only: a second build finds them so.
    bool layoutDone_ = false;
};

} // namespace hub
