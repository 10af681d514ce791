/*
 * Builds the client-contract sheet from GET_CLIENTS_CONTRACT. Prepare sends the period and the
 * optional start-period filter, then copies each cursor row into DS as six texts. The MasterData
 * band prints DS row by row under the title. The OnBeforeBuild hook writes the header period from
 * the same DT1 and DT2 that Prepare sends, so the header and the query cover the same days.
 */
#include "reports/uEXLReportByContract.h"

#include "outside/rtl/DateUtils.h"

namespace hub {

TEXLReportByContract::TEXLReportByContract(const std::string& schema, db::TOraSession* session,
                                           db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLReportByContract", schema, session, listDataSet) {
    ospGetClientsContract.SetStoredProcName("xxxx.STAT_PACK.GET_CLIENTS_CONTRACT");

    // All six fields are text, contract dates included, so the sheet shows them as the procedure
    // formats them.
    auto& f = DS.FieldDefs();
    f.Add("CLIENT_NAME", db::TFieldType::ftString, 255);
    f.Add("CLIENT_CONTRACT", db::TFieldType::ftString, 255);
    f.Add("CONTRACT_TYPE", db::TFieldType::ftString, 255);
    f.Add("CONTRACT_START", db::TFieldType::ftString, 40);
    f.Add("CONTRACT_END", db::TFieldType::ftString, 40);
    f.Add("CONTRACT_COMMENT", db::TFieldType::ftString, 255);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:J7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A9:J9", xlsx::xlrbtMasterData);
    b.Add("Summary", "A10:J20", xlsx::xlrbtSummary);
    // The header shows the period as it was sent: whole days.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) {
        // DT1 is cut to midnight and DT2 is pushed to the last moment of its day, as Prepare sends
        // them: a DT2 of 14:30 becomes 23:59:59.999 of the same day.
        AddFieldToDict("DT1", DateTimeText(DateOf(DT1)));
        AddFieldToDict("DT2", DateTimeText(EndOfTheDay(DT2)));
    };
}

void TEXLReportByContract::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("ReportByContract");
}

void TEXLReportByContract::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x40C);
}

void TEXLReportByContract::Prepare() {
    SetFlags({8});
    TEXLBaseRedoRadeReportDM::Prepare();
    // Drops the rows of an earlier run before the cursor is copied; with an empty cursor the
    // report then has no rows.
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_DATE_OF_START").SetAsDateTime(DateOf(DT1));
    proc->ParamByName("P_DATE_OF_END").SetAsDateTime(EndOfTheDay(DT2));
    proc->ParamByName("P_ACTION_CARD").SetAsInteger(ActionCard);
    // Both start-period dates are sent on every run, even when ActionCard is 0.
    proc->ParamByName("P_DATE_START_ACT_CARD").SetAsDateTime(DateOf(DateStartActCard));
    proc->ParamByName("P_DATE_END_ACT_CARD").SetAsDateTime(EndOfTheDay(DateEndActCard));
    proc->Open();
    if (proc->IsEmpty()) return;
    // The cursor is read by column name, but DS is filled by position, so the values must follow
    // the order of the field definitions in the constructor.
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("CLIENT_NAME").AsString()),
                         Variant(proc->FieldByName("CLIENT_CONTRACT").AsString()),
                         Variant(proc->FieldByName("CONTRACT_TYPE").AsString()),
                         Variant(proc->FieldByName("CONTRACT_START").AsString()),
                         Variant(proc->FieldByName("CONTRACT_END").AsString()),
                         Variant(proc->FieldByName("CONTRACT_COMMENT").AsString())});
    // Rewinds DS so the build starts at its first row.
    DS.First();
}

} // namespace hub
