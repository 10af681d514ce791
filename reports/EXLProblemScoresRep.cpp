/*
 * Builds the problem-balance report. Prepare writes one DS line per procedure row: it joins the
 * tax number, address and passport into one accessories text and turns the client kind into a
 * firms or private-persons caption. The bands group by limit type, then by that caption, then by
 * ID, and the first and third levels have footers. At the build the balance cell gets the amount
 * format, and a line whose service name is Service1Name has its balance given the cost format as
 * it is written.
 */
#include "reports/EXLProblemScoresRep.h"

#include "FormReposit/uStdDictionary.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

TEXLProblemScores::TEXLProblemScores(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLProblemScores", schema, session, listDataSet) {
    ospGetProblemBalance.SetStoredProcName("xxxx.STAT_PACK.GET_PROBLEM_BALANCE");

    auto& f = DS.FieldDefs();
    // The order of these fields matches the values appended in Prepare.
    f.Add("ID", db::TFieldType::ftFloat);
    f.Add("WHO", db::TFieldType::ftFloat);
    f.Add("SERVICE_NAME", db::TFieldType::ftString, 40);
    f.Add("Name", db::TFieldType::ftString, 100);
    f.Add("Accessories", db::TFieldType::ftString, 400);
    f.Add("BALANCE", db::TFieldType::ftFloat);
    f.Add("TYPELIMIT", db::TFieldType::ftString, 32);
    f.Add("CLIENT_TYPE", db::TFieldType::ftString, 100);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:G7", xlsx::xlrbtTitle);
    b.Add("MasterData", "A14:G14", xlsx::xlrbtMasterData);
    b.Add("Summary", "A18:G19", xlsx::xlrbtSummary);
    b.Add("GroupFooter2", "A15:G15", xlsx::xlrbtGroupFooter, 2);
    b.Add("GroupFooter1", "A16:G17", xlsx::xlrbtGroupFooter, 1);
    // Three group levels: TYPELIMIT, then the client caption in CLIENT_TYPE, then ID, with
    // GroupFooter1 and GroupFooter2 closing the first and third.
    b.Add("GroupHeader1", "A9:G9", xlsx::xlrbtGroupHeader, 1, "TYPELIMIT", "GroupFooter1");
    b.Add("GroupHeader2", "A10:G10", xlsx::xlrbtGroupHeader, 2, "CLIENT_TYPE");
    b.Add("GroupHeader3", "A11:G12", xlsx::xlrbtGroupHeader, 3, "ID", "GroupFooter2");
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
}

void TEXLProblemScores::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("ProblemScores");
}

void TEXLProblemScores::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x3004);
}

void TEXLProblemScores::Prepare() {
    // The flags go first: the note and legend lines are written by the inherited step.
    SetFlags({0, 3, 4});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->Open();
    // Captions are translated once before the loop; the address and passport captions are
    // lowercased.
    std::string vatCaption = TranslateAplText(rrstrVATNumber);
    std::string addressCaption = AnsiLowerCase(TranslateAplText(rrstrAddress));
    std::string passportCaption = AnsiLowerCase(TranslateAplText(rrstrPassport));
    std::string firms = TranslateAplText(rrstrFirms) + ":";
    std::string persons = TranslateAplText(rrstrPrivatePersons) + ":";
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string accessories;
        std::string inn = Trim(proc->FieldByName("INN").AsString());
        // Each part is added only when its trimmed value is non-empty, with two spaces between
        // parts: tax number "123" and passport "AB" with no address give "<tax>: 123  <passport>:
        // AB". Without a tax number the text begins with the two spaces.
        if (!inn.empty()) accessories = vatCaption + ": " + inn;
        std::string address = Trim(proc->FieldByName("ADRESS").AsString());
        if (!address.empty()) accessories += "  " + addressCaption + ": " + address;
        std::string passport = Trim(proc->FieldByName("PASPORT").AsString());
        if (!passport.empty()) accessories += "  " + passportCaption + ": " + passport;
        int who = proc->FieldByName("WHO").AsInteger();
        std::string serviceName = proc->FieldByName("SERVICE_NAME").AsString();
        DS.AppendRecord({Variant(proc->FieldByName("ID").AsFloat()), Variant(who), Variant(serviceName),
                         Variant(proc->FieldByName("NAME").AsString()), Variant(accessories),
                         Variant(proc->FieldByName("BALANCE").AsFloat()),
                         Variant(proc->FieldByName("TYPELIMIT").AsString()), Variant(who == 1 ? firms : persons)});
        NoteService1(proc->FieldByName("ID_SERVICE").AsFloat(), serviceName);
    }
    DS.First();
}

// F14 is the balance of the data row.
void TEXLProblemScores::EXLRptMainBeforeBuild(xlsx::TEXLReport&) { SetRangeNumberFormat("F14", nfkAmount); }

void TEXLProblemScores::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // Column 5 is E, the service name on template row 14; the balance beside it, in F of the same
    // output row, gets the cost format.
    if (col == 5 && templRow == 14 && !Service1Name.empty() && value.IsString() && value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat("F" + std::to_string(row), "", nfkCost);
}

} // namespace hub
