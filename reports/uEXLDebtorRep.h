// TEXLDebtor: the clients whose balance on some service lies inside a range of debt, by client
// kind, client group and (optionally) client, with each group's totals per service and the
// report's totals per service below them (sheet "Debtor").
#pragma once

#include <vector>

#include "Hub_SharedForms/EXLBaseRedoRadeReport.h"
#include "reports/uEXLServiceTotals.h"

namespace hub {

class TEXLDebtor : public TEXLBaseRedoRadeReportDM {
public:
    TEXLDebtor(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet = nullptr);

    xlsx::TEXLReport EXLRptMain;
    db::TOraStoredProc ospGetDebtor{this, "ospGetDebtor"};

    // --- inputs ---
    // The balance range as the database reads it: minus the larger and minus the smaller amount
    // the operator entered (a range given the other way round is put in order).
    double BeginRange = 0;
    double EndRange = 0;
    bool FpBalances = false;
    // The operator restricted the report to chosen client groups (the window stores them).
    bool GroupCln = false;
    bool SortByClientName = false;
    bool NoGroupByClients = false;
    bool NoShowNotWorkingClients = false;
    bool SeparateNotWorkClients = false;
    bool ShowBlockedDate = false;
    bool ShowManagerOfClients = false;
    bool ShowTotalByReport = false;
    // Shows the client's comment column (only without the client level).
    bool ShowCardStatus = false;

    // The template column of the service names, and the last column of a hidden line.
    int ColIdx = 9;
    std::string LastCol = "I";

    // A group's total of one service; NUM is its line (1-15) within its client kind and group.
    struct TGroupService {
        int TYPE_CLIENT = 0;
        double ID_GROUP = 0;
        int64_t ID_SERVICE = 0;
        std::string SERVICE;
        double BALANCE = 0;
        int NUM = 0;
        bool Mixed = false;     // "others" made of different services: no common unit, no sum
        int64_t FirstFolded = 0; // the first service folded into "others"
    };
    std::vector<TGroupService> DS_Group;
    // The report's totals per service.
    TServiceTotals DS_2;

    void InitModule() override;
    void RegisterDictionary() override;
    void Prepare() override;
    db::TOraStoredProc* GetspProc() override { return &ospGetDebtor; }
    void FoldServicesIntoOthers();

private:
    void EXLRptMainBeforeBuild(xlsx::TEXLReport& sender);
    void EXLRptMainSetCellValue(Variant& value, int col, int templRow);
    void EXLRptMainFormatCell(Variant& value, xlsx::TWorksheet& sheet, int col, int row, int templRow);
    void EXLRptMainAfterBuild(xlsx::TEXLReport& sender);
    void HideColumns(xlsx::TWorksheet& sheet);

    // For each group footer in sheet order: its "others" line adds different services.
    std::vector<bool> footerOthersMixed_;
    size_t footerIndex_ = 0;
    // The template's columns and bands are reshaped, and the totals folded, at the first build
    // only: a second build finds them so.
    bool layoutDone_ = false;
};

} // namespace hub
