// The cell expression parser: compiled work texts, values for the current record, the writes into
// a range and the block fill from a dataset.
#include <gtest/gtest.h>

#include "ComUnits/uEXLMyCellsParser.h"
#include "outside/db/MemDataSet.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Workbook.h"

namespace hub {
namespace {

using hub::db::TFieldType;

// An in-memory set named DS, owned by a component named Module, through which the parser resolves
// "#DS" references. The second record has a null date, and the cursor starts on the first record.
class TParserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ds_.FieldDefs().Add("A", TFieldType::ftString, 20);
        ds_.FieldDefs().Add("B", TFieldType::ftString, 20);
        ds_.FieldDefs().Add("F", TFieldType::ftFloat);
        ds_.FieldDefs().Add("D", TFieldType::ftDateTime);
        ds_.CreateDataSet();
        ds_.AppendRecord({"x", "y", 2.5, Variant::Date(EncodeDate(2024, 5, 1))});
        ds_.AppendRecord({"x2", "y2", 4.0, Variant::Null()});
        ds_.First();
    }
    hub::db::TComponent module_{nullptr, "Module"};
    hub::db::TMemDataSet ds_{&module_, "DS"};
};

struct TParseCase {
    const char *Text;
    const char *WorkText;
    std::vector<int> Positions;
    int Leading;
    const char *Value; // "" = nothing written; "n:" number, "d:" date, "s:" text
};

// Each reference becomes "~" in WorkText, and Positions holds the 1-based index of each "~" ("~/~"
// gives 1 and 3). Leading spaces are stripped and counted but put back in the value; trailing
// spaces stay in WorkText.
TEST_F(TParserFixture, CompilesAndEvaluatesCells) {
    const TParseCase cases[] = {
        {"plain text", "", {}, 0, ""},
        {"#DS.F", "~", {1}, 0, "n:2.5"},
        {"#DS.D", "~", {1}, 0, "d:2024-05-01 00:00:00"},
        {"#DS.A#DS.B", "~~", {1, 2}, 0, "s:xy"},
        {"#DS.A/#DS.B", "~/~", {1, 3}, 0, "s:x/y"},
        {"  a #DS.A", "a ~", {3}, 2, "s:  a x"},
        {"  #DS.A", "~", {1}, 2, "s:  x"},
        {"#DS.A", "~", {1}, 0, "s:x"},
        {"#DS.F-1", "~-1", {1}, 0, "s:2.5-1"},
        {"n=#DS.F kg", "n=~ kg", {3}, 0, "s:n=2.5 kg"},
        {"#DS.A  ", "~  ", {1}, 0, "s:x  "},
    };
    // A cell that is only one reference keeps the field's type. Any surrounding text makes the
    // value a string, with no arithmetic: "#DS.F-1" gives "2.5-1". Plain text compiles to an empty
    // WorkText and yields nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        TMyCellsParser parser;
        TMyCellsParserItem &item = parser.Add(&module_, c.Text);
        EXPECT_EQ(item.WorkText, c.WorkText);
        EXPECT_EQ(item.Positions, c.Positions);
        EXPECT_EQ(item.LeadingSpaces, c.Leading);
        EXPECT_EQ(item.TrailingSpaces, 0);
        EXPECT_EQ(item.SourceText, c.Text);
        Variant v = item.GetValue();
        std::string got = v.IsEmpty()     ? ""
                          : v.IsDate()    ? "d:" + DateTimeToIso(v.AsDateTime())
                          : v.IsNumeric() ? "n:" + FloatToStrSep(v.AsFloat(), '.')
                                          : "s:" + v.AsString();
        EXPECT_EQ(got, c.Value);
    }
}

// An unknown component, an unknown field and a null owner each raise EAssertionFailed already at
// Add.
TEST_F(TParserFixture, MissingNamesAreAssertions) {
    const std::pair<const char *, const char *> cases[] = {
        {"#XX.A", "TMyCellsParserItem.PrepareWorkText: \"Module.XX\" component is not found"},
        {"a #DS.ZZ b", "DS.\"ZZ\" field is not found"},
    };
    for (const auto &[text, message] : cases) {
        TMyCellsParser parser;
        try {
            parser.Add(&module_, text);
            ADD_FAILURE() << text;
        } catch (const EAssertionFailed &e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    TMyCellsParser parser;
    try {
        parser.Add(nullptr, "#DS.A");
        ADD_FAILURE();
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), "TMyCellsParserItem.PrepareWorkText: DS.Owner = nil");
    }
}

// Fill compiles each cell of A1:C1 and records its source column and row. SetCellsOfParser writes
// the current record (x, 2.5) into every row of A3:C4. An item with no reference, like "const",
// leaves its target cell untouched, and the optional last sheet gets the same values at the same
// addresses.
TEST_F(TParserFixture, SetCellsOfParserWritesEveryRowAndChecksTheWidth) {
    xlsx::TWorkbook book;
    xlsx::TWorksheet &s = book.AddSheet("S");
    xlsx::TWorksheet &t = book.AddSheet("T");
    s.SetString(1, 1, "#DS.A");
    s.SetString(1, 2, "const");
    s.SetString(1, 3, "#DS.F");
    TMyCellsParser parser;
    parser.Fill(s.Range("A1:C1"), &module_);
    ASSERT_EQ(parser.ColumnsCount(), 3);
    EXPECT_EQ(parser.Items(2).Column, 3);
    EXPECT_EQ(parser.Items(2).Row, 1);
    s.SetString(3, 2, "keep");
    SetCellsOfParser(s, "A3:C4", parser, &t);
    EXPECT_EQ(s.Text(3, 1), "x");
    EXPECT_EQ(s.Text(3, 2), "keep"); // a constant cell is not written
    EXPECT_EQ(s.Text(4, 3), "2.5");
    EXPECT_EQ(t.Text(4, 1), "x");
    try {
        // A range whose width differs from the parser's column count fails with both counts in the
        // message.
        SetCellsOfParser(s, "A3:B3", parser);
        ADD_FAILURE();
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), "TEXLBaseReportDM.SetCellsOfParser: CellsCount in ARange and ItemCount in "
                               "ACellsParser is not equally\r\n"
                               "ARange = A3:B3 Columns.Count = 2\r\nACellsParser.ColumnsCount = 3");
    }
}

// Two records fill rows 5-6, and one row is inserted, so "below" moves from 6 to 7 and the formula
// from B7 to B8 with its text unchanged. The new row takes template row 5's number format and
// height; the returned range reads A5:B7.
TEST_F(TParserFixture, BlockFillWritesOneRowPerRecordAndMakesRoom) {
    xlsx::TWorkbook book;
    xlsx::TWorksheet &s = book.AddSheet("S");
    s.SetString(5, 1, "#DS.A");
    s.SetString(5, 2, "#DS.F");
    s.Range("B5").SetNumberFormat("0.00");
    s.SetRowHeight(5, 22);
    s.SetString(6, 1, "below");
    s.SetFormula(7, 2, "SUM(B5:B5)");
    std::string range = FillBlockFromDataSet(s, "A5:B5", ds_, &module_);
    EXPECT_EQ(range, "A5:B7");
    EXPECT_EQ(s.Text(5, 1), "x");
    EXPECT_EQ(s.Text(6, 1), "x2");
    EXPECT_EQ(s.Text(6, 2), "4");
    EXPECT_EQ(s.Range("B6").NumberFormat(), "0.00");
    EXPECT_DOUBLE_EQ(s.RowHeight(6), 22);
    EXPECT_EQ(s.Text(7, 1), "below");
    EXPECT_EQ(s.Formula(8, 2), "=SUM(B5:B5)");

    // With no records the template row stays: reference cells are cleared, constant text is kept
    // and the range comes back unchanged.
    ds_.EmptyDataSet();
    xlsx::TWorksheet &e = book.AddSheet("E");
    e.SetString(2, 1, "#DS.A");
    e.SetString(2, 2, "label");
    EXPECT_EQ(FillBlockFromDataSet(e, "A2:B2", ds_, &module_), "A2:B2");
    EXPECT_EQ(e.Text(2, 1), "");
    EXPECT_EQ(e.Text(2, 2), "label");
}

TEST_F(TParserFixture, BlockFillTakesTheFilteredRecordsOnly) {
    // The subtotal tables of a footer come from a filtered dataset: only its visible records are
    // written, in their order, and switching the filter gives another table for another range.
    ds_.AppendRecord({"x3", "y3", 6.0, Variant::Null()});
    xlsx::TWorkbook book;
    xlsx::TWorksheet &s = book.AddSheet("S");
    s.SetString(2, 1, "#DS.A");
    s.SetString(2, 2, "#DS.F");
    s.SetString(4, 1, "#DS.A");
    s.SetString(4, 2, "#DS.F");
    ds_.SetFilter("F > 3");
    ds_.SetFiltered(true);
    // F > 3 keeps x2 and x3, written at rows 4-5.
    EXPECT_EQ(FillBlockFromDataSet(s, "A4:B4", ds_, &module_), "A4:B6");
    ds_.SetFiltered(false);
    ds_.SetFilter("A = 'x'");
    ds_.SetFiltered(true);
    // A = 'x' keeps one record, written in row 2. Row 3 stays empty and the table at rows 4-5 does
    // not move, so a one-record fill inserts no rows.
    EXPECT_EQ(FillBlockFromDataSet(s, "A2:B2", ds_, &module_), "A2:B3");
    EXPECT_EQ(s.Text(2, 1), "x");
    EXPECT_EQ(s.Text(3, 1), "");
    EXPECT_EQ(s.Text(4, 1), "x2");
    EXPECT_EQ(s.Text(5, 1), "x3");
    EXPECT_EQ(s.Text(5, 2), "6");
}

} // namespace
} // namespace hub
