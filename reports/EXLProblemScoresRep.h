// TEXLProblemScores: clients whose balance of a service is a problem, grouped by limit type and
// client type (sheet "ProblemScores").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLProblemScores : public TEXLBaseRedoRadeReportDM {
public:
    TEXLProblemScores(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetProblemBalance{this, "ospGetProblemBalance"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetProblemBalance; }

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
};

} // namespace hub
