// TEXLTranzit: the transit transactions of the period one by one (own clients' cards served at
// other emitents' points, and on request other emitents' cards at own points), grouped by client
// category, client and point emitent (sheet "Tranzit").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

// The client category of the category group: firms (2), private persons (3), other clients.
std::string TranzitCategoryText(int who);

class TEXLTranzit : public TEXLBaseRedoRadeReportDM {
public:
    TEXLTranzit(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // Totals per point emitent are printed; set through SetTotalEmit.
    bool TotalEmit = true;
    // Other emitents' cards served at own points are listed too.
    bool ShowAlienClient = false;
    // The point emitent is followed by its filial ("12, 3"), so each filial is a group of its own.
    bool ShowFilial = false;

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetTranzitTrn{this, "ospGetTranzitTrn"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetTranzitTrn; }

    // Without the totals per point emitent the emitent group loses its footer. Runs before the build.
    void SetTotalEmit(bool value);

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
};

} // namespace hub
