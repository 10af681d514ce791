/*
 * Builds the suspicious-transaction sheet. Prepare sends the period, both hour windows and
 * QueryType to get_suspicious_transactions, then copies each cursor row into DS. On the way it
 * replaces query_type with a translated caption, which GroupHeader1 groups on. Each pair fills the
 * two-line MasterData band. During the build the sums get cost digits, FormatCell reads column A
 * of each built data line to choose the quantity format of column E, and AfterBuild wipes the
 * values of column A.
 */
#include "reports/uEXLSuspiciousTrns.h"

#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {
// Column A of the data band carries the row's service key; it decides the quantity format and is
// wiped after the build.
constexpr const char* kMarkerColumn = "A";
} // namespace

TEXLSuspiciousTrns::TEXLSuspiciousTrns(const std::string& schema, db::TOraSession* session,
                                       db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLSuspiciousTrns", schema, session, listDataSet) {
    ospGetSuspiciousTrns.SetStoredProcName("xxxx.stat_pack.get_suspicious_transactions");

    auto& f = DS.FieldDefs();
    f.Add("card_num", db::TFieldType::ftString, 20);
    f.Add("card_holder", db::TFieldType::ftString, 255);
    f.Add("POS_full_name", db::TFieldType::ftString, 255);
    f.Add("prev_POS_full_name", db::TFieldType::ftString, 255);
    // Dates and numbers are typed fields, so the sheet gets real dates and numbers rather than
    // texts.
    f.Add("date_of", db::TFieldType::ftDateTime);
    f.Add("prev_date", db::TFieldType::ftDateTime);
    f.Add("amount", db::TFieldType::ftFloat);
    f.Add("prev_amount", db::TFieldType::ftFloat);
    f.Add("sumprice", db::TFieldType::ftFloat);
    f.Add("prev_sumprice", db::TFieldType::ftFloat);
    f.Add("subtitle", db::TFieldType::ftString, 100);
    f.Add("id_service", db::TFieldType::ftInteger);

    exlEXLRptMain.Name = "exlEXLRptMain";
    exlEXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = exlEXLRptMain.Bands();
    b.Add("Title", "A1:G4", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A5:G8", xlsx::xlrbtGroupHeader, 1, "subtitle");
    b.Add("MasterData", "A10:G11", xlsx::xlrbtMasterData);
    b.Add("Summary", "A14:G19", xlsx::xlrbtSummary);
    exlEXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { exlEXLRptMainBeforeBuild(sender); };
    exlEXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                        int col, int row, int templRow) {
        exlEXLRptMainFormatCell(value, col, row, templRow);
    };
    exlEXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& sender, int, int) { exlEXLRptMainAfterBuild(sender); };
}

void TEXLSuspiciousTrns::InitModule() {
    EXLReport = &exlEXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    exlEXLRptMain.SetTemplSheet("SuspTrns");
}

void TEXLSuspiciousTrns::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x101C0E);
}

void TEXLSuspiciousTrns::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    ResetDS();
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("P_DATE_START").SetAsDateTime(DT1);
    proc->ParamByName("P_DATE_END").SetAsDateTime(DT2);
    // Both windows and QueryType are sent on every run, whichever kinds of pair QueryType selects.
    proc->ParamByName("P_HOURS_SAME_POS").SetAsInteger(HoursSamePos);
    proc->ParamByName("P_HOURS_DIFF_POS").SetAsInteger(HoursDiffPos);
    proc->ParamByName("P_QUERY_TYPE").SetAsInteger(QueryType);
    proc->Open();
    // The two captions are translated once, before the loop, instead of on each row.
    std::string samePos = TranslateAplText(rrstrTrnOnSamePOS);
    std::string diffPos = TranslateAplText(rrstrTrnOnDiffPOS);
    // No IsEmpty test is needed: on an empty cursor First lands on Eof and nothing is appended.
    for (proc->First(); !proc->Eof(); proc->Next()) {
        // The card_num field is filled from gr_nomer. A query_type of 0 gives the same-point
        // caption and any other value gives the different-point one.
        DS.AppendRecord({Variant(proc->FieldByName("gr_nomer").AsString()),
                         Variant(proc->FieldByName("card_holder").AsString()),
                         Variant(proc->FieldByName("pos_full_name").AsString()),
                         Variant(proc->FieldByName("prev_pos_full_name").AsString()),
                         Variant::Date(proc->FieldByName("date_of").AsDateTime()),
                         Variant::Date(proc->FieldByName("prev_date").AsDateTime()),
                         Variant(proc->FieldByName("amount").AsFloat()),
                         Variant(proc->FieldByName("prev_amount").AsFloat()),
                         Variant(proc->FieldByName("sumprice").AsFloat()),
                         Variant(proc->FieldByName("prev_sumprice").AsFloat()),
                         Variant(proc->FieldByName("query_type").AsInteger() == 0 ? samePos : diffPos),
                         Variant(proc->FieldByName("id_service").AsInteger())});
    }
    // Rewinds DS so the build starts at its first row.
    DS.First();
}

void TEXLSuspiciousTrns::exlEXLRptMainBeforeBuild(xlsx::TEXLReport&) {
    // Both sums of a pair in cost digits.
    SetRangeNumberFormat("F10:F11", nfkCost);
}

void TEXLSuspiciousTrns::exlEXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // Only column A of the two data template rows, 10 and 11, is looked at; every other cell keeps
    // its value and format.
    if (col != ColumnLetterToIndex(kMarkerColumn) || (templRow != 10 && templRow != 11)) return;
    // The quantity of a money-service purchase in cost digits, any other in amount digits.
    bool money = value.IsNumeric() ? value.AsFloat() == 1 : !value.IsEmptyOrNull() && value.AsString() == "1";
    // Formats column E of the line just built, so each line of a pair follows its own key.
    SetBuiltRangeNumberFormat("E" + std::to_string(row), "", money ? nfkCost : nfkAmount);
}

void TEXLSuspiciousTrns::exlEXLRptMainAfterBuild(xlsx::TEXLReport& sender) {
    // ClearContents removes only the key values and keeps the column itself, after FormatCell has
    // used them.
    if (auto* sheet = sender.ResultSheet()) sheet->Range(std::string(kMarkerColumn) + ":" + kMarkerColumn).ClearContents();
}

} // namespace hub
