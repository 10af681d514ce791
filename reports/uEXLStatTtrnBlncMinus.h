// TfrmEXLStatTtrnBlncMinus: services of the period paid from ЭК/ЭКФЦ purses that now stand below
// zero, by card and purse currency (sheet "TrnBlncMinus"). The sheet is filled straight from the
// procedure's cursor.
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TfrmEXLStatTtrnBlncMinus : public TEXLBaseRedoRadeReportDM {
public:
    TfrmEXLStatTtrnBlncMinus(const std::string& schema, db::TOraSession* session,
                             db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetTrnBlncMinus{this, "ospGetTrnBlncMinus"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetTrnBlncMinus; }

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
    void EXLRptMainAfterBuild(xlsx::TEXLReport& sender);
};

} // namespace hub
