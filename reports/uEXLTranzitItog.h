// TEXLTranzitItog: totals of the transit transactions per client, point emitent and service:
// number of transactions, quantity, sum and discount (sheet "TranzitItog"). Without services the
// rows are per client and point emitent, and the service and quantity columns are deleted.
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLTranzitItog : public TEXLBaseRedoRadeReportDM {
public:
    TEXLTranzitItog(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // Totals per point emitent are printed; set through SetTotalEmit.
    bool TotalEmit = true;
    // Other emitents' cards served at own points are counted too.
    bool ShowAlienClient = false;
    // The point emitent is followed by its filial ("12, 3").
    bool ShowFilial = false;
    // One row per service; otherwise one row per client and point emitent.
    bool ShowService = true;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetTranzitItog{this, "ospGetTranzitItog"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetTranzitItog; }

    // Without the totals per point emitent the emitent group loses its footer. Runs before the build.
    void SetTotalEmit(bool value);

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
};

} // namespace hub
