// TEXLGETLOSTTrn: service transactions of the report period that reached the database within a
// second period, one line each with client, card, point of service, prices and sums (sheet
// "GETLOSTTRN").
#pragma once

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"

namespace hub {

class TEXLGETLOSTTrn : public TEXLBaseRedoRadeReportDM {
public:
    TEXLGETLOSTTrn(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    // The tax-number column (C) is kept; otherwise it is removed before the build.
    bool ShowINN = false;
    // The period in which the transactions reached the database.
    TDateTime DateStart = 0;
    TDateTime DateEnd = 0;

    xlsx::TEXLReport EXLRep;
    db::TOraStoredProc ospGET_LOST_TRN{this, "ospGET_LOST_TRN"};

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGET_LOST_TRN; }

private:
    void EXLRepBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRepFormatCell(Variant& value, int col, int row, int templRow);
    // Letter of a template column as it stands once the tax-number column is gone (when it goes).
    std::string BuiltColumn(const std::string& letters) const;
};

} // namespace hub
