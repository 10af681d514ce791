/*
 * Lists black-listed cards. Prepare copies each row of the procedure result into DS, renaming
 * graf_number_card to card, and the engine groups the rows by client with a footer after each
 * client. The record count is taken at build time, so it reflects DS as it stands then.
 */
#include "reports/uEXLCardsInBlackList.h"

namespace hub {

TEXLCardsInBlackList::TEXLCardsInBlackList(const std::string& schema, db::TOraSession* session,
                                           db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLCardsInBlackList", schema, session, listDataSet) {
    ospGetCardInBlackList.SetStoredProcName("xxxx.STAT_PACK.GET_CARD_IN_BLACK_LIST");

    auto& f = DS.FieldDefs();
    f.Add("client", db::TFieldType::ftString, 255);
    f.Add("card", db::TFieldType::ftString, 255);
    f.Add("state", db::TFieldType::ftString, 24);
    f.Add("owner", db::TFieldType::ftString, 100);
    f.Add("datetime", db::TFieldType::ftString, 20);
    f.Add("COMMENT_STATE", db::TFieldType::ftString, 255);
    f.Add("NAME_GROUP", db::TFieldType::ftString, 100);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I5", xlsx::xlrbtTitle);
    b.Add("MasterData", "A8:I8", xlsx::xlrbtMasterData);
    b.Add("Summary", "A10:I19", xlsx::xlrbtSummary);
    // The footer is added before the header that names it as its closing band.
    b.Add("GroupFooter1", "A9:I9", xlsx::xlrbtGroupFooter, 1);
    b.Add("GroupHeader1", "A6:I6", xlsx::xlrbtGroupHeader, 1, "client", "GroupFooter1");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) {
        // An inactive DS counts as zero records and is not asked for its count.
        AddFieldToDict("CountRecord", std::to_string(DS.Active() ? DS.RecordCount() : 0));
    };
}

void TEXLCardsInBlackList::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("Cards in black-list");
}

void TEXLCardsInBlackList::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1008);
    // Registered empty, so the key exists before the build event gives it the count.
    AddFieldToDict("CountRecord", "");
}

void TEXLCardsInBlackList::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    // Group goes to the procedure unchanged. The datetime field stays text, as the procedure gives
    // it, so it is printed without a date format.
    proc->ParamByName("P_GROUP").SetAsInteger(Group);
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("client").AsString()),
                         Variant(proc->FieldByName("graf_number_card").AsString()),
                         Variant(proc->FieldByName("state").AsString()), Variant(proc->FieldByName("owner").AsString()),
                         Variant(proc->FieldByName("datetime").AsString()),
                         Variant(proc->FieldByName("comment_state").AsString()),
                         Variant(proc->FieldByName("NAME_GROUP").AsString())});
    DS.First();
}

} // namespace hub
