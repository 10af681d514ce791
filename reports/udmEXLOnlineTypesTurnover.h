// TdmEXLOnlineTypesTurnover: the turnover of online cards per service, grouped by online-card type
// (sheet "OnlTypesTrnovr").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

// Reads the period's rows from the stored procedure into DS, with client key 0 and an empty client
// name on each row, then formats the built sheet: each data row's quantity cell takes its digits
// from the service key in column I, and that column is cleared after the build.
class TdmEXLOnlineTypesTurnover : public TEXLBaseRedoRadeReportDM {
public:
    TdmEXLOnlineTypesTurnover(const std::string& schema, db::TOraSession* session,
                              db::TDataSet* listDataSet = nullptr);

    db::TOraStoredProc ospGetOnlineTypesTurnover{this, "ospGetOnlineTypesTurnover"};
    xlsx::TEXLReport exlEXLRptMain;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetOnlineTypesTurnover; }

private:
    void exlEXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void exlEXLRptMainFormatCell(Variant& value, int col, int row, int templRow);
    void exlEXLRptMainAfterBuild(xlsx::TEXLReport& sender);
};

} // namespace hub
