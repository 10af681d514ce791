/*
 * Shows account movements by service for the period DT1 to DT2. Prepare passes the period and
 * WithAccountCorrect to the stored procedure, copies the service and its four amounts into DS, and
 * passes each service to NoteService1. Before the build, the amount columns of the data row get
 * amount format. During the build, a row whose service cell equals Service1Name switches its four
 * amounts to cost format. InitModule registers ten SERVICE and BALANCE pairs and CaptionItog
 * empty.
 */
#include "reports/EXLTrnAccountRep.h"

namespace hub {

TEXLTrnAccount::TEXLTrnAccount(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLTrnAccount", schema, session, listDataSet) {
    ospGetTrnAccount.SetStoredProcName("xxxx.STAT_PACK.GET_TRN_ACCOUNT");

    auto& f = DS.FieldDefs();
    f.Add("ID_SERVICE", db::TFieldType::ftFloat);
    // Wide enough for the procedure's service names (see TEXLDebtOfClients).
    f.Add("NAME_SERVICE", db::TFieldType::ftString, 40);
    f.Add("AMOUNT_L1", db::TFieldType::ftFloat);
    f.Add("AMOUNT_1", db::TFieldType::ftFloat);
    f.Add("AMOUNT_L2", db::TFieldType::ftFloat);
    f.Add("AMOUNT_2", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:I8", xlsx::xlrbtTitle);
    b.Add("MasterData", "A10:I10", xlsx::xlrbtMasterData);
    b.Add("Summary", "A12:I15", xlsx::xlrbtSummary);
    // Set on template row 10, so every built data row inherits the amount format for D to G.
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { SetRangeNumberFormat("D10:G10", nfkAmount); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) {
        // row is the built sheet row and templRow the template row it came from, so built row 14
        // gives the range D14:G14, all four amounts of that service.
        if (col == 3 && templRow == 10 && !Service1Name.empty() && value.IsString() && value.AsString() == Service1Name)
            SetBuiltRangeNumberFormat("D" + std::to_string(row), "G" + std::to_string(row), nfkCost);
    };
}

void TEXLTrnAccount::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("TrnAccount");
    // The ten pairs are registered empty so the template's placeholders resolve. Prepare in this
    // file does not set them.
    for (int i = 1; i <= 10; ++i) {
        AddFieldToDict("SERVICE_" + std::to_string(i), "");
        AddFieldToDict("BALANCE_" + std::to_string(i), "");
    }
    AddFieldToDict("CaptionItog", "");
}

void TEXLTrnAccount::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x14);
}

void TEXLTrnAccount::Prepare() {
    SetFlags({0, 3, 4});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_BEGIN_DATE").SetAsDateTime(DT1);
    proc->ParamByName("P_END_DATE").SetAsDateTime(DT2);
    proc->ParamByName("P_WITH_ACCOUNT_CORRECT").SetAsInteger(WithAccountCorrect);
    proc->Open();
    // On an empty result DS stays empty and is not rewound.
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next()) {
        double serviceId = proc->FieldByName("ID_SERVICE").AsFloat();
        std::string serviceName = proc->FieldByName("NAME_SERVICE").AsString();
        // The values follow the field order of DS: id, name, then AMOUNT_L1, AMOUNT_1, AMOUNT_L2,
        // AMOUNT_2.
        DS.AppendRecord({Variant(serviceId), Variant(serviceName), Variant(proc->FieldByName("AMOUNT_L1").AsFloat()),
                         Variant(proc->FieldByName("AMOUNT_1").AsFloat()),
                         Variant(proc->FieldByName("AMOUNT_L2").AsFloat()),
                         Variant(proc->FieldByName("AMOUNT_2").AsFloat())});
        NoteService1(serviceId, serviceName);
    }
    DS.First();
}

} // namespace hub
