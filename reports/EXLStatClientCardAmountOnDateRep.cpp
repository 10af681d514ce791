/*
 * Counts the cards held by firms and by private persons on one date, per card type. Prepare passes
 * Date to the stored procedure and fills DS with both counts and their sum. At build time
 * OnBeforeBuild writes Date as text into prDate, which InitModule has registered empty.
 */
#include "reports/EXLStatClientCardAmountOnDateRep.h"

#include "outside/rtl/DateUtils.h"

namespace hub {

TdmStatClientCardAmountOnDateRep::TdmStatClientCardAmountOnDateRep(const std::string& schema, db::TOraSession* session,
                                                                   db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("dmStatClientCardAmountOnDateRep", schema, session, listDataSet) {
    ospStatClCardOnDate.SetStoredProcName("xxxx.STAT_PACK.CLIENT_CARD_AMOUNT_ON_DATE");

    auto& f = DS.FieldDefs();
    f.Add("ID_TIPA_KARTY", db::TFieldType::ftInteger);
    f.Add("CARDTYPE", db::TFieldType::ftString, 50);
    f.Add("FIRM_AMOUNT", db::TFieldType::ftInteger);
    f.Add("CHEL_AMOUNT", db::TFieldType::ftInteger);
    f.Add("ALL_AMOUNT", db::TFieldType::ftInteger);

    exlrptMain.Name = "exlrptMain";
    exlrptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = exlrptMain.Bands();
    b.Add("Title", "A1:G7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A10:G10", xlsx::xlrbtMasterData);
    b.Add("Summary", "A12:G24", xlsx::xlrbtSummary);
    // The date is written at build time, so a Date set after InitModule is the one printed.
    exlrptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { AddFieldToDict("prDate", DateTimeToStr(Date)); };
}

void TdmStatClientCardAmountOnDateRep::InitModule() {
    EXLReport = &exlrptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    exlrptMain.SetTemplSheet("StatClCardOnDate");
    // Registered empty so that the template's prDate field resolves even before the build fills
    // it.
    AddFieldToDict("prDate", "");
}

void TdmStatClientCardAmountOnDateRep::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x41C);
}

void TdmStatClientCardAmountOnDateRep::Prepare() {
    SetFlags({0, 3, 4});
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_DATE").SetAsDateTime(Date);
    proc->Open();
    // On an empty result DS stays empty and is not rewound.
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next()) {
        int firms = proc->FieldByName("FIRM_AMOUNT").AsInteger();
        int persons = proc->FieldByName("CHEL_AMOUNT").AsInteger();
        // ALL_AMOUNT is computed here as firms + persons: 3 and 8 give 11.
        DS.AppendRecord({Variant(proc->FieldByName("ID_TIPA_KARTY").AsInteger()),
                         Variant(proc->FieldByName("CARDTYPE").AsString()), Variant(firms), Variant(persons),
                         Variant(firms + persons)});
    }
    DS.First();
}

} // namespace hub
