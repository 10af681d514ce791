#include "reports/udmEXLOnlineTypesTurnover.h"

namespace hub {

namespace {
// Column I of the data band carries the row's service key; it decides the quantity format and is
// cleared after the build.
constexpr const char* kMarkerColumn = "I";
constexpr int kDataRow = 9;
} // namespace

TdmEXLOnlineTypesTurnover::TdmEXLOnlineTypesTurnover(const std::string& schema, db::TOraSession* session,
                                                     db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("dmEXLOnlineTypesTurnover", schema, session, listDataSet) {
    ospGetOnlineTypesTurnover.SetStoredProcName("xxxx.stat_pack.get_onl_types_turnover");

    auto& f = DS.FieldDefs();
    f.Add("ID_CLIENT", db::TFieldType::ftFloat, 0, true);
    f.Add("CLIENT_NAME", db::TFieldType::ftString, 255);
    f.Add("online_type", db::TFieldType::ftString, 20);
    f.Add("service_id", db::TFieldType::ftInteger);
    // As wide as the procedure returns service names: a shorter field would cut the long ones.
    f.Add("Service_Name", db::TFieldType::ftString, 40);
    f.Add("Amount", db::TFieldType::ftFloat);
    f.Add("Before_SumPrice", db::TFieldType::ftFloat);
    f.Add("After_SumPrice", db::TFieldType::ftFloat);
    f.Add("After_Discount", db::TFieldType::ftFloat);

    exlEXLRptMain.Name = "exlEXLRptMain";
    exlEXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = exlEXLRptMain.Bands();
    // The group header is the row below the column captions; a band may not share a row with the
    // title.
    b.Add("Title", "A1:I7", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A8:I8", xlsx::xlrbtGroupHeader, 1, "online_type", "GroupFooter1");
    b.Add("MasterData", "A9:I9", xlsx::xlrbtMasterData);
    b.Add("GroupFooter1", "A10:I11", xlsx::xlrbtGroupFooter, 1);
    b.Add("Summary", "A14:I19", xlsx::xlrbtSummary);
    exlEXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { exlEXLRptMainBeforeBuild(sender); };
    exlEXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                        int col, int row, int templRow) {
        exlEXLRptMainFormatCell(value, col, row, templRow);
    };
    exlEXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& sender, int, int) { exlEXLRptMainAfterBuild(sender); };
}

void TdmEXLOnlineTypesTurnover::InitModule() {
    EXLReport = &exlEXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    exlEXLRptMain.SetTemplSheet("OnlTypesTrnovr");
}

void TdmEXLOnlineTypesTurnover::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x101C0E);
}

void TdmEXLOnlineTypesTurnover::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("p_date_start").SetAsDateTime(DT1);
    proc->ParamByName("p_date_end").SetAsDateTime(DT2);
    proc->Open();
    for (proc->First(); !proc->Eof(); proc->Next()) {
        // The turnover is not per client: the client key is 0 and the name empty on every row.
        DS.AppendRecord({Variant(0.0), Variant(std::string()),
                         Variant(proc->FieldByName("card_online_type").AsString()),
                         Variant(proc->FieldByName("id_service").AsInteger()),
                         Variant(proc->FieldByName("service_name").AsString()),
                         Variant(proc->FieldByName("amount").AsFloat()),
                         Variant(proc->FieldByName("before_sumprice").AsFloat()),
                         Variant(proc->FieldByName("after_sumprice").AsFloat()),
                         Variant(proc->FieldByName("after_discount").AsFloat())});
    }
    DS.First();
}

void TdmEXLOnlineTypesTurnover::exlEXLRptMainBeforeBuild(xlsx::TEXLReport&) {
    // The sums and the discount of the rows, the type totals and the report total in cost digits.
    SetRangeNumberFormat("E8:G10;E14:G14", nfkCost);
}

void TdmEXLOnlineTypesTurnover::exlEXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // Each data row is one service: its quantity in cost digits for the money service, in amount
    // digits for the others. (The type totals add up no quantities, so only the data row counts.)
    if (col != ColumnLetterToIndex(kMarkerColumn) || templRow != kDataRow) return;
    bool money = value.IsNumeric() ? value.AsFloat() == 1 : !value.IsEmptyOrNull() && value.AsString() == "1";
    SetBuiltRangeNumberFormat("D" + std::to_string(row), "", money ? nfkCost : nfkAmount);
}

void TdmEXLOnlineTypesTurnover::exlEXLRptMainAfterBuild(xlsx::TEXLReport& sender) {
    if (auto* sheet = sender.ResultSheet()) sheet->Range(std::string(kMarkerColumn) + ":" + kMarkerColumn).Clear();
}

} // namespace hub
