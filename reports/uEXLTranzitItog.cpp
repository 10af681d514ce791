#include "reports/uEXLTranzitItog.h"

#include "reports/EXLTranzitRep.h"

namespace hub {

TEXLTranzitItog::TEXLTranzitItog(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLTranzitItog", schema, session, listDataSet) {
    ospGetTranzitItog.SetStoredProcName("xxxx.STAT_PACK.GET_TRANZIT_ITOG");

    auto& f = DS.FieldDefs();
    f.Add("WHO", db::TFieldType::ftFloat);
    f.Add("ID_CLIENT", db::TFieldType::ftFloat);
    f.Add("NAME_CLIENT", db::TFieldType::ftString, 100);
    f.Add("POS_EMITENT", db::TFieldType::ftString, 40);
    f.Add("ID_SERVICE", db::TFieldType::ftFloat);
    f.Add("SERVICE", db::TFieldType::ftString, 52);
    for (const char* name : {"COUNT_TRN", "AMOUNT", "SUMPRICE", "DISCONT"}) f.Add(name, db::TFieldType::ftFloat);
    f.AddCalculated("NAME_WHO", db::TFieldType::ftString, 100);
    DS.OnCalcFields = [](db::TMemDataSet& ds) {
        ds.FieldByName("NAME_WHO").SetAsString(TranzitCategoryText(ds.FieldByName("WHO").AsInteger()));
    };

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:J7", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A9:J10", xlsx::xlrbtGroupHeader, 1, "NAME_WHO");
    b.Add("GroupHeader2", "A11:J11", xlsx::xlrbtGroupHeader, 2, "ID_CLIENT", "GroupFooter1");
    b.Add("GroupHeader3", "A13:J13", xlsx::xlrbtGroupHeader, 3, "POS_EMITENT", "GroupFooter2");
    b.Add("MasterData", "A15:J15", xlsx::xlrbtMasterData);
    b.Add("GroupFooter2", "A17:J17", xlsx::xlrbtGroupFooter, 3);
    b.Add("GroupFooter1", "A20:J21", xlsx::xlrbtGroupFooter, 2);
    b.Add("Summary", "A22:J35", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
}

void TEXLTranzitItog::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("TranzitItog");
}

void TEXLTranzitItog::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0xE2E);
}

void TEXLTranzitItog::SetTotalEmit(bool value) {
    TotalEmit = value;
    if (!value) FindBand("GroupHeader3")->SetFooter(nullptr);
}

void TEXLTranzitItog::Prepare() {
    // The legend of the emitent number ("[0000]" in the header and the point names); the sheet
    // shows no balances, whose signs the note on values explains, and no filial numbers in braces.
    // The flags go first: the inherited step writes the lines they choose.
    SetFlags({3});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    RecordNo = 0;
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("PDATEOFSTART").SetAsDateTime(DT1);
    proc->ParamByName("PDATEOFEND").SetAsDateTime(DT2);
    proc->ParamByName("P_SHOW_ALIEN_CLIENT").SetAsInteger(ShowAlienClient ? 1 : 0);
    proc->ParamByName("P_SHOW_FILIAL").SetAsInteger(ShowFilial ? 1 : 0);
    proc->ParamByName("P_SHOW_SERVICE").SetAsInteger(ShowService ? 1 : 0);
    proc->Open();
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string emitent = proc->FieldByName("POS_EMITENT").AsString();
        if (ShowFilial) emitent += ", " + proc->FieldByName("POS_FILIAL").AsString();
        double serviceId = proc->FieldByName("ID_SERVICE").AsFloat();
        std::string serviceName = proc->FieldByName("SERVICE_NAME").AsString();
        DS.AppendRecord({Variant(proc->FieldByName("WHO").AsFloat()), Variant(proc->FieldByName("ID_CLIENT").AsFloat()),
                         Variant(proc->FieldByName("NAME").AsString()), Variant(emitent), Variant(serviceId),
                         Variant(serviceName), Variant(proc->FieldByName("COUNT_TRN").AsFloat()),
                         Variant(proc->FieldByName("AMOUNT").AsFloat()), Variant(proc->FieldByName("SUMPRICE").AsFloat()),
                         Variant(proc->FieldByName("DISCONT").AsFloat())});
        NoteService1(serviceId, serviceName);
    }
    DS.First();
}

void TEXLTranzitItog::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    // Columns as drawn: E service, F quantity, G number of transactions, H sum, I discount.
    SetRangeNumberFormat("F15", nfkAmount);
    SetRangeNumberFormat("H15", "I22", nfkCost);
    if (ShowService) return;
    // Without services a row stands for a client and a point emitent: the emitent moves from its
    // group header into the row, and the two service columns go, the quantity with the service name
    // (quantities of different services are not added). Both columns are those of the sheet as
    // drawn: F goes first so that E still names the service column.
    xlsx::TWorksheet& templ = sender.TemplateSheet();
    templ.Range("D15").SetValue(templ.Range("D13").Value());
    DeleteGroup("GroupHeader3");
    DeleteColumn("F");
    DeleteColumn("E");
}

void TEXLTranzitItog::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // The quantity of the money service is money.
    if (ShowService && col == 5 && templRow == 15 && !Service1Name.empty() && value.IsString() &&
        value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat("F" + std::to_string(row), "", nfkCost);
}

} // namespace hub
