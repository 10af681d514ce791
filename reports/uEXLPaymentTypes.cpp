/*
 * Reads the period's sums by payment type from one stored procedure into DS, one type name and one
 * sum per row, for the PaymentTypes sheet. Before the build, column D of the data and summary rows
 * gets the cost format.
 */
#include "reports/uEXLPaymentTypes.h"

namespace hub {

TdmEXLPaymentTypes::TdmEXLPaymentTypes(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("dmEXLPaymentTypes", schema, session, listDataSet) {
    ospPaymentTypes.SetStoredProcName("xxxx.STAT_PACK.GET_PAYMENT_TYPES");

    auto& f = DS.FieldDefs();
    f.Add("TYPE", db::TFieldType::ftString, 50);
    f.Add("SUMPRICE", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:E6", xlsx::xlrbtTitle);
    b.Add("MasterData", "A7:E7", xlsx::xlrbtMasterData);
    b.Add("Summary", "A8:E18", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { SetRangeNumberFormat("D7:D8", nfkCost); };
}

void TdmEXLPaymentTypes::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("PaymentTypes");
}

void TdmEXLPaymentTypes::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1C02);
    // The total caption is registered empty.
    AddFieldToDict("CaptionItog", "");
}

void TdmEXLPaymentTypes::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    // Closed first all the same: a second run of the module must read the new cursor.
    proc->Close();
    proc->ParamByName("P_DATE_START").SetAsDateTime(DT1);
    proc->ParamByName("P_DATE_END").SetAsDateTime(DT2);
    // Mark is passed as is.
    proc->ParamByName("P_MARK").SetAsInteger(Mark);
    proc->Open();
    // An empty cursor returns early, leaving DS empty.
    if (proc->IsEmpty()) return;
    for (proc->First(); !proc->Eof(); proc->Next())
        DS.AppendRecord({Variant(proc->FieldByName("PAYMENT_TYPE").AsString()),
                         Variant(proc->FieldByName("SUMPRICE").AsFloat())});
    DS.First();
}

} // namespace hub
