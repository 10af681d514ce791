// The worksheet model against a template written by another program, and the operations the report
// modules perform on sheets: columns, rows, copies, formats, positions; band ranges follow.
#include <gtest/gtest.h>

#include "outside/xlsx/EXLReport.h"
#include "outside/xlsx/Zip.h"
#include "tests/xlsx/VectorDataSet.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace hub::test {
namespace {

using namespace hub::xlsx;

// The directory macro is joined to the literal at compile time.
const std::string kStyled = HUB_XLSX_TEST_DIR "/fixtures/styled.xlsx";

TEST(TemplateReader, ReadsValuesStylesLayoutAndNames) {
    auto book = TWorkbook::Open(kStyled);
    ASSERT_EQ(book->SheetCount(), 2);
    // The sheet is looked up as "report", while the filled-report test names it "Report". The
    // dereference therefore depends on FindSheet finding it regardless of case.
    TWorksheet &s = *book->FindSheet("report");
    EXPECT_EQ(s.Text(1, 1), "#Title");
    EXPECT_EQ(s.Formula(3, 3), "=B3*2");
    TFontInfo f = s.Range("A1").Font();
    EXPECT_EQ(f.Name, "Arial");
    EXPECT_DOUBLE_EQ(f.Size, 14);
    EXPECT_TRUE(f.Bold);
    EXPECT_TRUE(f.Italic);
    EXPECT_TRUE(s.Range("A1").WrapText());
    EXPECT_EQ(s.Range("B3").NumberFormat(), "#,##0.00");
    EXPECT_DOUBLE_EQ(s.ColumnWidth(1), 30);
    EXPECT_DOUBLE_EQ(s.ColumnWidth(5), 0); // hidden
    EXPECT_DOUBLE_EQ(s.RowHeight(1), 28);
    EXPECT_TRUE(s.Range("A5").EntireRow().Hidden());
    EXPECT_EQ(s.Range("C1").MergeArea().Address(), "A1:D1");
    // The top of row 3 is the 28-point row 1 plus row 2 at the default 15 points.
    EXPECT_DOUBLE_EQ(s.Range("A3").Top(), 28 + 15);
    ASSERT_NE(s.Kept("pageSetup"), nullptr);
    EXPECT_EQ(s.Kept("pageSetup")->AttrOr("orientation", ""), "landscape");
    EXPECT_GE(s.DrawingIndex(), 0);
    bool titles = false;
    for (const auto &n : book->DefinedNames())
        titles |= n.Name == "_xlnm.Print_Titles" && n.LocalSheet == 0;
    EXPECT_TRUE(titles);
}

TEST(TemplateReader, FilledReportKeepsLayoutPrintSetupNamesAndChart) {
    TTempDir dir;
    TVectorDataSet ds("DS", {{"NAME", TFieldType::ftString}, {"SUM", TFieldType::ftFloat}});
    ds.Append({"one", 1234.5});
    ds.Append({"two", 10.0});
    TEXLReport rep;
    rep.SetTemplate(kStyled);
    rep.SetTemplSheet("Report");
    rep.SetDataSet(&ds);
    rep.Dictionary().Add("Title", "Styled");
    rep.Bands().Add("Title", "A1:D2", xlrbtTitle);
    rep.Bands().Add("MasterData", "A3:D3", xlrbtMasterData);
    rep.Bands().Add("Summary", "A4:D4", xlrbtSummary);
    std::string out = dir.File("out.xlsx");
    // Title rows 1–2 stay in place, the two data rows fill rows 3–4 and the summary moves down to
    // row 5. Its formula is widened to C3:C4, and B5 holds 1234.5 + 10 = 1244.5.
    rep.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    EXPECT_EQ(At(rb, "Report", "A1"), "s\tStyled");
    EXPECT_EQ(At(rb, "Report", "B4"), "n\t10");
    EXPECT_EQ(At(rb, "Report", "C5"), "f\tSUM(C3:C4)");
    EXPECT_EQ(At(rb, "Report", "B5"), "n\t1244.5");
    EXPECT_EQ(At(rb, "Report", "A6"), ""); // rows outside every band are not part of the report
    auto res = TWorkbook::Open(out);
    // Only the template sheet goes into the result; the fixture's second sheet is dropped.
    ASSERT_EQ(res->SheetCount(), 1);
    TWorksheet &s = res->Sheet(0);
    EXPECT_EQ(s.Range("B4").NumberFormat(), "#,##0.00");
    EXPECT_TRUE(s.Range("A1").Font().Bold);
    EXPECT_DOUBLE_EQ(s.ColumnWidth(1), 30);
    // Column E, which has zero width in the template, is still hidden after filling.
    EXPECT_TRUE(s.Range("E1").EntireColumn().Hidden());
    EXPECT_EQ(s.Kept("pageSetup")->AttrOr("orientation", ""), "landscape");
    EXPECT_NE(s.Kept("sheetViews")->Children.front().Child("pane"), nullptr);
    EXPECT_GE(s.DrawingIndex(), 0);
    EXPECT_EQ(res->Parts().count("xl/charts/chart1.xml"), 1u);
    int names = 0;
    for (const auto &n : res->DefinedNames())
        names += n.Name == "_xlnm.Print_Titles" || n.Name == "Totals";
    // Both defined names must survive: Print_Titles and Totals.
    EXPECT_EQ(names, 2);
}

// A sheet widened at run time prints over more pages across: the fit and the repeated columns join
// what the template's page setup and title rows already say, with or without them.
TEST(TemplateReader, WideSheetPrintsAcrossPagesRepeatingItsFirstColumns) {
    TTempDir dir;
    auto plain = MakeTemplateBook("S", {{"A1", "t"}, {"B2", "#DS.NAME"}}, {});
    SaveTemplate(*plain, dir.File("plain.xlsx"));
    struct TCase {
        std::string Template, Sheet, Titles;
        const char *Orientation;
    } cases[] = {{kStyled, "Report", "'Report'!$A:$B,'Report'!1:2", "landscape"},
                 {dir.File("plain.xlsx"), "S", "'S'!$A:$B", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sheet);
        TVectorDataSet ds("DS", {{"NAME", TFieldType::ftString}, {"SUM", TFieldType::ftFloat}});
        ds.Append({"one", 1.0});
        TEXLReport rep;
        rep.SetTemplate(c.Template);
        rep.SetTemplSheet(c.Sheet);
        rep.SetDataSet(&ds);
        rep.Dictionary().Add("Title", "Wide");
        rep.Bands().Add("Title", "A1:D1", xlrbtTitle);
        rep.Bands().Add("MasterData", "A2:D2", xlrbtMasterData);
        rep.OnBeforeBuild = [](TEXLReport &sender) {
            // Fit to three pages wide with fitToHeight 0, then repeat columns A and B, which
            // appear as $A:$B in the titles.
            sender.ResultSheet()->SetFitToPages(3, 0);
            sender.SetPrintTitleColumns(1, 2);
        };
        std::string out = dir.File(c.Sheet + ".xlsx");
        rep.Show(out);
        ExpectSameReadBack(out);
        auto res = TWorkbook::Open(out);
        const TWorksheet &s = res->Sheet(0);
        ASSERT_NE(s.Kept("pageSetup"), nullptr);
        EXPECT_EQ(s.Kept("pageSetup")->AttrOr("fitToWidth", ""), "3");
        EXPECT_EQ(s.Kept("pageSetup")->AttrOr("fitToHeight", ""), "0");
        EXPECT_EQ(s.Kept("pageSetup")->AttrOr("orientation", ""), c.Orientation);
        ASSERT_NE(s.Kept("sheetPr"), nullptr);
        ASSERT_NE(s.Kept("sheetPr")->Child("pageSetUpPr"), nullptr);
        // The fit settings require fitToPage="1" in sheetPr, and this flag is created even when
        // the template had no sheetPr.
        EXPECT_EQ(s.Kept("sheetPr")->Child("pageSetUpPr")->AttrOr("fitToPage", ""), "1");
        std::string titles;
        for (const auto &n : res->DefinedNames())
            if (n.Name == "_xlnm.Print_Titles" && n.LocalSheet == 0)
                titles = n.Text;
        EXPECT_EQ(titles, c.Titles);
    }
}

// Deleting and inserting whole columns keeps cells, merges, formulas and band ranges together.
TEST(SheetOperations, ColumnDeleteAndInsertKeepBandsAndReferencesConsistent) {
    TTempDir dir;
    auto book = MakeTemplateBook("S",
                                 {{"A1", "t"},
                                  {"B2", "#DS.A"},
                                  {"C2", "#DS.B"},
                                  {"D2", "#DS.C"},
                                  {"E2", "=D2*2"},
                                  {"E3", "=SUM(E2:E2)"}},
                                 {"C1:E1"});
    // Column D is given width 17. After C is deleted and two columns are inserted before B, it
    // becomes column E.
    book->Sheet(0).SetColumnWidth(4, 17);
    SaveTemplate(*book, dir.File("t.xlsx"));
    TVectorDataSet ds("DS",
                      {{"A", TFieldType::ftString}, {"B", TFieldType::ftString}, {"C", TFieldType::ftFloat}});
    ds.Append({"a", "b", 2.0});
    ds.Append({"a2", "b2", 3.0});
    TEXLReport rep;
    rep.SetTemplate(dir.File("t.xlsx"));
    rep.SetTemplSheet("S");
    rep.SetDataSet(&ds);
    rep.Bands().Add("Title", "A1:F1", xlrbtTitle);
    rep.Bands().Add("MasterData", "A2:F2", xlrbtMasterData);
    rep.Bands().Add("Summary", "A3:F3", xlrbtSummary);
    rep.OnBeforeBuild = [](TEXLReport &r) {
        // Both the template and the result sheet are changed the same way so their columns stay
        // aligned. Deleting C shrinks every band by one column, so A2:F2 becomes A2:E2.
        for (TWorksheet *s : {&r.TemplateSheet(), r.ResultSheet()})
            s->Range("C1").EntireColumn().Delete();
        EXPECT_EQ(r.Bands().Find("MasterData")->Range(), "A2:E2");
        // Two columns in front of B, as the turnover report widens its service block.
        for (TWorksheet *s : {&r.TemplateSheet(), r.ResultSheet()})
            s->Range("B:C").Insert(xlShiftToRight);
        EXPECT_EQ(r.Bands().Find("Summary")->Range(), "A3:G3");
        // Only the template gets this copy, so B2 and D2 both fill from field A.
        r.TemplateSheet().Range("D2:D2").Copy(r.TemplateSheet().Range("B2"));
    };
    std::string out = dir.File("out.xlsx");
    rep.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    EXPECT_EQ(At(rb, "S", "B2"), "s\ta"); // copied from D2 (the former B2) before the build
    EXPECT_EQ(At(rb, "S", "D3"), "s\ta2");
    EXPECT_EQ(At(rb, "S", "E2"), "n\t2");
    EXPECT_EQ(At(rb, "S", "F2"), "f\tE2*2");
    // The two data rows take rows 2–3, so the summary formula moves to F4 and its range widens to
    // F2:F3.
    EXPECT_EQ(At(rb, "S", "F4"), "f\tSUM(F2:F3)");
    // The merge C1:E1 becomes C1:D1 after the delete, then E1:F1 after the insert.
    EXPECT_EQ(rb.count("S\tmerge\tE1:F1"), 1u);
    auto res = TWorkbook::Open(out);
    EXPECT_DOUBLE_EQ(res->Sheet(0).ColumnWidth(5), 17); // old D moved to E
}

TEST(SheetOperations, ColumnInsertRefusesToPushValuesOffTheSheet) {
    // A report that widens its template column by column meets the sheet's last column: the insert
    // is refused with the cell it would lose, and the sheet is left as it was. An empty formatted
    // cell at the edge is no loss and does not stop it.
    TWorkbook book;
    TWorksheet &s = book.AddSheet("Wide");
    s.SetString(2, 3, "block");
    // "edge" sits two columns before the last, at XFB. Inserting four columns would push it two
    // past the end; inserting two lands it exactly on the last column.
    s.SetString(2, kMaxColumns - 2, "edge");
    // This cell has only a format and no value, so pushing it off the sheet is allowed.
    s.Range("XFD3").SetNumberFormat("0.00");
    try {
        s.InsertColumns(3, 4);
        ADD_FAILURE() << "the insert pushed a value off the sheet";
    } catch (const Exception &e) {
        // The message must name both the cell that would be lost and the sheet.
        EXPECT_NE(std::string(e.what()).find("XFB2"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\"Wide\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.Text(2, 3), "block");
    EXPECT_EQ(s.Text(2, kMaxColumns - 2), "edge");
    s.InsertColumns(3, 2);
    EXPECT_EQ(s.Text(2, 5), "block");
    EXPECT_EQ(s.Text(2, kMaxColumns), "edge");
}

// The totals-only layout of the card transactions report: bands set to their final rows first, then
// the group rows deleted from the template.
TEST(SheetOperations, RowDeletionsLeaveBandRangesToTheModule) {
    TTempDir dir;
    std::vector<TTemplateCell> cells = {{"A1", "title"}};
    for (int r = 2; r <= 9; ++r)
        cells.push_back({"A" + std::to_string(r), "group row " + std::to_string(r)});
    // Data row 10 and total row 11 move to rows 2 and 3 once rows 2:9 are deleted, which matches
    // the band ranges set above.
    cells.push_back({"A10", "#DS.A"});
    cells.push_back({"A11", "total"});
    SaveTemplate(*MakeTemplateBook("S", cells), dir.File("t.xlsx"));
    TVectorDataSet ds("DS", {{"A", TFieldType::ftString}});
    ds.Append({"a"});
    TEXLReport rep;
    rep.SetTemplate(dir.File("t.xlsx"));
    rep.SetTemplSheet("S");
    rep.SetDataSet(&ds);
    rep.Bands().Add("Title", "A1:B1", xlrbtTitle);
    rep.Bands().Add("MasterData", "A2:B2", xlrbtMasterData);
    rep.Bands().Add("Summary", "A3:B3", xlrbtSummary);
    rep.OnBeforeBuild = [](TEXLReport &r) { r.TemplateSheet().Range("2:9").Delete(); };
    std::string out = dir.File("out.xlsx");
    rep.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    EXPECT_EQ(At(rb, "S", "A2"), "s\ta");
    EXPECT_EQ(At(rb, "S", "A3"), "s\ttotal");
    // The row delete did not move the bands, so Summary keeps the range the test gave it.
    EXPECT_EQ(rep.Bands().Find("Summary")->Range(), "A3:B3");
}

TEST(SheetOperations, RowsFormatsWidthsAndPositions) {
    TWorkbook book;
    TWorksheet &s = book.AddSheet("S");
    for (int r = 1; r <= 6; ++r)
        s.SetNumber(r, 1, r);
    s.SetFormula(6, 2, "SUM(A1:A5)");
    // Rows 2–3 (values 2 and 3) are removed. Value 4 moves up to row 2, and the formula moves from
    // B6 to B4 with its range shrunk to A1:A3.
    s.Range("A2:A3").EntireRow().Delete();
    EXPECT_EQ(s.Text(2, 1), "4");
    EXPECT_EQ(s.Formula(4, 2), "=SUM(A1:A3)");
    // Inserting one row at 2 moves value 4 to row 3 and the formula to B5, now over A1:A4.
    s.Range("A2").EntireRow().Insert();
    EXPECT_EQ(s.Text(3, 1), "4");
    EXPECT_EQ(s.Formula(5, 2), "=SUM(A1:A4)");
    s.SetRowHeight(1, 30);
    s.SetRowHeight(2, 0); // hidden
    // Row 4 starts below 30 points for row 1, 0 for hidden row 2 and 15 for the default row 3.
    EXPECT_DOUBLE_EQ(s.Range("A4").Top(), 30 + 0 + 15);
    s.Range("A1:B2").SetNumberFormat("#,##0.00");
    EXPECT_EQ(s.Range("B2").NumberFormat(), "#,##0.00");
    s.Range("N:N").SetNumberFormat("");
    // An empty format string reads back as "General".
    EXPECT_EQ(s.Range("N7").NumberFormat(), "General");
    // From C1, R[1]C[-2] means one row down and two columns left, which is A2.
    s.Range("C1").SetFormulaR1C1("=R[1]C[-2]*2");
    EXPECT_EQ(s.Formula(1, 3), "=A2*2");
    // A formula set on a range is shifted for each cell, so D2 gets =A2+1.
    s.Range("D1:D2").SetFormula("=A1+1");
    EXPECT_EQ(s.Formula(2, 4), "=A2+1");
    s.Range("F7").SetValue(Variant("a long text of thirty characters"));
    s.Range("F7").EntireColumn().AutoFit();
    EXPECT_GT(s.ColumnWidth(6), 25);
    // A width of 0 hides the column.
    s.Range("G1").SetColumnWidth(0);
    EXPECT_TRUE(s.Range("G1").EntireColumn().Hidden());
    s.Range("A1:C1").SetBorderLineStyle(xlLineStyleNone);
    // Only xlLineStyleNone is accepted; line style 1 is refused with an Exception.
    EXPECT_THROW(s.Range("A1").SetBorderLineStyle(1), Exception);
    s.Range("B4:C4").Merge();
    EXPECT_TRUE(s.Range("C4").MergeCells());
    EXPECT_EQ(s.Range("C4").MergeArea().Address(), "B4:C4");
    s.Range("F8").Select();
    EXPECT_EQ(s.ActiveCell(), "F8");
    EXPECT_EQ(TXlsxApplication::International(3), ".");
    EXPECT_EQ(TXlsxApplication::International(4), ",");
    // An address with an empty end after the colon is rejected.
    EXPECT_THROW(s.Range("A1:"), Exception);
}

TEST(SheetOperations, BandsDeletedByIndexAndOrderedByFirstRow) {
    TEXLReport rep;
    rep.Bands().Add("Summary", "A10:C12", xlrbtSummary);
    // Bands are kept sorted by their first row, so Title (row 1), MasterData (row 5) and Summary
    // (row 10) take indexes 0, 1 and 2 whatever the insertion order.
    rep.Bands().Add("Title", "A1:C3", xlrbtTitle);
    rep.Bands().Add("MasterData", "A5:C5", xlrbtMasterData);
    EXPECT_EQ(rep.Bands().Items(0).Name(), "Title");
    // Band lookup by name ignores case.
    EXPECT_EQ(rep.Bands().Find("summary")->GetIndex(), 2);
    EXPECT_EQ(rep.Bands().Find("Summary")->GetRangeBottom(), 12);
    rep.Bands().Find("Summary")->SetRange("A4:C4");
    // Moving Summary to row 4 puts it before MasterData's row 5, so it re-sorts to index 1.
    EXPECT_EQ(rep.Bands().Find("Summary")->GetIndex(), 1);
    rep.Bands().Delete(1);
    EXPECT_EQ(rep.Bands().Count(), 2);
    EXPECT_EQ(rep.Bands().Find("Summary"), nullptr);
    EXPECT_THROW(rep.Bands().Find("MasterData")->SetRange("A5:"), Exception);
    rep.Dictionary().Add("Question_desc", "q");
    // Dictionary names are matched regardless of case; FindField returns null for an unknown name,
    // while FieldByName throws.
    EXPECT_EQ(rep.Dictionary().FieldByName("QUESTION_DESC").Value, "q");
    EXPECT_EQ(rep.Dictionary().FindField("nothing"), nullptr);
    EXPECT_THROW(rep.Dictionary().FieldByName("nothing"), Exception);
}

} // namespace
} // namespace hub::test

namespace hub::test {
namespace {

using namespace hub::xlsx;

// Texts that a spreadsheet cannot hold as they are still give a readable package.
TEST(Writer, ForeignBytesAndOverlongTextsStayReadable) {
    TTempDir dir;
    TWorkbook book;
    TWorksheet &s = book.AddSheet("S");
    // Three bytes that are not valid UTF-8 come back as three question marks, and the control byte
    // is dropped.
    s.SetString(1, 1, "\xCF\xF0\xE8 cp1251 \x01 text");
    // Text longer than a cell can hold is cut to 32767 characters; the read-back adds two more for
    // the "s" and tab prefix.
    s.SetString(2, 1, std::string(40000, 'x'));
    // Valid UTF-8, markup characters and quotes round-trip unchanged.
    s.SetString(3, 1, "\xD0\x9F\xD1\x80\xD0\xB8 <&> \"q\"");
    std::string out = dir.File("t.xlsx");
    book.SaveAs(out);
    TReadBack rb = ExpectSameReadBack(out);
    EXPECT_EQ(At(rb, "S", "A1"), "s\t??? cp1251  text");
    EXPECT_EQ(At(rb, "S", "A2").size(), 2u + 32767u);
    EXPECT_EQ(At(rb, "S", "A3"), "s\t\xD0\x9F\xD1\x80\xD0\xB8 <&> \"q\"");
}

} // namespace
} // namespace hub::test
