/*
 * Counts the emitent's cards per card state. Each Prepare reopens the stored procedure with no
 * parameters and turns each row into a two-field record of DS.
 */
#include "reports/EXLStatEmitentCardRep.h"

namespace hub {

TEXLStatEmitentCard::TEXLStatEmitentCard(const std::string& schema, db::TOraSession* session,
                                         db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLStatEmitentCard", schema, session, listDataSet) {
    ospStatEmitentCard.SetStoredProcName("xxxx.stat_pack.emitent_card_group_by_state");

    // Count first, then state: the order in which Prepare passes the two values.
    auto& f = DS.FieldDefs();
    f.Add("card_count", db::TFieldType::ftInteger);
    f.Add("card_state", db::TFieldType::ftString, 20);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:D7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A9:D9", xlsx::xlrbtMasterData);
    b.Add("Summary", "A13:D17", xlsx::xlrbtSummary);
}

void TEXLStatEmitentCard::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("EmitentCard");
}

void TEXLStatEmitentCard::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0xA08);
    AddFieldToDict("CaptionItog", "");
}

void TEXLStatEmitentCard::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    // No period is passed, so DT1 and DT2 do not change the result.
    proc->Open();
    // On an empty result DS stays empty and is not rewound.
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("CARD_COUNT").AsInteger()),
                         Variant(proc->FieldByName("CARD_STATE").AsString())});
    DS.First();
}

} // namespace hub
