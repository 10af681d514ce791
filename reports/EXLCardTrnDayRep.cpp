/*
 * Builds the daily card-transaction report in one of two modes chosen by SetResOnly. Prepare reads
 * one procedure into DS, one row per transaction, passing the period, the transaction number and
 * the flags as parameters. In the normal mode, the bands group the rows by join date, card and
 * point of sale. In the totals-only mode, the report reads DS_2 instead: Prepare sums DS by card
 * into DS_2, and the before-build handler rewrites the template into one line per card. SetResOnly
 * must be called before the build, since it replaces the bands' ranges with those of the rebuilt
 * template.
 */
#include "reports/EXLCardTrnDayRep.h"

#include <cmath>
#include <cstdint>

namespace hub {

namespace {
// Template row of the transaction line; the format handler acts on this row only.
constexpr int kDataRow = 15;
} // namespace

TEXLCardTrnDay::TEXLCardTrnDay(const std::string& schema, db::TOraSession* session, db::TDataSet* listDataSet)
    : TEXLBaseRedoRadeReportDM("EXLCardTrnDay", schema, session, listDataSet) {
    ospGetCardTrnDay.SetStoredProcName("xxxx.STAT_PACK.GET_CARD_TRN_DAY");

    auto& f = DS.FieldDefs();
    f.Add("GRAFNUM", db::TFieldType::ftFloat);
    f.Add("OWNER", db::TFieldType::ftString, 100);
    f.Add("DATEOF", db::TFieldType::ftDateTime);
    f.Add("POS_FULL_NAME", db::TFieldType::ftString, 130);
    f.Add("SERVICE_NAME", db::TFieldType::ftString, 40, true);
    f.Add("OPERATION", db::TFieldType::ftString, 40);
    for (const char* name : {"AMOUNT", "BEFORE_PRICE", "BEFORE_SUMPRICE", "AFTER_PRICE", "AFTER_DISCOUNT", "AFTER_SUMPRICE"})
        f.Add(name, db::TFieldType::ftFloat);
    f.Add("DATE_JOIN", db::TFieldType::ftDateTime);
    f.Add("NAME_CLIENT", db::TFieldType::ftString, 100);

    // DS_2 holds one line per card: the sums of money, the card's row count and the names, with no
    // columns for single transactions.
    auto& f2 = DS_2.FieldDefs();
    f2.Add("GRAFNUM", db::TFieldType::ftFloat);
    f2.Add("OWNER", db::TFieldType::ftString, 100);
    for (const char* name : {"AMOUNT", "BEFORE_SUMPRICE", "AFTER_DISCOUNT", "AFTER_SUMPRICE"})
        f2.Add(name, db::TFieldType::ftFloat);
    f2.Add("SERVICE_COUNT", db::TFieldType::ftInteger);
    f2.Add("NAME_CLIENT", db::TFieldType::ftString, 100);

    EXLRptMain.Name = "EXLRptMain";
    EXLRptMain.SetTemplate(kRedoRadeTemplate);
    auto& b = EXLRptMain.Bands();
    b.Add("Title", "A1:N7", xlsx::xlrbtTitle);
    // The footers for groups 3, 2 and 1 stand at rows 17, 19 and 21 below the data line at row 15,
    // so the innermost group closes first.
    b.Add("GroupHeader1", "A9:N9", xlsx::xlrbtGroupHeader, 1, "DATE_JOIN", "GroupFooter1");
    b.Add("GroupHeader2", "A11:N11", xlsx::xlrbtGroupHeader, 2, "GRAFNUM", "GroupFooter2");
    b.Add("GroupHeader3", "A13:N13", xlsx::xlrbtGroupHeader, 3, "POS_FULL_NAME", "GroupFooter3");
    b.Add("MasterData", "A15:N15", xlsx::xlrbtMasterData);
    b.Add("GroupFooter3", "A17:N17", xlsx::xlrbtGroupFooter, 3);
    b.Add("GroupFooter2", "A19:N19", xlsx::xlrbtGroupFooter, 2);
    b.Add("GroupFooter1", "A21:N21", xlsx::xlrbtGroupFooter, 1);
    b.Add("Summary", "A22:N35", xlsx::xlrbtSummary);
    EXLRptMain.OnBeforeBuild = [this](xlsx::TEXLReport& sender) { EXLRptMainBeforeBuild(sender); };
    EXLRptMain.OnFormatCell = [this](xlsx::TEXLReport&, Variant& value, xlsx::TWorksheet&, xlsx::TEXLReportBand&,
                                     int col, int row, int templRow) { EXLRptMainFormatCell(value, col, row, templRow); };
}

void TEXLCardTrnDay::InitModule() {
    EXLReport = &EXLRptMain;
    TEXLBaseRedoRadeReportDM::InitModule();
    EXLRptMain.SetTemplSheet("CardTrnDay");
    // DS_2 is created here when it does not exist yet, so it is there before the first Prepare or
    // build.
    if (!DS_2.Active()) DS_2.CreateDataSet();
}

void TEXLCardTrnDay::RegisterDictionary() {
    TEXLBaseRedoRadeReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroups | 0xE0A);
}

void TEXLCardTrnDay::SetResOnly(bool value) {
    if (value) {
        EXLRptMain.SetDataSet(&DS_2);
        // These six deletions leave three of the nine bands: Title, MasterData and Summary.
        for (const char* band :
             {"GroupHeader1", "GroupHeader2", "GroupHeader3", "GroupFooter3", "GroupFooter2", "GroupFooter1"})
            DeleteBand(band);
        // The ranges are those of the rebuilt template: the row deletions before the build bring
        // the card line to row 9 and the summary's total to row 10.
        FindBand("Title")->SetRange("A1:N7");
        // Row 9 is the former data line at row 15, after the six group rows 9 to 14 are deleted.
        FindBand("MasterData")->SetRange("A9:N9");
        FindBand("Summary")->SetRange("A10:N20");
    }
    // A false value changes only the flag; the dataset and bands set by an earlier true stay as
    // they are.
    ResOnly = value;
}

void TEXLCardTrnDay::Prepare() {
    // The legend of the emitent number ("[0000]" in the header and the point names); the sheet
    // shows no balances, whose signs the note on values explains, and no filial numbers in braces.
    // The flags go first: the inherited step writes the lines they choose.
    SetFlags({3});
    TEXLBaseRedoRadeReportDM::Prepare();
    BeforeFillHeader();
    ResetDS();
    // DS_2 is emptied, or created the first time, so totals from an earlier run are not carried
    // over.
    if (DS_2.Active())
        DS_2.EmptyDataSet();
    else
        DS_2.CreateDataSet();
    // The index is cleared so the rows are appended in the procedure's order; AggregateByCard
    // sorts them by card later.
    DS.SetIndexFieldNames("");
    db::TOraStoredProc* proc = GetspProc();
    proc->Close();
    proc->ParamByName("PDATEOFSTART").SetAsDateTime(DT1);
    proc->ParamByName("PDATEOFEND").SetAsDateTime(DT2);
    proc->ParamByName("PNUM_TRN").SetAsInteger(NumTrn);
    // The boolean inputs reach the procedure as 1 or 0.
    proc->ParamByName("PRETURN").SetAsInteger(Return ? 1 : 0);
    proc->ParamByName("P_ALLTRN").SetAsInteger(AllTrn ? 1 : 0);
    proc->ParamByName("P_CLIENT_FILTER").SetAsInteger(ClientFilter ? 1 : 0);
    proc->Open();
    // An empty result returns before the aggregation, so DS_2 stays empty and DS keeps no index.
    if (proc->IsEmpty()) return;
    // Each field is looked up once before the loop and then read through the same reference for
    // every row.
    db::TField& grafNum = proc->FieldByName("GRAF_NUM");
    db::TField& owner = proc->FieldByName("OWNER");
    db::TField& dateOf = proc->FieldByName("DATEOF");
    db::TField& posName = proc->FieldByName("POS_FULL_NAME");
    db::TField& serviceName = proc->FieldByName("SERVICE_NAME");
    db::TField& operation = proc->FieldByName("OPERATION");
    db::TField& amount = proc->FieldByName("AMOUNT");
    db::TField& beforePrice = proc->FieldByName("BEFORE_PRICE");
    db::TField& beforeSum = proc->FieldByName("BEFORE_SUMPRICE");
    db::TField& afterPrice = proc->FieldByName("AFTER_PRICE");
    db::TField& afterDiscount = proc->FieldByName("AFTER_DISCOUNT");
    db::TField& afterSum = proc->FieldByName("AFTER_SUMPRICE");
    db::TField& dateJoin = proc->FieldByName("DATE_JOIN");
    db::TField& nameClient = proc->FieldByName("NAME_CLIENT");
    db::TField& serviceId = proc->FieldByName("ID_SERVICE");
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string service = serviceName.AsString();
        // NAME_CLIENT is filled only when Client is set; otherwise every row carries an empty
        // name. That empty name also leaves the client column of the totals empty.
        DS.AppendRecord({Variant(grafNum.AsFloat()), Variant(owner.AsString()), Variant::Date(dateOf.AsDateTime()),
                         Variant(posName.AsString()), Variant(service), Variant(operation.AsString()),
                         Variant(amount.AsFloat()), Variant(beforePrice.AsFloat()), Variant(beforeSum.AsFloat()),
                         Variant(afterPrice.AsFloat()), Variant(afterDiscount.AsFloat()), Variant(afterSum.AsFloat()),
                         Variant::Date(dateJoin.AsDateTime()),
                         Variant(Client ? nameClient.AsString() : std::string())});
        // Every row's service is passed on here; the format handler later compares cell text with
        // Service1Name.
        NoteService1(serviceId.AsFloat(), service);
    }
    // Per-card totals are built only in the totals-only mode, once all rows are in DS.
    if (ResOnly) AggregateByCard();
    DS.First();
}

void TEXLCardTrnDay::AggregateByCard() {
    if (DS_2.Active())
        DS_2.EmptyDataSet();
    else
        DS_2.CreateDataSet();
    // Sorting by GRAFNUM brings each card's rows together, so one pass can sum them. A row whose
    // card equals the previous row's card adds to the last DS_2 line; any other row starts a new
    // line.
    DS.SetIndexFieldNames("GRAFNUM");
    DS.First();
    db::TField& grafNum = DS.FieldByName("GRAFNUM");
    db::TField& service = DS.FieldByName("SERVICE_NAME");
    db::TField& owner = DS.FieldByName("OWNER");
    db::TField& nameClient = DS.FieldByName("NAME_CLIENT");
    db::TField& amountField = DS.FieldByName("AMOUNT");
    db::TField& beforeSumField = DS.FieldByName("BEFORE_SUMPRICE");
    db::TField& discountField = DS.FieldByName("AFTER_DISCOUNT");
    db::TField& afterSumField = DS.FieldByName("AFTER_SUMPRICE");
    db::TField& sumAmount = DS_2.FieldByName("AMOUNT");
    db::TField& sumBefore = DS_2.FieldByName("BEFORE_SUMPRICE");
    db::TField& sumDiscount = DS_2.FieldByName("AFTER_DISCOUNT");
    db::TField& sumAfter = DS_2.FieldByName("AFTER_SUMPRICE");
    db::TField& serviceCount = DS_2.FieldByName("SERVICE_COUNT");
    bool first = true;
    int64_t previous = 0;
    std::string previousService;
    // Quantities of different services are not added: a card served with more than one service
    // gets no quantity on its line.
    bool oneService = true;
    for (; !DS.Eof(); DS.Next()) {
        // Card numbers are compared after rounding, so 1234.0 and 1233.9999999 count as the same
        // card.
        int64_t card = std::llround(grafNum.AsFloat());
        double amount = amountField.AsFloat();
        double beforeSum = beforeSumField.AsFloat();
        double discount = discountField.AsFloat();
        double afterSum = afterSumField.AsFloat();
        if (!first && card == previous) {
            // The check looks only at the previous row, and once false it stays false for the
            // card. For example, rows of card 5 with services A, A, B sum A's two quantities, then
            // clear the amount at B, and it stays cleared.
            oneService = oneService && service.AsString() == previousService;
            DS_2.Last();
            DS_2.Edit();
            if (oneService)
                sumAmount.SetAsFloat(sumAmount.AsFloat() + amount);
            else
                sumAmount.Clear();
            sumBefore.SetAsFloat(sumBefore.AsFloat() + beforeSum);
            sumDiscount.SetAsFloat(sumDiscount.AsFloat() + discount);
            sumAfter.SetAsFloat(sumAfter.AsFloat() + afterSum);
            // SERVICE_COUNT counts the card's rows, not distinct services, so three rows of one
            // service give 3.
            serviceCount.SetAsInteger(serviceCount.AsInteger() + 1);
            DS_2.Post();
        } else {
            oneService = true;
            // A new card starts with the row's own values and a count of 1. The values follow the
            // order of DS_2's field definitions.
            DS_2.AppendRecord({Variant(grafNum.AsFloat()), Variant(owner.AsString()), Variant(amount), Variant(beforeSum),
                               Variant(discount), Variant(afterSum), Variant(1), Variant(nameClient.AsString())});
        }
        first = false;
        previous = card;
        previousService = service.AsString();
    }
    DS_2.First();
}

void TEXLCardTrnDay::EXLRptMainBeforeBuild(xlsx::TEXLReport& sender) {
    if (!ResOnly) {
        // The number of services belongs to the totals-only mode.
        DeleteColumn("N");
        // The normal mode formats the transaction line at row 15. When Client is off, the card
        // header in B11 is rewritten to show only the card and its holder.
        SetRangeNumberFormat("H15", nfkAmount);
        SetRangeNumberFormat("J15:J23;L15:M23", nfkCost);
        SetRangeNumberFormat("I15;K15", nfkCurrency);
        if (!Client) sender.TemplateSheet().Range("B11").SetValue(Variant("#resCard #DS.GRAFNUM; #resHolder: #DS.OWNER"));
        return;
    }
    RebuildForTotals(sender);
}

void TEXLCardTrnDay::RebuildForTotals(xlsx::TEXLReport& sender) {
    xlsx::TWorksheet& templ = sender.TemplateSheet();
    // The normal layout's cells of the data line that the card line does not use would stay as
    // references to the transactions; they are emptied, and the merged cells of the captions and
    // the data line are split so that card, client and holder get a column each.
    templ.Range("C7:G7").UnMerge();
    templ.Range("C15:G15").UnMerge();
    for (const char* cell : {"B15", "C15", "D15", "I15", "K15", "B7", "C7", "D7"}) templ.Range(cell).ClearContents();
    const std::pair<const char*, const char*> dataCells[] = {
        {"E15", "#DS_2.GRAFNUM"},         {"F15", "#DS_2.NAME_CLIENT"},     {"G15", "#DS_2.OWNER"},
        {"H15", "#DS_2.AMOUNT"},          {"J15", "#DS_2.BEFORE_SUMPRICE"}, {"L15", "#DS_2.AFTER_DISCOUNT"},
        {"M15", "#DS_2.AFTER_SUMPRICE"}, {"N15", "#DS_2.SERVICE_COUNT"}};
    // Every data cell now refers to a DS_2 field. E15 gets the format 0, so the card number shows
    // as an integer.
    for (const auto& [cell, text] : dataCells) templ.Range(cell).SetValue(Variant(text));
    templ.Range("N15").SetNumberFormat("");
    templ.Range("E15").SetNumberFormat("0");

    // The group headers and footers go: the card line becomes row 9, the summary starts at row 10.
    templ.Range("A9:A14").EntireRow().Delete();
    templ.Range("A10:A16").EntireRow().Delete();

    // Money totals over the cards; the quantities of different services are not added up.
    const std::pair<const char*, const char*> totalCells[] = {{"J10", "#SUM(DS_2.BEFORE_SUMPRICE)"},
                                                              {"L10", "#SUM(DS_2.AFTER_DISCOUNT)"},
                                                              {"M10", "#SUM(DS_2.AFTER_SUMPRICE)"},
                                                              {"N10", "#SUM(DS_2.SERVICE_COUNT)"}};
    // Row 10 is the summary's total row after the deletions; these cells sum DS_2's columns.
    for (const auto& [cell, text] : totalCells) templ.Range(cell).SetValue(Variant(text));
    templ.Range("N10").SetNumberFormat("");

    // Column widths are set on the result sheet only when one exists; otherwise they are skipped.
    if (xlsx::TWorksheet* out = sender.ResultSheet()) {
        out->Range("I1").SetColumnWidth(0);
        out->Range("K1").SetColumnWidth(0);
    }
    templ.Range("E7").SetValue(Variant("#resCard"));
    templ.Range("F7").SetValue(Variant("#resClient"));
    templ.Range("G7").SetValue(Variant("#resHolder"));
    // The title rows span the count column too.
    for (const char* range : {"B1:N1", "B2:N2", "B3:N3", "B4:N4", "B5:N5"}) templ.Range(range).Merge();
    // The number formats address the rebuilt rows: the card line at 9 and the totals at 10.
    SetRangeNumberFormat("N:N", nfkGeneral);
    SetRangeNumberFormat("H9", nfkAmount);
    SetRangeNumberFormat("J9:J10;L9:M10", nfkCost);
    if (xlsx::TWorksheet* out = sender.ResultSheet()) {
        // Column B (the time of a transaction) stays as a narrow margin of the card lines.
        out->Range("B1").SetColumnWidth(3);
        out->Range("C1").SetColumnWidth(0);
        out->Range("D1").SetColumnWidth(0);
        // Without Client, the client column F is hidden too, since every name in it is empty.
        if (!Client) out->Range("F1").SetColumnWidth(0);
    }
}

void TEXLCardTrnDay::EXLRptMainFormatCell(Variant& value, int col, int row, int templRow) {
    // The quantity of the money service is money.
    if (ResOnly || col != 5 || templRow != kDataRow || Service1Name.empty() || !value.IsString() ||
        value.AsString() != Service1Name)
        return;
    SetBuiltRangeNumberFormat("H" + std::to_string(row), "", nfkCost);
}

} // namespace hub
