/*
 * Lists the transit transactions of the period one by one. Prepare passes the period and
 * ShowAlienClient to the stored procedure, copies each row into DS, appends the filial to the
 * point emitent when ShowFilial is set, and passes each row's service to NoteService1. A
 * calculated field turns the WHO code into a category text, which the outer group breaks on;
 * inside it the rows group by client and then by point emitent. Number formats are set on the
 * template ranges before the build. During the build, FormatCell switches the quantity cell of a
 * row to money format when that row's service is Service1Name.
 */
#include "reports/EXLTranzitRep.h"

#include "outside/texts/uResourcePack.h"

namespace hub {

// Any code other than 2 or 3, including 0 and 1, falls into other clients.
std::string TranzitCategoryText(int who) {
    if (who == 2) return TranslateAplText(rstrFirms);
    if (who == 3) return TranslateAplText(rrstrPrivatePersons);
    return TranslateAplText(rrstrOthersClients);
}

TEXLTranzit::TEXLTranzit(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLTranzit", schema, session, listDataSet) {
    ospGetTranzitTrn.SetStoredProcName("xxxx.STAT_PACK.GET_TRANZIT_TRN");

    auto& f = DS.FieldDefs();
    f.Add("ID", db::TFieldType::ftFloat, 0, true);
    f.Add("WHO", db::TFieldType::ftFloat);
    f.Add("ID_CLIENT", db::TFieldType::ftFloat);
    f.Add("NAME_CLIENT", db::TFieldType::ftString, 100);
    f.Add("POS_EMITENT", db::TFieldType::ftString, 40);
    f.Add("DATEOF", db::TFieldType::ftDateTime);
    f.Add("GRAF_NUM", db::TFieldType::ftFloat, 0, true);
    f.Add("ID_SERVICE", db::TFieldType::ftFloat);
    f.Add("SERVICE", db::TFieldType::ftString, 52);
    f.Add("OPERATION", db::TFieldType::ftString, 40);
    for (const char* name : {"AMOUNT", "PRICE", "SUMPRICE", "DISCONT"}) f.Add(name, db::TFieldType::ftFloat);
    // NAME_WHO is not stored: AppendRecord supplies only the fourteen stored fields, and
    // OnCalcFields derives NAME_WHO from WHO.
    f.AddCalculated("NAME_WHO", db::TFieldType::ftString, 100);
    // WHO is stored as a float and read back as an integer, so a stored 2.0 gives the firms text.
    DS.OnCalcFields = [](db::TMemDataSet& ds) {
        ds.FieldByName("NAME_WHO").SetAsString(TranzitCategoryText(ds.FieldByName("WHO").AsInteger()));
    };

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:M7", xlsx::xlrbtTitle);
    // The category group has no footer of its own.
    b.Add("GroupHeader1", "A9:M10", xlsx::xlrbtGroupHeader, 1, "NAME_WHO");
    // Level 2 breaks on the client id, not the name, and is closed by GroupFooter1. The footer
    // names do not follow the levels: GroupFooter1 is level 2 and GroupFooter2 is level 3.
    b.Add("GroupHeader2", "A11:M11", xlsx::xlrbtGroupHeader, 2, "ID_CLIENT", "GroupFooter1");
    b.Add("GroupHeader3", "A13:M13", xlsx::xlrbtGroupHeader, 3, "POS_EMITENT", "GroupFooter2");
    b.Add("MasterData", "A15:M15", xlsx::xlrbtMasterData);
    b.Add("GroupFooter2", "A17:M17", xlsx::xlrbtGroupFooter, 3);
    b.Add("GroupFooter1", "A20:M21", xlsx::xlrbtGroupFooter, 2);
    b.Add("Summary", "A22:M35", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
}

void TEXLTranzit::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("Tranzit");
}

void TEXLTranzit::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0xE2A);
}

void TEXLTranzit::SetTotalEmit(bool value) {
    TotalEmit = value;
    // Only false changes the bands. Once the footer is detached, setting true again updates the
    // flag but does not reattach it.
    if (!value) FindBand("GroupHeader3")->SetFooter(nullptr);
}

void TEXLTranzit::Prepare() {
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
    proc->Open();
    // On an empty result DS stays empty and is not rewound.
    if (proc->IsEmpty()) return;
    RecordNo = 1;
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string emitent = proc->FieldByName("POS_EMITENT").AsString();
        if (ShowFilial) emitent += ", " + proc->FieldByName("POS_FILIAL").AsString();
        double serviceId = proc->FieldByName("ID_SERVICE").AsFloat();
        std::string serviceName = proc->FieldByName("SERVICE_NAME").AsString();
        DS.AppendRecord({Variant(static_cast<double>(RecordNo)), Variant(proc->FieldByName("WHO").AsFloat()),
                         Variant(proc->FieldByName("ID_CLIENT").AsFloat()), Variant(proc->FieldByName("NAME").AsString()),
                         Variant(emitent), Variant::Date(proc->FieldByName("DATEOF").AsDateTime()),
                         Variant(proc->FieldByName("CARDGRAFNUM").AsFloat()), Variant(serviceId), Variant(serviceName),
                         Variant(proc->FieldByName("OPERATION").AsString()), Variant(proc->FieldByName("AMOUNT").AsFloat()),
                         Variant(proc->FieldByName("PRICE").AsFloat()), Variant(proc->FieldByName("SUMPRICE").AsFloat()),
                         Variant(proc->FieldByName("DISCONT").AsFloat())});
        // Each row's service is passed on. The FormatCell handler later compares the service cells
        // against Service1Name.
        NoteService1(serviceId, serviceName);
    }
    DS.First();
}

void TEXLTranzit::EXLRptMainBeforeBuild(xlsx::TEXLReport&) {
    // These ranges are template cells: I15 and J17:J22 get amount format, J15 currency format, and
    // K15:L22 cost format, so each built row inherits the format of its template row.
    SetRangeNumberFormat("I15;J17:J22", nfkAmount);
    SetRangeNumberFormat("J15", nfkCurrency);
    SetRangeNumberFormat("K15:L22", nfkCost);
}

void TEXLTranzit::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // The quantity of the money service is money.
    if (col == 7 && templRow == 15 && !Service1Name.empty() && value.IsString() && value.AsString() == Service1Name)
        SetBuiltRangeNumberFormat("I" + std::to_string(row), "", nfkCost);
}

} // namespace hub
