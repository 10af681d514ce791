// TEXLProblemScores_2: client balances beyond their information or alert threshold, grouped by
// the kind of threshold (sheet "ProblemScores2").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLProblemScores_2 : public TEXLBaseRedoRadeReportDM {
public:
    TEXLProblemScores_2(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetProblemBalance2{this, "ospGetProblemBalance2"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetProblemBalance2; }

private:
    void DSCalcFields(db::TMemDataSet& dataSet);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
};

} // namespace hub
