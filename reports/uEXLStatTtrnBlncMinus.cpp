/*
 * Builds the negative-balance sheet straight from the GET_TRN_BLNC_MINUS cursor. Prepare opens the
 * cursor for DT1 to DT2, and InitModule gives the procedure itself to the report as its data set.
 * The bands group rows first by GRAF_NUM and then by ID_CURRENCY. During the build, BeforeBuild
 * sets the data row's number formats and FormatCell gives the money service's quantity cost
 * digits. AfterBuild then clears column A, which carried the service key.
 */
#include "reports/uEXLStatTtrnBlncMinus.h"

namespace hub {

TfrmEXLStatTtrnBlncMinus::TfrmEXLStatTtrnBlncMinus(const std::string& schema, db::TOraSession* session,
                                                   db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("frmEXLStatTtrnBlncMinus", schema, session, listDataSet) {
    ospGetTrnBlncMinus.SetStoredProcName("xxxx.STAT_PACK.GET_TRN_BLNC_MINUS");

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:N7", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A9:N9", xlsx::xlrbtGroupHeader, 1, "GRAF_NUM");
    b.Add("GroupHeader2", "A11:N11", xlsx::xlrbtGroupHeader, 2, "ID_CURRENCY");
    b.Add("MasterData", "A13:N13", xlsx::xlrbtMasterData);
    b.Add("Summary", "A15:N25", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
    EXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& sender, int, int) { EXLRptMainAfterBuild(sender); };
}

void TfrmEXLStatTtrnBlncMinus::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("TrnBlncMinus");
    // No rows of its own: the template reads the procedure's cursor.
    EXLRptMain.SetDataSet(&ospGetTrnBlncMinus);
}

void TfrmEXLStatTtrnBlncMinus::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1C0E);
}

void TfrmEXLStatTtrnBlncMinus::Prepare() {
    // The flag set must be in place before the inherited Prepare runs.
    SetFlags({11});
    TEXLBaseRedoRadeReportDM::Prepare();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    // DT1 and DT2 are sent as given, not widened to whole days.
    proc->ParamByName("P_DATE_START").SetAsDateTime(DT1);
    proc->ParamByName("P_DATE_END").SetAsDateTime(DT2);
    // The procedure stays open after Prepare because the build reads its rows.
    proc->Open();
}

void TfrmEXLStatTtrnBlncMinus::EXLRptMainBeforeBuild(xlsx::TEXLReport&) {
    // Column K gets amount digits here; FormatCell overrides that on each money-service row.
    SetRangeNumberFormat("J13", nfkCurrency);
    SetRangeNumberFormat("K13", nfkAmount);
    SetRangeNumberFormat("L13", nfkCost);
}

void TfrmEXLStatTtrnBlncMinus::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // Column A carries the service key: the quantities of the money service get cost digits, on
    // their own rows only.
    bool moneyService = value.IsNumeric() ? value.AsFloat() == 1 : value.IsString() && value.AsString() == "1";
    // Tests column 1 of template row 13, the MasterData row, so a 1 in column A of a header or
    // summary row changes nothing.
    if (col == 1 && templRow == 13 && moneyService)
        SetBuiltRangeNumberFormat("K" + std::to_string(row), "", nfkCost);
}

void TfrmEXLStatTtrnBlncMinus::EXLRptMainAfterBuild(xlsx::TEXLReport& sender) {
    // The marker column is no part of what the operator reads.
    if (auto* sheet = sender.ResultSheet()) sheet->Range("A:A").Clear();
}

} // namespace hub
