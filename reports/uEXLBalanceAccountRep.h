// TEXLBalanceAccount: every client account's balance per service with the last amount put on it
// and its date, by client kind and client, with the report's totals per service of both the
// balances and the last amounts (sheet "BalanceAccount").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"
#include "reports/uEXLServiceTotals.h"

namespace hub {

class TEXLBalanceAccount : public TEXLBaseRedoRadeReportDM {
public:
    TEXLBalanceAccount(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetBalanceAccount{this, "ospGetBalanceAccount"};

    // The report's totals per service: balances, and the last amounts in Account.
    TServiceTotals DS_2;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetBalanceAccount; }
    void FoldServicesIntoOthers();

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow);

    // The template's columns and bands are reshaped, and the totals folded, at the first build
    // only: a second build finds them so.
    bool layoutDone_ = false;
};

} // namespace hub
