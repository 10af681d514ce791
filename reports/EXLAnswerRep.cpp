/*
 * Builds the answer report for one question. The constructor defines the in-memory dataset's
 * fields and three indexes, names the procedure and lays out the sheet bands. RegisterDictionary
 * adds the answer caption and an empty question text, which the before-build handler then fills
 * from QuestionText. Prepare fills the dataset from one procedure call and then picks the index
 * for the chosen order. InitModule binds EXLRptMain as the module's report before the inherited
 * setup runs, and names its template sheet.
 */
#include "reports/EXLAnswerRep.h"

#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLAnswer::TEXLAnswer(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLAnswer", schema, session, listDataSet) {
    ospGET_ANSWER.SetStoredProcName("xxxx.STAT_PACK.GET_ANSWER");

    auto& f = DS.FieldDefs();
    f.Add("ANSWER", db::TFieldType::ftString, 100);
    f.Add("ID_RESPONDENT", db::TFieldType::ftFloat);
    f.Add("RESPONDENT", db::TFieldType::ftString, 100);
    DS.IndexDefs().Add("indID_RESPONDENT", "ID_RESPONDENT");
    DS.IndexDefs().Add("indRESPONDENT", "RESPONDENT");
    DS.IndexDefs().Add("indANSWER", "ANSWER");

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:G7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A8:G8", xlsx::xlrbtMasterData);
    b.Add("Summary", "A9:G20", xlsx::xlrbtSummary);
    // The question text is written into the dictionary at each build from QuestionText as it
    // stands then, so a value set after RegisterDictionary still reaches the sheet.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { AddFieldToDict("question_desc", QuestionText); };
}

void TEXLAnswer::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("Answer");
}

void TEXLAnswer::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x4C02);
    AddFieldToDict("QUESTION_DESC", "");
    AddFieldToDict("resAnswerCaption", TranslateAplText(rrstrAnswerCaption));
}

void TEXLAnswer::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    // The index is cleared before the records are appended, so they go in the procedure's order.
    // An empty result returns at the next check and leaves no index set.
    DS.SetIndexName("");
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_ID_QUESTION").SetAsFloat(IdQuestion);
    proc->ParamByName("P_ID_FORM").SetAsFloat(IdForm);
    proc->Open();
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("ANSWER").AsString()),
                         Variant(proc->FieldByName("ID_RESPONDENT").AsFloat()),
                         Variant(proc->FieldByName("RESPONDENT").AsString())});
    static const char* const kIndexes[] = {"indID_RESPONDENT", "indRESPONDENT", "indANSWER"};
    // Order is used as a position in kIndexes, so 1 picks indRESPONDENT and 2 picks indANSWER.
    if (Order >= 0 && Order <= 2) DS.SetIndexName(kIndexes[Order]);
    DS.First();
}

} // namespace hub
