// Band engine: band kinds and nesting, aggregates, formulas, styles and merges of copies, events,
// the row limit continuation and repeatable output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "outside/xlsx/EXLReport.h"
#include "outside/xlsx/Zip.h"
#include "tests/xlsx/VectorDataSet.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace hub::test {
namespace {

using namespace hub::xlsx;

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Clients grouped by type and client, with amounts and dates.
class TGroupFixture : public ::testing::Test {
protected:
    // Builds a one-sheet template: title rows 1-2, type and client headers in rows 3-4, the data
    // row 5, the client and type footers in rows 6-7 and the summary in row 8. It saves the
    // template and loads four records in TYPE-then-CLIENT order, so each group's records follow
    // one another.
    void SetUp() override {
        // The last argument lists merged areas; A1:D1 is expected back as a single merge. "##" in
        // A8 is expected to print as one literal "#". Each of C6, C7 and C8 holds SUM(C5:C5),
        // which the build widens to the data rows of that band's group.
        auto book = MakeTemplateBook("Debtor",
                                     {{"A1", "#Title"},
                                      {"A2", "Client"},
                                      {"B2", "Amount"},
                                      {"A3", "Type: #DS.TYPE"},
                                      {"A4", "#DS.CLIENT"},
                                      {"A5", "#DS.NAME"},
                                      {"B5", "#DS.AMOUNT"},
                                      {"C5", "=B5*2"},
                                      {"D5", "#DS.DATE"},
                                      {"A6", "Total #DS.CLIENT"},
                                      {"B6", "#Sum(DS.AMOUNT)"},
                                      {"C6", "=SUM(C5:C5)"},
                                      {"D6", "#Count(DS.AMOUNT)"},
                                      {"A7", "Total type"},
                                      {"B7", "#Sum(DS.AMOUNT)"},
                                      {"C7", "=SUM(C5:C5)"},
                                      {"A8", "All ## #Title"},
                                      {"B8", "#Sum(DS.AMOUNT)"},
                                      {"C8", "=SUM(C5:C5)"},
                                      {"D8", "#Max(DS.DATE)"},
                                      {"E8", "#Avg(DS.AMOUNT)"}},
                                     {"A1:D1"});
        // Row 5 gets height 20 so the tests can see that each data copy keeps it while footer rows
        // stay at the default.
        book->Sheet(0).SetRowHeight(5, 20);
        // tmpl_ is assigned inside the argument, so it holds the path before Configure reads it.
        SaveTemplate(*book, tmpl_ = dir_.File("t.xlsx"));
        // Values follow ds_'s field order: TYPE, CLIENT, NAME, AMOUNT, DATE. b1 carries a time of
        // day so the read-back can show the time is kept.
        ds_.Append({1, "A", "a1", 10.0, Variant::Date(EncodeDate(2024, 1, 5))});
        ds_.Append({1, "A", "a2", 20.0, Variant::Date(EncodeDate(2024, 1, 6))});
        ds_.Append({1, "B", "b1", 5.0, Variant::Date(EncodeDateTime(2024, 2, 1, 10, 30, 0))});
        ds_.Append({2, "C", "c1", 7.0, Variant::Date(EncodeDate(2024, 3, 1))});
        // rep_ is configured once here; a test that needs a second, independent report calls
        // Configure on its own instance.
        Configure(rep_);
    }

    // Header bands name their level, the field that breaks the group and their footer band by
    // name; footers repeat only the level. The title takes A1:D2, so the column captions in row 2
    // print once with it. The summary reaches column E for the average.
    void Configure(TEXLReport &r) {
        r.SetTemplate(tmpl_);
        r.SetTemplSheet("Debtor");
        r.SetDataSet(&ds_);
        r.Dictionary().Add("Title", "Debtors");
        r.Bands().Add("Title", "A1:D2", xlrbtTitle);
        r.Bands().Add("GroupHeader1", "A3:D3", xlrbtGroupHeader, 1, "TYPE", "GroupFooter1");
        r.Bands().Add("GroupHeader2", "A4:D4", xlrbtGroupHeader, 2, "CLIENT", "GroupFooter2");
        r.Bands().Add("MasterData", "A5:D5", xlrbtMasterData);
        r.Bands().Add("GroupFooter2", "A6:D6", xlrbtGroupFooter, 2);
        r.Bands().Add("GroupFooter1", "A7:D7", xlrbtGroupFooter, 1);
        r.Bands().Add("Summary", "A8:E8", xlrbtSummary);
    }

    TTempDir dir_;
    std::string tmpl_;
    // The set is named "DS", the prefix every "#DS." reference in the template uses.
    TVectorDataSet ds_{"DS",
                       {{"TYPE", TFieldType::ftInteger},
                        {"CLIENT", TFieldType::ftString},
                        {"NAME", TFieldType::ftString},
                        {"AMOUNT", TFieldType::ftFloat},
                        {"DATE", TFieldType::ftDateTime}}};
    TEXLReport rep_;
};

// OnAfterBuild receives the last written row and the summary row; both are 17 here because the
// summary is the last band written.
TEST_F(TGroupFixture, NestedGroupsFootersAggregatesAndWidenedFormulas) {
    int lastRow = 0, summaryRow = 0;
    rep_.OnAfterBuild = [&](TEXLReport &, int a, int b) {
        lastRow = a;
        summaryRow = b;
    };
    std::string out = dir_.File("out.xlsx");
    rep_.Show(out);
    // Row trace: title 1-2, type 1 header 3, client A 4, a1 and a2 at 5-6, footer A 7, client B 8,
    // b1 9, footer B 10, type footer 11, type 2 header 12, client C 13, c1 14, footers 15-16,
    // summary 17.
    EXPECT_EQ(lastRow, 17);
    EXPECT_EQ(summaryRow, 17);
    TReadBack rb = ExpectSameReadBack(out);
    // The letter before the tab is the kind the read-back reports (text, number, formula without
    // "=", date). Count gives 2 for client A, Avg 42 / 4 = 10.5, and Max picks c1's date. The type
    // 1 total joins the separate blocks C5:C6 and C9:C9, skipping the header and footer rows
    // between them.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A1", "s\tDebtors"},
        {"A2", "s\tClient"},
        {"A3", "s\tType: 1"},
        {"A4", "s\tA"},
        {"A5", "s\ta1"},
        {"B5", "n\t10"},
        {"C5", "f\tB5*2"},
        {"D5", "d\t2024-01-05T00:00:00"},
        {"A6", "s\ta2"},
        {"C6", "f\tB6*2"},
        {"A7", "s\tTotal A"},
        {"B7", "n\t30"},
        {"C7", "f\tSUM(C5:C6)"},
        {"D7", "n\t2"},
        {"A8", "s\tB"},
        {"A9", "s\tb1"},
        {"D9", "d\t2024-02-01T10:30:00"},
        {"A10", "s\tTotal B"},
        {"B10", "n\t5"},
        {"C10", "f\tSUM(C9:C9)"},
        {"A11", "s\tTotal type"},
        {"B11", "n\t35"},
        {"C11", "f\tSUM(C5:C6,C9:C9)"},
        {"A12", "s\tType: 2"},
        {"A13", "s\tC"},
        {"A14", "s\tc1"},
        {"A15", "s\tTotal C"},
        {"B15", "n\t7"},
        {"C15", "f\tSUM(C14:C14)"},
        {"A16", "s\tTotal type"},
        {"B16", "n\t7"},
        {"C16", "f\tSUM(C14:C14)"},
        {"A17", "s\tAll # Debtors"},
        {"B17", "n\t42"},
        {"C17", "f\tSUM(C5:C6,C9:C9,C14:C14)"},
        {"D17", "d\t2024-03-01T00:00:00"},
        {"E17", "n\t10.5"},
    };
    for (const auto &[cell, value] : expected)
        EXPECT_EQ(At(rb, "Debtor", cell), value) << cell;
    // The title merge appears exactly once, so copying the title does not duplicate it.
    EXPECT_EQ(rb.count("Debtor\tmerge\tA1:D1"), 1u);
    // Nothing is written below the summary row.
    EXPECT_EQ(At(rb, "Debtor", "A18"), "");
    // Every data copy keeps the template row's height.
    auto book = TWorkbook::Open(out);
    for (int row : {5, 6, 9, 14})
        EXPECT_DOUBLE_EQ(book->Sheet(0).RowHeight(row), 20) << row;
    // Row 7 is a copy of template row 6, which has no height of its own.
    EXPECT_DOUBLE_EQ(book->Sheet(0).RowHeight(7), book->Sheet(0).DefaultRowHeight());
}

TEST_F(TGroupFixture, HeaderWithoutFooterAndDeletedDataBand) {
    // With no client footer and no data band, client headers follow each other directly. The type
    // total in B6 is still 35, so aggregates are taken over the records, not over printed rows.
    rep_.Bands().Find("GroupHeader2")->SetFooter(nullptr);
    // Delete takes a position, so the band is first found by name.
    rep_.Bands().Delete(rep_.Bands().Find("MasterData")->GetIndex());
    std::string out = dir_.File("out.xlsx");
    rep_.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    // Title 1-2, type 1 header 3, client A 4, client B 5, type footer 6 (its SUM covers no data rows),
    // type 2 header 7, client C 8, type footer 9, summary 10.
    EXPECT_EQ(At(rb, "Debtor", "A4"), "s\tA");
    EXPECT_EQ(At(rb, "Debtor", "A5"), "s\tB");
    EXPECT_EQ(At(rb, "Debtor", "A6"), "s\tTotal type");
    EXPECT_EQ(At(rb, "Debtor", "B6"), "n\t35");
    EXPECT_EQ(At(rb, "Debtor", "A8"), "s\tC");
    EXPECT_EQ(At(rb, "Debtor", "A10"), "s\tAll # Debtors");
    EXPECT_EQ(At(rb, "Debtor", "B10"), "n\t42");
}

TEST_F(TGroupFixture, EventsSeeTemplateColumnOutputRowTemplateRowAndBand) {
    std::vector<std::string> seen;
    rep_.OnSetCellValue = [&](TEXLReport &, Variant &v, TWorksheet &, TEXLReportBand &band, int col, int row,
                              int templRow) {
        // Only the a2 record's NAME cell (template row 5, column 1) is replaced, so the check on
        // row 6 shows the change reaches the right copy.
        if (templRow == 5 && col == 1 && v.AsString() == "a2")
            v = Variant("changed");
    };
    rep_.OnFormatCell = [&](TEXLReport &, Variant &v, TWorksheet &sheet, TEXLReportBand &band, int col,
                            int row, int templRow) {
        // Logs band name, output row, template row and value for column B. Header bands have
        // nothing in column B of their template rows, and none appear in the expected list.
        if (col == 2)
            seen.push_back(band.Name() + Format(":%d:%d:", row, templRow) + v.AsString());
        // Only a2's amount of 20 passes 15, so B6 gets "0.00" and B5 (10) keeps General. Footer
        // values such as 30 are excluded by the template-row check.
        if (templRow == 5 && col == 2 && v.AsFloat() > 15)
            sheet.Range(CellName(row, 2)).SetNumberFormat("0.00");
    };
    std::string out = dir_.File("out.xlsx");
    rep_.Show(out);
    // Footers report their own template rows 6 and 7 and the summary row 8, while every data copy
    // reports 5.
    std::vector<std::string> expected = {"Title:2:2:Amount",     "MasterData:5:5:10", "MasterData:6:5:20",
                                         "GroupFooter2:7:6:30",  "MasterData:9:5:5",  "GroupFooter2:10:6:5",
                                         "GroupFooter1:11:7:35", "MasterData:14:5:7", "GroupFooter2:15:6:7",
                                         "GroupFooter1:16:7:7",  "Summary:17:8:42"};
    EXPECT_EQ(seen, expected);
    auto book = TWorkbook::Open(out);
    EXPECT_EQ(book->Sheet(0).Text(6, 1), "changed");
    EXPECT_EQ(book->Sheet(0).Range("B6").NumberFormat(), "0.00");
    EXPECT_EQ(book->Sheet(0).Range("B5").NumberFormat(), "General");
}

TEST_F(TGroupFixture, RowLimitContinuesInFurtherSheetsWithTheTitle) {
    // With 8 rows per sheet, sheet 1 ends with client B's header in row 8.
    rep_.MaxRowsPerSheet = 8;
    std::string out = dir_.File("out.xlsx");
    rep_.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    // A band copy never splits: b1 does not fit below header B at row 8 and opens sheet 2.
    EXPECT_EQ(At(rb, "Debtor", "A8"), "s\tB");
    // A continuation sheet takes the template sheet's name plus " (n)" and repeats the title rows
    // 1-2, so its first band copy starts at row 3.
    EXPECT_EQ(At(rb, "Debtor (2)", "A1"), "s\tDebtors");
    EXPECT_EQ(At(rb, "Debtor (2)", "A3"), "s\tb1");
    // The copied formula is shifted to the row the copy lands on in its new sheet.
    EXPECT_EQ(At(rb, "Debtor (2)", "C3"), "f\tB3*2");
    // The type total sums its data rows on both sheets, the summary those of all three.
    EXPECT_EQ(At(rb, "Debtor (2)", "C5"), "f\tSUM('Debtor'!C5:C6,C3:C3)");
    // Sheet 2 holds b1 at 3, footer B at 4, the type footer at 5, type 2's header at 6, client C
    // at 7 and c1 at 8. Footer C no longer fits and opens sheet 3 at row 3, followed by the type
    // footer at 4 and the summary at 5.
    EXPECT_EQ(At(rb, "Debtor (3)", "A1"), "s\tDebtors");
    EXPECT_EQ(At(rb, "Debtor (3)", "B5"), "n\t42");
    // Ranges on other sheets are written sheet-qualified; ranges on the formula's own sheet are
    // not.
    EXPECT_EQ(At(rb, "Debtor (3)", "C5"), "f\tSUM('Debtor'!C5:C6,'Debtor (2)'!C3:C3,'Debtor (2)'!C8:C8)");
    // The title's merge is repeated on each continuation sheet.
    EXPECT_EQ(rb.count("Debtor (2)\tmerge\tA1:D1"), 1u);
}

// A second report, configured from scratch over the same template and data set, must write
// byte-identical output.
TEST_F(TGroupFixture, SameInputGivesSameBytes) {
    std::string a = dir_.File("a.xlsx"), b = dir_.File("b.xlsx");
    rep_.Show(a);
    TEXLReport again;
    Configure(again);
    again.Show(b);
    ExpectSameReadBack(a);
    std::string x = Slurp(a), y = Slurp(b);
    // Guards against passing only because both files are empty.
    EXPECT_FALSE(x.empty());
    EXPECT_TRUE(x == y);
}

// The ".xlsm" extension alone switches the package's main content type to the macro-enabled
// workbook, while the sheets read back unchanged.
TEST_F(TGroupFixture, MacroEnabledNameGivesMacroEnabledPackage) {
    std::string out = dir_.File("out.xlsm");
    rep_.Show(out);
    ExpectSameReadBack(out);
    auto zipText = Slurp(out);
    auto book = TWorkbook::Open(out);
    EXPECT_EQ(book->Sheet(0).Name(), "Debtor");
    // The content type lives in the first part, stored compressed; read it through the zip reader.
    TZipReader zip(zipText, "out");
    EXPECT_NE(zip.Read("[Content_Types].xml").find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
              std::string::npos);
}

// A data band of two rows with a merge, a style and conditional formatting.
TEST_F(TGroupFixture, ProgressIsToldEveryFewRowsAndAThrowingHandlerStopsTheBuild) {
    // With four records and a step of two, the handler hears 2 and 4; the 17 written rows are not
    // what it counts.
    rep_.ProgressRows = 2;
    std::vector<int> told;
    rep_.OnProgress = [&](TEXLReport &, int rows) { told.push_back(rows); };
    rep_.Show(dir_.File("out.xlsx"));
    EXPECT_EQ(told, (std::vector<int>{2, 4}));

    // The operator's cancel: the build stops where it is told and writes nothing.
    rep_.OnProgress = [](TEXLReport &, int) { throw hub::ETerminated(hub::kUserBreak); };
    std::string stopped = dir_.File("stopped.xlsx");
    // The handler's exception leaves Show with its own type.
    EXPECT_THROW(rep_.Show(stopped), hub::ETerminated);
    EXPECT_FALSE(std::filesystem::exists(stopped));
}

// The template band spans rows 2-3 per record. Row 3 is merged across A3:C3 and 30 high; B2
// carries a number format and a conditional rule.
TEST(FillerTest, MultiRowDataBandCopiesMergesStylesAndRules) {
    TTempDir dir;
    auto book = MakeTemplateBook(
        "List", {{"A1", "Head"}, {"A2", "#DS.N"}, {"B2", "#DS.V"}, {"A3", "note #DS.N"}, {"A4", "end"}},
        {"A3:C3"});
    TWorksheet &s = book->Sheet(0);
    s.Range("B2").SetNumberFormat("0.000");
    s.SetRowHeight(3, 30);
    TRangedRule rule;
    // TCellRect is {top row, left column, bottom row, right column}, so this range is just B2.
    rule.Ranges.push_back({2, 2, 2, 2});
    rule.Node = ParseXml("<conditionalFormatting><cfRule type=\"cellIs\" priority=\"1\" "
                         "operator=\"greaterThan\"><formula>5</formula></cfRule></conditionalFormatting>",
                         "t");
    s.ConditionalFormats().push_back(rule);
    std::string tmpl = dir.File("t.xlsx");
    SaveTemplate(*book, tmpl);

    TVectorDataSet ds("DS", {{"N", TFieldType::ftString}, {"V", TFieldType::ftFloat}});
    ds.Append({"x", 1.5});
    ds.Append({"y", 7.25});
    ds.Append({"z", Variant::Null()});
    TEXLReport rep;
    rep.SetTemplate(tmpl);
    // The lowercase "list" still finds the sheet "List", so the sheet name lookup ignores case.
    rep.SetTemplSheet("list");
    rep.SetDataSet(&ds);
    rep.Bands().Add("Title", "A1:C1", xlrbtTitle);
    // Two rows per record: x at 2-3, y at 4-5, z at 6-7, then the summary at 8.
    rep.Bands().Add("MasterData", "A2:C3", xlrbtMasterData);
    rep.Bands().Add("Summary", "A4:C4", xlrbtSummary);
    std::string out = dir.File("out.xlsx");
    rep.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    EXPECT_EQ(At(rb, "List", "A2"), "s\tx");
    EXPECT_EQ(At(rb, "List", "A3"), "s\tnote x");
    EXPECT_EQ(At(rb, "List", "B4"), "n\t7.25");
    EXPECT_EQ(At(rb, "List", "A7"), "s\tnote z");
    // z's null amount leaves B6 without a value.
    EXPECT_EQ(At(rb, "List", "B6"), "");
    EXPECT_EQ(At(rb, "List", "A8"), "s\tend");
    // The merge is repeated once per record at its row offset: rows 3, 5 and 7.
    for (const char *m : {"A3:C3", "A5:C5", "A7:C7"})
        EXPECT_EQ(rb.count(std::string("List\tmerge\t") + m), 1u) << m;
    auto res = TWorkbook::Open(out);
    TWorksheet &r = res->Sheet(0);
    EXPECT_EQ(r.Range("B4").NumberFormat(), "0.000");
    EXPECT_EQ(r.Range("B6").NumberFormat(), "0.000");
    // Template row 3's height reaches the second record's note row 5.
    EXPECT_DOUBLE_EQ(r.RowHeight(5), 30);
    // The conditional rule stays a single rule; its ranges grow to one per record: B2, B4, B6.
    ASSERT_EQ(r.ConditionalFormats().size(), 1u);
    ASSERT_EQ(r.ConditionalFormats()[0].Ranges.size(), 3u);
    EXPECT_EQ(r.ConditionalFormats()[0].Ranges[2], (TCellRect{6, 2, 6, 2}));
}

TEST(FillerTest, FormatsSetOnTheTemplateBeforeTheBuildKeepTheCellsStyle) {
    // A module formats template cells as the build starts; the copies must keep the rest of the
    // template cell's style (font, borders), not fall back to the workbook's default cell.
    TTempDir dir;
    auto book = MakeTemplateBook("S", {{"A1", "#DS.N"}, {"B1", "#DS.V"}});
    book->Sheet(0).Range("B1").SetFontBold(true);
    std::string tmpl = dir.File("t.xlsx");
    SaveTemplate(*book, tmpl);
    TVectorDataSet ds("DS", {{"N", TFieldType::ftString}, {"V", TFieldType::ftFloat}});
    ds.Append({"x", 1.5});
    ds.Append({"y", 2.25});
    TEXLReport rep;
    rep.SetTemplate(tmpl);
    rep.SetTemplSheet("S");
    rep.SetDataSet(&ds);
    rep.Bands().Add("MasterData", "A1:B1", xlrbtMasterData);
    // Both the template cell and the already created result cell get a new number format. Row 1 is
    // the first record's own copy, so both places must keep the bold font set on the template.
    rep.OnBeforeBuild = [](TEXLReport &r) {
        r.TemplateSheet().Range("B1").SetNumberFormat("#,##0.000");
        r.ResultSheet()->Range("B1").SetNumberFormat("#,##0.000");
    };
    // The second record lands on row 2; its per-cell override must also keep the bold font.
    rep.OnFormatCell = [](TEXLReport &r, Variant &, TWorksheet &sheet, TEXLReportBand &, int col, int row, int) {
        if (col == 2 && row == 2)
            sheet.Range("B2").SetNumberFormat("0.0");
    };
    std::string out = dir.File("out.xlsx");
    rep.Show(out);
    ExpectSameReadBack(out);
    auto res = TWorkbook::Open(out);
    TWorksheet &r = res->Sheet(0);
    EXPECT_EQ(r.Range("B1").NumberFormat(), "#,##0.000");
    EXPECT_TRUE(r.Range("B1").Font().Bold);
    EXPECT_EQ(r.Range("B2").NumberFormat(), "0.0");
    EXPECT_TRUE(r.Range("B2").Font().Bold);
}

TEST(FillerTest, DictionaryNamesIgnoreCaseThroughAddsRemovesAndDeletes) {
    // Cyrillic names too; a removed or deleted name is gone, and adding it again makes a new item.
    TEXLDictionary d;
    d.Add("SRV_NAME12", "Газ");
    d.Add("ресИтого", "Итого");
    // A name that differs only in case replaces the stored value instead of adding an item, so
    // Count stays 2.
    d.Add("srv_name12", "Газ метан");
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.FieldByName("Srv_Name12").Value, "Газ метан");
    ASSERT_NE(d.FindField("РЕСИТОГО"), nullptr);
    d.Remove("SRV_NAME12");
    EXPECT_EQ(d.FindField("srv_name12"), nullptr);
    // After the Remove only the Cyrillic name is left, at position 0.
    d.Delete(0);
    EXPECT_EQ(d.FindField("ресИтого"), nullptr);
    EXPECT_EQ(d.Count(), 0);
    d.Add("SRV_NAME12", "Кофе");
    EXPECT_EQ(d.FieldByName("srv_name12").Value, "Кофе");
    // FieldByName throws on an unknown name, while FindField returns nullptr.
    EXPECT_THROW(d.FieldByName("DT1"), Exception);
}

TEST(FillerTest, OtherDatasetReferencesStayForBlockFills) {
    TTempDir dir;
    auto book = MakeTemplateBook("S", {{"A1", "#DS.N"}, {"A2", "#DS_Total.SERVICE"}});
    std::string tmpl = dir.File("t.xlsx");
    SaveTemplate(*book, tmpl);
    TVectorDataSet ds("DS", {{"N", TFieldType::ftString}});
    ds.Append({"x"});
    TVectorDataSet total("DS_Total", {{"SERVICE", TFieldType::ftString}});
    // The owner is the component lookup the report goes through; names match regardless of case
    // via SameText.
    struct TOwner : TComponentOwner {
        TVectorDataSet *Total;
        std::string OwnerName() const override { return "Module"; }
        bool HasComponent(const std::string &n) const override { return SameText(n, "DS_Total"); }
        hub::db::TDataSet *FindDataSet(const std::string &n) override {
            return SameText(n, "DS_Total") ? Total : nullptr;
        }
    } owner;
    owner.Total = &total;
    TEXLReport rep;
    rep.SetTemplate(tmpl);
    rep.SetTemplSheet("S");
    rep.SetDataSet(&ds);
    rep.SetOwner(&owner);
    rep.Bands().Add("MasterData", "A1:A1", xlrbtMasterData);
    rep.Bands().Add("Summary", "A2:A2", xlrbtSummary);
    rep.Build();
    // Summary row 2 keeps the reference text as it was: only the report's own data set DS is
    // filled in, even though the owner can supply DS_Total.
    EXPECT_EQ(rep.ResultSheet()->Text(2, 1), "#DS_Total.SERVICE");
}

} // namespace
} // namespace hub::test

namespace hub::test {
namespace {

using namespace hub::xlsx;

// The questionnaire report's chart: the macro of the template workbook, run after the build with
// A1 or R1C1 references, adds a chart part anchored at the given top.
TEST(ChartMacro, AddsANativeChartAtTheGivenTop) {
    TTempDir dir;
    // Amount sits in column E and percent in F; the output has the title at 1, data at 2-3 and the
    // summary at 4.
    auto book = MakeTemplateBook("Form", {{"A1", "#question_desc"},
                                          {"A2", "#DS.answer"},
                                          {"E2", "#DS.amount"},
                                          {"F2", "#DS.percent"},
                                          {"A3", "Total"}});
    // The template's file name is the qualifier the macro name is looked up with in Run.
    SaveTemplate(*book, dir.File("RedoRadeHubRep.xlsx"));
    TVectorDataSet ds("DS", {{"answer", TFieldType::ftString},
                             {"percent", TFieldType::ftFloat},
                             {"amount", TFieldType::ftFloat}});
    ds.Append({"yes", 60.0, 6.0});
    ds.Append({"no", 40.0, 4.0});
    // Runs once with A1 references and once with R1C1, and both must produce the same chart line.
    for (bool r1c1 : {false, true}) {
        TEXLReport rep;
        rep.SetTemplate(dir.File("RedoRadeHubRep.xlsx"));
        rep.SetTemplSheet("Form");
        rep.SetDataSet(&ds);
        rep.Dictionary().Add("QUESTION_DESC", "Question?");
        rep.Bands().Add("Title", "A1:F1", xlrbtTitle);
        rep.Bands().Add("MasterData", "A2:F2", xlrbtMasterData);
        rep.Bands().Add("Summary", "A3:F3", xlrbtSummary);
        rep.OnAfterBuild = [&](TEXLReport &r, int lastRow, int) {
            TWorksheet &s = *r.ResultSheet();
            // A4 is the summary row here; the chart is anchored one unit below its top.
            int chartTop = static_cast<int>(s.Range("A4").Top()) + 1;
            // lastRow is the summary row 4, so last is "3", the final data row.
            std::string last = std::to_string(lastRow - 1);
            std::vector<Variant> args = {
                Variant("=Form!$F$2:$F$" + last),
                Variant(r1c1 ? "=Form!R2C6:R" + last + "C6" : "=Form!$F$2:$F$" + last),
                Variant(r1c1 ? "=Form!R2C5:R" + last + "C5" : "=Form!$E$2:$E$" + last), Variant(""),
                Variant(chartTop)};
            // The R1C1 run qualifies the macro with ".xls" while the template is ".xlsx"; both are
            // accepted.
            s.Workbook().Run(r1c1 ? "RedoRadeHubRep.xls!DiagrammFormQuestion"
                                  : "RedoRadeHubRep.xlsx!DiagrammFormQuestion",
                             args);
        };
        std::string out = dir.File(r1c1 ? "r1c1.xlsx" : "a1.xlsx");
        rep.Show(out);
        TReadBack rb = ExpectSameReadBack(out);
        // The read-back shows the series ranges converted to absolute A1 form with a quoted sheet
        // name.
        EXPECT_EQ(rb.count("chart\tForm\t3\t'Form'!$F$2:$F$3;'Form'!$E$2:$E$3"), 1u) << r1c1;
    }
    TWorkbook empty;
    empty.AddSheet("Form");
    // An unknown macro name throws, and so do references to a sheet the workbook lacks.
    EXPECT_THROW(empty.Run("RedoRadeHubRep.xlsx!Other", {}), Exception);
    EXPECT_THROW(empty.Run("RedoRadeHubRep.xlsx!DiagrammFormQuestion",
                           {Variant("=Nope!A1:A2"), Variant("=Nope!A1:A2"), Variant("=Nope!A1:A2"),
                            Variant(""), Variant(0)}),
                 Exception);
}

} // namespace
} // namespace hub::test
