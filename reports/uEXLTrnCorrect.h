// TEXLTrnCorrect: transactions of the period sold at another price than the price correction of
// the client's price schema, with the old and the corrected price, quantity and sum (sheet
// "TrnCorrect").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLTrnCorrect : public TEXLBaseRedoRadeReportDM {
public:
    TEXLTrnCorrect(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetTrnCorrect{this, "ospGetTrnCorrect"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetTrnCorrect; }

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
};

} // namespace hub
