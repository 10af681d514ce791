/*
 * Builds the unserved-cards report from one procedure call. Prepare copies each procedure row into
 * DS, which the engine groups by card type, client kind and client, and sums balances and their
 * money values into DS_2, DS_3 and DS_Total. While cells are written, the cell event records each
 * footer row that holds the total-by text. After the build, column A of those rows gives each
 * table its filter, and filtered subtotal tables are written below them and in the summary.
 * Prepare must run before each build.
 */
#include "reports/uEXLCardWithoutTrn.h"

#include <algorithm>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {
// The client-kind footer closes the WHO group and takes its tables from DS_2; the card-type footer
// closes the TYPE_CARD group and takes them from DS_3.
constexpr const char* kClientKindFooter = "GroupFooter2";
constexpr const char* kCardTypeFooter = "GroupFooter1";
// The template row of the report total's table inside the summary band.
constexpr int kTotalTableRow = 24;
// Cell A of a footer row holds the filter that picks the footer's subtotals; it is read after the
// build and then cleared.
constexpr const char* kFilterColumn = "A";
// Height of a line of the sheet's 9 pt texts.
constexpr double kPointsPerLine = 12;

// A TYPE_CARD of 1 names active cards and any other value inactive ones; in NameWho a WHO of 2
// names private persons and any other value firms.
std::string NameType(double typeCard) {
    return TranslateAplText(typeCard == 1 ? rrstrActiveCards : rrstrNotActiveCards);
}
std::string NameWho(double who) { return TranslateAplText(who == 2 ? rrstrPrivatePersons : rrstrFirms); }
} // namespace

TEXLCardWithoutTrn::TEXLCardWithoutTrn(const std::string& schema, db::TOraSession* session,
                                       db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLCardWithoutTrn", schema, session, listDataSet) {
    ospGetCardWhitoutTrn.SetStoredProcName("xxxx.STAT_PACK.GET_CARD_WITHOUT_TRN_2");

    auto& f = DS.FieldDefs();
    f.Add("NAME_TYPE", db::TFieldType::ftString, 200);
    f.Add("TYPE_CARD", db::TFieldType::ftFloat);
    f.Add("NAME_WHO", db::TFieldType::ftString, 100);
    f.Add("WHO", db::TFieldType::ftFloat);
    f.Add("ID_CLIENT", db::TFieldType::ftFloat);
    f.Add("CLIENT_NAME", db::TFieldType::ftString, 255);
    f.Add("GRAFNUM", db::TFieldType::ftString, 40);
    f.Add("STATE", db::TFieldType::ftString, 4000);
    f.Add("SERVICE", db::TFieldType::ftString, 4000);
    f.Add("BALANCE", db::TFieldType::ftFloat);
    f.Add("PRICE", db::TFieldType::ftFloat);
    f.Add("AFTER_SUMPRICE", db::TFieldType::ftFloat);
    f.Add("BALANCE_SUM", db::TFieldType::ftFloat);
    f.Add("DATE_OF", db::TFieldType::ftDateTime);

    auto& f2 = DS_2.FieldDefs();
    f2.Add("NAME_TYPE", db::TFieldType::ftString, 200);
    f2.Add("TYPE_CARD", db::TFieldType::ftFloat);
    f2.Add("NAME_WHO", db::TFieldType::ftString, 100);
    f2.Add("WHO", db::TFieldType::ftFloat);
    f2.Add("SERVICE", db::TFieldType::ftString, 4000);
    f2.Add("BALANCE", db::TFieldType::ftFloat);
    f2.Add("BALANCE_SUM", db::TFieldType::ftFloat);
    auto& f3 = DS_3.FieldDefs();
    f3.Add("NAME_TYPE", db::TFieldType::ftString, 200);
    f3.Add("TYPE_CARD", db::TFieldType::ftFloat);
    f3.Add("SERVICE", db::TFieldType::ftString, 4000);
    f3.Add("BALANCE", db::TFieldType::ftFloat);
    f3.Add("BALANCE_SUM", db::TFieldType::ftFloat);
    auto& ft = DS_Total.FieldDefs();
    ft.Add("SERVICE", db::TFieldType::ftString, 4000);
    ft.Add("BALANCE", db::TFieldType::ftFloat);
    ft.Add("BALANCE_SUM", db::TFieldType::ftFloat);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:L7", xlsx::xlrbtTitle);
    b.Add("GroupHeader1", "A9:L9", xlsx::xlrbtGroupHeader, 1, "TYPE_CARD", kCardTypeFooter);
    b.Add("GroupHeader2", "A11:L11", xlsx::xlrbtGroupHeader, 2, "WHO", kClientKindFooter);
    b.Add("GroupHeader3", "A13:L13", xlsx::xlrbtGroupHeader, 3, "ID_CLIENT");
    b.Add("MasterData", "A15:L15", xlsx::xlrbtMasterData);
    b.Add(kClientKindFooter, "A17:L19", xlsx::xlrbtGroupFooter, 2);
    b.Add(kCardTypeFooter, "A20:L22", xlsx::xlrbtGroupFooter, 1);
    b.Add("Summary", "A23:L34", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport&) { EXLRptMainBeforeBuild(); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet& sheet,
                                     xlsx::TEXLReportBand& band, int, int row,
                                     int) { EXLRptMainFormatCell(value, sheet, band, row); };
    EXLRptMain.OnAfterBuild = [this](xlsx::TEXLReport& sender, int, int) { EXLRptMainAfterBuild(sender); };
}

void TEXLCardWithoutTrn::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("CardWithoutTrn");
    EXLRptMain.SetDataSet(&DS);
    // Creating the subtotal datasets and dropping the footer records here lets a re-initialised
    // module start without an earlier report's leftovers.
    DS_2.CreateDataSet();
    DS_3.CreateDataSet();
    DS_Total.CreateDataSet();
    footers_.clear();
    footerRows_.clear();
    // Registered empty so that the template's placeholder resolves; Prepare fills it with DateOf.
    AddFieldToDict("prDate", "");
}

void TEXLCardWithoutTrn::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0x1E0A);
}

void TEXLCardWithoutTrn::Prepare() {
    TEXLBaseRedoRadeReportDM::Prepare();
    AddFieldToDict("prDate", DateToStr(DateOf));
    ResetDS();
    // Filters left by a build are switched off before emptying, so the Locate calls in Accumulate
    // search every row.
    for (db::TMemDataSet* ds : {&DS_2, &DS_3, &DS_Total}) {
        ds->SetFiltered(false);
        ds->EmptyDataSet();
    }
    db::TOraStoredProc& proc = *GetspProc();
    proc.Close();
    proc.ParamByName("P_DATE_OF").SetAsDateTime(DateOf);
    proc.ParamByName("P_DATE_BEGIN").SetAsDateTime(DateBegin);
    proc.ParamByName("P_USE_DATE_BEGIN").SetAsFloat(UseDateBegin);
    proc.ParamByName("P_PERIOD_LENGTH").SetAsFloat(PeriodLength);
    proc.ParamByName("P_PERIOD_MEASUREMENT").SetAsString(PeriodMeasurement);
    proc.Open();
    for (proc.First(); !proc.Eof(); proc.Next()) {
        const double typeCard = proc.FieldByName("TYPE_CARD").AsFloat();
        const double who = proc.FieldByName("WHO").AsFloat();
        const std::string service = proc.FieldByName("SERVICE").AsString();
        const double balance = proc.FieldByName("BALANCE").AsFloat();
        const double balanceSum = proc.FieldByName("BALANCE_SUM").AsFloat();
        db::TField& dateOf = proc.FieldByName("DATE_OF");
        // AFTER_SUMPRICE is written as zero for every row; a null DATE_OF becomes an empty
        // Variant, so the cell stays blank rather than showing a zero date.
        DS.AppendRecord({Variant(NameType(typeCard)), Variant(typeCard), Variant(NameWho(who)), Variant(who),
                         Variant(proc.FieldByName("ID_CLIENT").AsFloat()),
                         Variant(proc.FieldByName("CLIENT_NAME").AsString()),
                         Variant(proc.FieldByName("GRAFNUM").AsString()), Variant(proc.FieldByName("STATE").AsString()),
                         Variant(service), Variant(balance), Variant(proc.FieldByName("PRICE").AsFloat()), Variant(0.0),
                         Variant(balanceSum), dateOf.IsNull() ? Variant() : Variant::Date(dateOf.AsDateTime())});
        // Example: two rows for active cards, firms and one service, with balances 10 and 5, leave
        // one DS_2 row with BALANCE 15; DS_3 and DS_Total add them the same way under wider keys.
        Accumulate(DS_2, "TYPE_CARD;WHO;SERVICE", {Variant(typeCard), Variant(who), Variant(service)},
                   {Variant(NameType(typeCard)), Variant(typeCard), Variant(NameWho(who)), Variant(who),
                    Variant(service), Variant(balance), Variant(balanceSum)},
                   balance, balanceSum);
        Accumulate(DS_3, "TYPE_CARD;SERVICE", {Variant(typeCard), Variant(service)},
                   {Variant(NameType(typeCard)), Variant(typeCard), Variant(service), Variant(balance),
                    Variant(balanceSum)},
                   balance, balanceSum);
        Accumulate(DS_Total, "SERVICE", {Variant(service)}, {Variant(service), Variant(balance), Variant(balanceSum)},
                   balance, balanceSum);
    }
    DS.First();
}

// Locate searches on the semicolon-separated key fields. A hit adds to BALANCE and BALANCE_SUM in
// place; a miss appends newRow, which must already carry this row's balance and balanceSum in the
// dataset's own field order.
void TEXLCardWithoutTrn::Accumulate(db::TMemDataSet& ds, const std::string& keyFields, const std::vector<Variant>& keys,
                                    const std::vector<Variant>& newRow, double balance, double balanceSum) {
    if (ds.Locate(keyFields, keys)) {
        ds.Edit();
        ds.FieldByName("BALANCE").SetAsFloat(ds.FieldByName("BALANCE").AsFloat() + balance);
        ds.FieldByName("BALANCE_SUM").SetAsFloat(ds.FieldByName("BALANCE_SUM").AsFloat() + balanceSum);
        ds.Post();
    } else {
        ds.AppendRecord(newRow);
    }
}

void TEXLCardWithoutTrn::EXLRptMainBeforeBuild() {
    // Cleared at every build, so that a second build of the same data does not repeat the first
    // build's tables.
    footers_.clear();
    footerRows_.clear();
    SetRangeNumberFormat("H15", "H24", nfkAmount);
    SetRangeNumberFormat("I15", nfkCurrency);
    SetRangeNumberFormat("J15", nfkCost);
    SetRangeNumberFormat("I17", "I24", nfkCost);
}

void TEXLCardWithoutTrn::EXLRptMainFormatCell(const Variant& value, xlsx::TWorksheet& sheet,
                                              xlsx::TEXLReportBand& band, int row) {
    // A name with line breaks in a merged header: a spreadsheet program does not fit the height of
    // merged cells, so the row is made tall enough for every line.
    if (value.IsString()) {
        const std::string text = value.AsString();
        // Example: a text with two line breaks has three lines, giving a height of at least 12 * 3
        // + 3 = 39 points; a row that is already taller keeps its height.
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (lines > 1) sheet.SetRowHeight(row, std::max(sheet.RowHeight(row), kPointsPerLine * lines + 3));
    }
    // Only rows of the two group footers can start a subtotal table, and only from a string cell
    // containing the translated total-by text, compared without letter case.
    if (!AnsiSameText(band.Name(), kClientKindFooter) && !AnsiSameText(band.Name(), kCardTypeFooter)) return;
    if (value.IsEmptyOrNull() || !value.IsString()) return;
    if (AnsiUpperCase(value.AsString()).find(AnsiUpperCase(TranslateAplText(rrstrTotalBy))) == std::string::npos)
        return;
    // One table per footer row, however many of its cells carry the total text: a second fill of
    // the same range would print the table twice.
    if (!footerRows_.empty() && footerRows_.back() == row) return;
    footers_.push_back({band.Name(), "", "G" + std::to_string(row + 1) + ":I" + std::to_string(row + 1)});
    footerRows_.push_back(row);
}

void TEXLCardWithoutTrn::EXLRptMainAfterBuild(xlsx::TEXLReport& sender) {
    xlsx::TWorksheet* sheet = sender.ResultSheet();
    if (!sheet) return;
    // The filter texts, read now that every footer row is written, and cleared from the sheet.
    for (size_t i = 0; i < footers_.size(); ++i) {
        // footerRows_[i] belongs to footers_[i], because the cell event pushes the two vectors
        // together.
        auto cell = sheet->Range(kFilterColumn + std::to_string(footerRows_[i]));
        footers_[i].Filter = cell.Value().IsEmptyOrNull() ? std::string() : cell.Value().AsString();
        cell.ClearContents();
    }
    // The summary lies below every footer, so filling its table first does not move the footer
    // ranges recorded earlier.
    xlsx::TEXLReportBand* summary = nullptr;
    for (int i = 0; i < sender.Bands().Count() && !summary; ++i)
        if (sender.Bands()[i].BandType == xlsx::xlrbtSummary) summary = &sender.Bands()[i];
    if (summary) {
        // GetRowInReport maps template row 24 of the summary band to its row in the built sheet; a
        // result of zero or less skips the total table.
        int r = GetRowInReport(kTotalTableRow, summary);
        if (r > 0) FillBlock("G" + std::to_string(r) + ":I" + std::to_string(r), DS_Total);
    }
    // From the bottom up, so that the rows a table inserts do not move the tables still to come.
    for (auto it = footers_.rbegin(); it != footers_.rend(); ++it) {
        // A client-kind footer takes DS_2 and any other footer DS_3. The filter is switched off,
        // replaced and switched on again, so the table holds only the subtotals that its footer's
        // filter matches.
        db::TMemDataSet& ds = AnsiSameText(it->BandName, kClientKindFooter) ? DS_2 : DS_3;
        ds.SetFiltered(false);
        ds.SetFilter(it->Filter);
        ds.SetFiltered(true);
        FillBlock(it->Range, ds);
    }
    // The filters are dropped at the end, so later reads of DS_2 and DS_3 see every row.
    for (db::TMemDataSet* ds : {&DS_2, &DS_3}) ds->SetFiltered(false);
}

} // namespace hub
