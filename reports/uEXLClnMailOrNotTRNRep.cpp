/*
 * Lists clients by client kind. Prepare runs the procedure for the period DT1 to DT2 with the
 * question, form and answer filters. It keeps only the rows that pass the answer and
 * missing-transactions test, and writes each one into DS with a display name for its kind. The
 * question text reaches the sheet at build time through the Question_desc key.
 */
#include "reports/uEXLClnMailOrNotTRNRep.h"

#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLClnMailOrNotTRN::TEXLClnMailOrNotTRN(const std::string& schema, db::TOraSession* session,
                                         db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLClnMailOrNotTRN", schema, session, listDataSet) {
    ospGetClnMailOrNotTrn.SetStoredProcName("xxxx.STAT_PACK.GET_CLN_MAIL_OR_NOT_TRN");

    auto& f = DS.FieldDefs();
    f.Add("CLIENT_TYPE", db::TFieldType::ftFloat);
    f.Add("NAME_WHO", db::TFieldType::ftString, 250);
    f.Add("CLIENT_ID", db::TFieldType::ftFloat);
    f.Add("CLIENT_NAME", db::TFieldType::ftString, 250);
    f.Add("ANSWER", db::TFieldType::ftString, 100);
    f.Add("NOT_TRN", db::TFieldType::ftString, 20);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:G7", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A8:G8", xlsx::xlrbtGroupHeader, 1, "CLIENT_TYPE");
    b.Add("MasterData", "A11:G11", xlsx::xlrbtMasterData);
    b.Add("Summary", "A13:G25", xlsx::xlrbtSummary);
    // Read at build time, so a QuestionText set after Prepare still appears.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { AddFieldToDict("Question_desc", QuestionText); };
}

void TEXLClnMailOrNotTRN::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("ClnMailOrNotTrn");
}

void TEXLClnMailOrNotTRN::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x4C12);
    AddFieldToDict("Question_desc", "");
    AddFieldToDict("resAnswerCaption", TranslateAplText(rrstrAnswerCaption));
}

void TEXLClnMailOrNotTRN::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_DATE_OF_START").SetAsDateTime(DT1);
    proc->ParamByName("P_DATE_OF_END").SetAsDateTime(DT2);
    proc->ParamByName("P_ID_QUESTION").SetAsFloat(IdQuestion);
    proc->ParamByName("P_ID_FORM").SetAsFloat(IdForm);
    proc->ParamByName("P_ANSWER").SetAsString(Answer);
    proc->Open();
    // The two kind names are translated once, before the loop, rather than for each row.
    std::string firms = TranslateAplText(rrstrFirms), persons = TranslateAplText(rrstrPrivatePersons);
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string answer = proc->FieldByName("ANSWER").AsString();
        std::string notTrn = proc->FieldByName("NOT_TRN").AsString();
        // A client with neither a (matching) answer nor a missing-transactions mark is left out.
        bool keep = (!answer.empty() && Answer.empty()) || (!Answer.empty() && answer == Answer) || !notTrn.empty();
        if (!keep) continue;
        int type = proc->FieldByName("CLIENT_TYPE").AsInteger();
        // CLIENT_TYPE is stored as a float to match the DS field; GroupHeader1 starts a new group
        // whenever it changes.
        DS.AppendRecord({Variant(static_cast<double>(type)), Variant(type == 2 ? firms : persons),
                         Variant(proc->FieldByName("CLIENT_ID").AsFloat()),
                         Variant(proc->FieldByName("CLIENT_NAME").AsString()), Variant(answer), Variant(notTrn)});
    }
    DS.First();
}

} // namespace hub
