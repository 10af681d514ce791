/*
 * Counts cards by card type and state for the period DT1 to DT2. Prepare passes the period and
 * FormatSelect to the stored procedure and numbers the rows it copies into DS from 1. It also
 * computes CARD_SUM itself as the sum of the person and firm counts; ALL_CARD is copied as the
 * procedure gives it. The rows are grouped by CARDTYPE, with a footer per type.
 */
#include "reports/EXLStatCardRep.h"

namespace hub {

TEXLStatCard::TEXLStatCard(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLStatCard", schema, session, listDataSet) {
    ospGetStateCardCount.SetStoredProcName("xxxx.STAT_PACK.GET_STATE_CARD_COUNT");

    // The field order matches the values of AppendRecord in Prepare, with CARD_SUM last.
    auto& f = DS.FieldDefs();
    f.Add("ID", db::TFieldType::ftInteger);
    f.Add("SORT_ORDER", db::TFieldType::ftFloat);
    f.Add("CARDTYPE", db::TFieldType::ftString, 19);
    f.Add("STATE", db::TFieldType::ftString, 24);
    f.Add("CARD_PRODUCED_PERSON", db::TFieldType::ftFloat);
    f.Add("CARD_PRODUCED_FIRM", db::TFieldType::ftFloat);
    f.Add("ALL_CARD", db::TFieldType::ftFloat);
    f.Add("CARD_SUM", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A11:I11", xlsx::xlrbtMasterData);
    b.Add("Summary", "A15:I16", xlsx::xlrbtSummary);
    // The bands are added out of sheet order, but their ranges place the type header (row 9) and
    // the type footer (row 12) around the data row (row 11).
    b.Add("GroupFooter1", "A12:I12", xlsx::xlrbtGroupFooter, 1);
    b.Add("GroupHeader1", "A9:I9", xlsx::xlrbtGroupHeader, 1, "CARDTYPE", "GroupFooter1");
}

void TEXLStatCard::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("StatCard");
}

void TEXLStatCard::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x40C);
    AddFieldToDict("CaptionItog", "");
}

void TEXLStatCard::Prepare() {
    // The flags are set before the inherited Prepare, which writes the header lines they choose.
    SetFlags({0, 3, 4});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    RecordNo = 0;
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("STARTDATE").SetAsDateTime(DT1);
    proc->ParamByName("FINISHDATE").SetAsDateTime(DT2);
    proc->ParamByName("P_FORMAT_SELECT").SetAsInteger(FormatSelect);
    proc->Open();
    // On an empty result DS stays empty and RecordNo stays 0.
    if (proc->IsEmpty()) return;
    // The "№" column numbers the rows; a counter left at 1 would print 1 on every row.
    RecordNo = 1;
    for (proc->First(); !proc->Eof(); proc->Next(), ++RecordNo) {
        double person = proc->FieldByName("CARD_PRODUCED_PERSON").AsFloat();
        double firm = proc->FieldByName("CARD_PRODUCED_FIRM").AsFloat();
        // CARD_SUM is person + firm computed here, for example 12 and 5 give 17, whatever ALL_CARD
        // holds.
        DS.AppendRecord({Variant(RecordNo), Variant(proc->FieldByName("SORT_ORDER").AsFloat()),
                         Variant(proc->FieldByName("CARDTYPE").AsString()), Variant(proc->FieldByName("STATE").AsString()),
                         Variant(person), Variant(firm), Variant(proc->FieldByName("ALL_CARD").AsFloat()),
                         Variant(person + firm)});
    }
    DS.First();
}

} // namespace hub
