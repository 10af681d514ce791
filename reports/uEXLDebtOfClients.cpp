/*
 * Lists client debt per service, one row per service with legal-person, private-person and purse
 * columns. Prepare copies the procedure rows into DS and hands each row's service id and name to
 * NoteService1. During the build, the cell event gives the row of the service named by
 * Service1Name a cost format in place of the amount format.
 */
#include "reports/uEXLDebtOfClients.h"

namespace hub {

TEXLDebtOfClients::TEXLDebtOfClients(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLDebtOfClients", schema, session, listDataSet) {
    ospGetDebtOfClients.SetStoredProcName("xxxx.STAT_PACK.GET_DEBT_OF_CLIENTS");

    auto& f = DS.FieldDefs();
    // Wide enough for the procedure's service names: a cut name would never match the money
    // service's name that the cell event compares with.
    f.Add("name_service", db::TFieldType::ftString, 40);
    f.Add("uridical_account", db::TFieldType::ftFloat);
    f.Add("physical_account", db::TFieldType::ftFloat);
    f.Add("burse_account", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I5", xlsx::xlrbtTitle);
    b.Add("MasterData", "A6:I6", xlsx::xlrbtMasterData);
    b.Add("Summary", "A7:I29", xlsx::xlrbtSummary);
    // The amount format is set on template row 6 before the build; the cell event then overrides
    // it for single built rows.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { SetRangeNumberFormat("D6:H6", nfkAmount); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) {
        // Only column 3 of rows built from template row 6 is checked; while Service1Name is empty,
        // no row is reformatted.
        if (col == 3 && templRow == 6 && !Service1Name.empty() && value.IsString() && value.AsString() == Service1Name)
            SetBuiltRangeNumberFormat("D" + std::to_string(row), "H" + std::to_string(row), nfkCost);
    };
}

void TEXLDebtOfClients::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("DebtOfClients");
}

void TEXLDebtOfClients::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x2400);
}

void TEXLDebtOfClients::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string serviceName = proc->FieldByName("name_service").AsString();
        DS.AppendRecord({Variant(serviceName), Variant(proc->FieldByName("uridical_acount").AsFloat()),
                         Variant(proc->FieldByName("physical_account").AsFloat()),
                         Variant(proc->FieldByName("burse_account").AsFloat())});
        NoteService1(proc->FieldByName("ID_SERVICE").AsFloat(), serviceName);
    }
    DS.First();
}

} // namespace hub
