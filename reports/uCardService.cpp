/*
 * Lists the cards not served since DateOf among those given out by DistributeDate. The cards are
 * grouped by kind of client, then by client, then by card state. Prepare passes DateOf,
 * DistributeDate and Group to the stored procedure. It turns the client kind into the translated
 * firms or private persons text and reads the client id and card number from text into numbers.
 * InitModule registers report_date empty so the template field resolves.
 */
#include "reports/uCardService.h"

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLCardService::TEXLCardService(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLCardService", schema, session, listDataSet) {
    ospGetCardWithoutTrn.SetStoredProcName("xxxx.STAT_PACK.GET_CARD_WITHOUT_TRN");

    auto& f = DS.FieldDefs();
    f.Add("ur_or_phys", db::TFieldType::ftString, 40);
    f.Add("client_id", db::TFieldType::ftFloat);
    f.Add("card_id", db::TFieldType::ftFloat);
    f.Add("card_state", db::TFieldType::ftString, 24);
    f.Add("client_name", db::TFieldType::ftString, 255);
    f.Add("NAME_GROUP", db::TFieldType::ftString, 100);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:F5", xlsx::xlrbtTitle);
    b.Add("MasterData", "A12:F12", xlsx::xlrbtMasterData);
    b.Add("Summary", "A16:F21", xlsx::xlrbtSummary);
    b.Add("GroupFooter3", "A13:F13", xlsx::xlrbtGroupFooter, 3);
    b.Add("GroupFooter2", "A14:F14", xlsx::xlrbtGroupFooter, 2);
    b.Add("GroupFooter1", "A15:F15", xlsx::xlrbtGroupFooter, 1);
    // The groups nest kind of client, client id, card state. The footers close innermost first, on
    // rows 13, 14, 15.
    b.Add("GroupHeader1", "A6:F7", xlsx::xlrbtGroupHeader, 1, "ur_or_phys", "GroupFooter1");
    b.Add("GroupHeader2", "A8:F9", xlsx::xlrbtGroupHeader, 2, "client_id", "GroupFooter2");
    b.Add("GroupHeader3", "A10:F11", xlsx::xlrbtGroupHeader, 3, "card_state", "GroupFooter3");
}

void TEXLCardService::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("CardService");
    AddFieldToDict("report_date", "");
}

void TEXLCardService::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x60A);
}

namespace {
// A number read as text; text that is no number gives 0.
double NumberOfText(const std::string& text) {
    double value = 0;
    // Trim runs first, so " 42 " gives 42. Empty or non-numeric text gives 0, so such clients fall
    // together into one group with id 0.
    return TryStrToFloat(Trim(text), value) ? value : 0;
}
} // namespace

void TEXLCardService::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("PDATEOF").SetAsDateTime(DateOf);
    proc->ParamByName("P_DISTRIBUTE_DATE").SetAsDateTime(DistributeDate);
    proc->ParamByName("P_GROUP").SetAsInteger(Group);
    // There is no empty check: on an empty result the loop does not run and DS.First rewinds an
    // empty DS.
    proc->Open();
    // Both texts are translated once, outside the loop.
    std::string firms = TranslateAplText(rrstrFirms);
    std::string persons = TranslateAplText(rrstrPrivatePersons);
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("who").AsInteger() == 1 ? firms : persons),
                         Variant(NumberOfText(proc->FieldByName("id_client").AsString())),
                         Variant(NumberOfText(proc->FieldByName("grafnum").AsString())),
                         Variant(proc->FieldByName("state").AsString()),
                         Variant(proc->FieldByName("client_name").AsString()),
                         Variant(proc->FieldByName("name_GROUP").AsString())});
    DS.First();
}

} // namespace hub
