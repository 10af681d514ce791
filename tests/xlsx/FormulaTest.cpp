// References inside formulas: copy shifts, insert/delete adjustment, R1C1 conversion, addresses.
#include <gtest/gtest.h>

#include "outside/xlsx/CellRef.h"
#include "outside/xlsx/Formula.h"

namespace hub::xlsx {
namespace {

// One copy-shift case: formula text without "=", row and column offsets, and the expected text.
struct TShiftCase {
    const char *Formula;
    int Rows, Cols;
    const char *Expected;
};

class FormulaShift : public ::testing::TestWithParam<TShiftCase> {};

TEST_P(FormulaShift, MovesRelativePartsOnly) {
    const auto &c = GetParam();
    EXPECT_EQ(ShiftFormula(c.Formula, c.Rows, c.Cols), c.Expected);
}

// Parts marked with "$" stay put. Quoted text and names that look like cells (LOG10, ATAN2) are
// left alone, while sheet-qualified references move. Whole columns and rows shift, moving A1 up
// one row gives #REF!, and 1.5E3 stays a number rather than cell E3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaShift,
    ::testing::Values(TShiftCase{"B5*2", 3, 0, "B8*2"}, TShiftCase{"$B$5+B$5+$B5", 2, 1, "$B$5+C$5+$B7"},
                      TShiftCase{"SUM(J14:J14)", 10, 0, "SUM(J24:J24)"},
                      TShiftCase{"\"A1 text\"&A1", 1, 0, "\"A1 text\"&A2"},
                      TShiftCase{"LOG10(A1)+ATAN2(B2,C3)", 1, 0, "LOG10(A2)+ATAN2(B3,C4)"},
                      TShiftCase{"Data!A1+'My sheet'!B2", 1, 0, "Data!A2+'My sheet'!B3"},
                      TShiftCase{"SUM(A:A)+SUM(3:4)", 2, 1, "SUM(B:B)+SUM(5:6)"},
                      TShiftCase{"A1", -1, 0, "#REF!"}, TShiftCase{"TRUE+PI()", 5, 5, "TRUE+PI()"},
                      TShiftCase{"1.5E3+A1", 1, 0, "1.5E3+A2"}));

// Rows false makes At and Count refer to columns; a negative Count deletes, a positive one inserts
// at At.
struct TAdjustCase {
    const char *Formula;
    bool Rows;
    int At, Count;
    const char *Expected;
};

class FormulaAdjust : public ::testing::TestWithParam<TAdjustCase> {};

TEST_P(FormulaAdjust, FollowsInsertedAndDeletedCells) {
    const auto &c = GetParam();
    EXPECT_EQ(AdjustFormula(c.Formula, c.Rows, c.At, c.Count), c.Expected);
}

// Deleting column C moves D1:F1 and G1 left by one. Deleting E shrinks the range to D1:E1 and
// turns E1 itself into #REF!. Inserting 4 at D moves even $E$1 to $I$1 and D1 to H1. Deleting rows
// 12-14 shrinks A10:A20 to A10:A17, and deleting rows 5-6 moves A9 to A7.
INSTANTIATE_TEST_SUITE_P(Cases, FormulaAdjust,
                         ::testing::Values(TAdjustCase{"SUM(D1:F1)+G1", false, 3, -1, "SUM(C1:E1)+F1"},
                                           TAdjustCase{"SUM(D1:F1)+G1", false, 5, -1, "SUM(D1:E1)+F1"},
                                           TAdjustCase{"E1*2", false, 5, -1, "#REF!*2"},
                                           TAdjustCase{"$E$1+D1", false, 4, 4, "$I$1+H1"},
                                           TAdjustCase{"SUM(A10:A20)", true, 12, -3, "SUM(A10:A17)"},
                                           TAdjustCase{"SUM(A10:A20)", true, 5, 2, "SUM(A12:A22)"},
                                           TAdjustCase{"A3+A9", true, 5, -2, "A3+A7"}));

// References are taken relative to row 5, column 2. R[-1]C gives row 4 column 2, B4; RC[2] gives
// D5. Absolute R1C1 parts become "$" references.
TEST(FormulaR1C1, ConvertsAbsoluteAndRelativeReferences) {
    const std::pair<const char *, const char *> cases[] = {
        {"Form!R9C6:R20C6", "Form!$F$9:$F$20"},
        {"R[-1]C+RC[2]", "B4+D5"},
        {"SUM(R1C1:R[1]C[1])", "SUM($A$1:C6)"},
        {"ROUND(R5C2,2)", "ROUND($B$5,2)"},
    };
    for (const auto &[r1c1, a1] : cases)
        EXPECT_EQ(R1C1ToA1(r1c1, 5, 2), a1) << r1c1;
}

// Render(n) moves relative references down n rows. With the widening callback, range tokens are
// replaced verbatim while single cells still shift, so B5 becomes B11 at offset 6.
TEST(FormulaTemplate, RendersCopiesAndLetsWideningReplaceReferences) {
    TFormulaTemplate t("SUM(C5:C5)+$A$1+B5");
    EXPECT_EQ(t.Render(0), "SUM(C5:C5)+$A$1+B5");
    EXPECT_EQ(t.Render(4), "SUM(C9:C9)+$A$1+B9");
    std::function<bool(TRefToken &)> widen = [](TRefToken &r) {
        if (!r.IsRange)
            return false;
        r.Replacement = "C5:C7,C9:C9";
        return true;
    };
    EXPECT_EQ(t.Render(6, &widen), "SUM(C5:C7,C9:C9)+$A$1+B11");
}

// Reversed corners such as "$B$3:a1" are normalised and lowercase is accepted. The limits are
// 1048576 rows and 16384 columns (XFD).
TEST(CellRef, ParsesAndPrintsAddresses) {
    struct {
        const char *Text;
        bool Ok;
        TCellRect Rect;
    } cases[] = {
        {"A1", true, {1, 1, 1, 1}},
        {"$B$3:a1", true, {1, 1, 3, 2}},
        {"A:C", true, {1, 1, kMaxRows, 3}},
        {"3:5", true, {3, 1, 5, kMaxColumns}},
        {"XFD1048576", true, {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}},
        {"XFE1", false, {}},
        {"A0", false, {}},
        {"A1048577", false, {}},
        {"A1:", false, {}},
        {"", false, {}},
        {"1A", false, {}},
    };
    for (const auto &c : cases) {
        TCellRect r;
        EXPECT_EQ(ParseRange(c.Text, r), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(r, c.Rect) << c.Text;
        }
    }
    EXPECT_EQ(ColumnLetters(1), "A");
    EXPECT_EQ(ColumnLetters(27), "AA");
    EXPECT_EQ(ColumnLetters(16384), "XFD");
    EXPECT_EQ(ColumnNumber("xfd"), 16384);
    // A column range covering every row prints as column letters only.
    EXPECT_EQ(RangeName({1, 1, kMaxRows, 2}), "A:B");
}

} // namespace
} // namespace hub::xlsx
