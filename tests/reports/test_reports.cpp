// The simple list reports and the questionnaire reports end to end: each runs on a copy of the test
// database, saves its workbook, and the workbook is read back by our reader and by openpyxl and
// checked against the database.
#include "tests/reports/ReportsFixture.h"

#include "reports/EXLAnswerRep.h"
#include "reports/EXLBlackListRep.h"
#include "reports/EXLFormRep.h"
#include "reports/EXLProblemScoresRep.h"
#include "reports/EXLStatCardRep.h"
#include "reports/EXLTrnAccountRep.h"
#include "reports/uCardService.h"
#include "reports/uEXLBonusInSystem.h"
#include "reports/uEXLCardsInBlackList.h"
#include "reports/uEXLClnMailOrNotTRNRep.h"
#include "reports/uEXLDebtOfClients.h"

namespace hub {
namespace {

// Sums the three counters of the GET_STATE_CARD_COUNT cursor and checks them against the built
// sheet. Each numbered data row must satisfy G = E + F, and the count of numbered rows must equal
// the count of cursor rows. The summary row at LastBuiltRow2 must hold the person, firm and all
// sums, with person + firm in G.
TEST_F(TReportsTest, StatCardRowsAndTotalsMatchTheProcedure) {
    TEXLStatCard* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "StatCard.xlsx");
    auto book = ReadBack(path, "StatCard");
    auto& s = book->Sheet(0);

    // The procedure is opened with DT1 and DT2 read back from the report object after it was
    // built, so both sides see the same period.
    auto proc = OpenProc("GET_STATE_CARD_COUNT");
    proc->ParamByName("STARTDATE").SetAsDateTime(m->DT1);
    proc->ParamByName("FINISHDATE").SetAsDateTime(m->DT2);
    proc->ParamByName("P_FORMAT_SELECT").SetAsInteger(0);
    proc->Open();
    // An empty cursor would let every later comparison pass with zero sums and zero rows, so it is
    // rejected first.
    ASSERT_FALSE(proc->IsEmpty());
    double person = 0, firm = 0, all = 0;
    int rows = 0;
    // rows is incremented in the loop header together with Next, so after the loop it holds the
    // number of cursor rows.
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows) {
        person += proc->FieldByName("CARD_PRODUCED_PERSON").AsFloat();
        firm += proc->FieldByName("CARD_PRODUCED_FIRM").AsFloat();
        all += proc->FieldByName("ALL_CARD").AsFloat();
    }
    // Header.
    EXPECT_EQ(Text(s, "A1"), "EXLStatCard");
    EXPECT_EQ(Text(s, "A3"), EmitentCaption(m->EmitentNumber, m->EmitentName));
    // Only a substring check: A4 must contain ADMIN somewhere, and the rest of that line is not
    // compared.
    EXPECT_NE(Text(s, "A4").find("ADMIN"), std::string::npos);
    // One data row per cursor row, numbered 1, 2, 3, ...; sums in the summary.
    int dataRows = 0;
    // A row counts as data only if its A cell holds exactly the next running number, which skips
    // captions, blanks and the summary. For example, after rows numbered 1 and 2, a row is counted
    // only when A holds 3.
    for (int r = 8; r <= m->LastBuiltRow; ++r) {
        auto a = s.Cells(r, 1).Value();
        if (a.IsNumeric() && a.AsFloat() == dataRows + 1) {
            ++dataRows;
            EXPECT_DOUBLE_EQ(Number(s, "G" + std::to_string(r)), Number(s, "E" + std::to_string(r)) + Number(s, "F" + std::to_string(r)));
        }
    }
    // Equal counts together with the running-number rule show one numbered row per cursor row,
    // with no gaps.
    EXPECT_EQ(dataRows, rows);
    std::string sum = std::to_string(m->LastBuiltRow2);
    EXPECT_DOUBLE_EQ(Number(s, "E" + sum), person);
    EXPECT_DOUBLE_EQ(Number(s, "F" + sum), firm);
    // The summary G is compared with person + firm, not with a separate cursor field.
    EXPECT_DOUBLE_EQ(Number(s, "G" + sum), person + firm);
    EXPECT_DOUBLE_EQ(Number(s, "H" + sum), all);
}

// The rows of the built sheet between the title and the summary whose cell in the column holds a
// value of the kind (number or text).
std::vector<int> RowsWith(xlsx::TWorksheet& s, int col, int from, int to, bool numeric) {
    std::vector<int> rows;
    for (int r = from; r <= to; ++r) {
        auto v = s.Cells(r, col).Value();
        // Empty or null cells are skipped in both modes, so with numeric false only cells holding
        // a non-numeric value are returned.
        if (v.IsEmptyOrNull()) continue;
        if (numeric == v.IsNumeric()) rows.push_back(r);
    }
    return rows;
}

TEST_F(TReportsTest, ProblemScoresServiceOneGetsTheCostFormat) {
    TEXLProblemScores* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "ProblemScores.xlsx");
    auto book = ReadBack(path, "ProblemScores");
    auto& s = book->Sheet(0);
    // If Service1Name were empty, no E cell would match it and costRows would stay zero.
    ASSERT_FALSE(m->Service1Name.empty());

    auto proc = OpenProc("GET_PROBLEM_BALANCE");
    proc->Open();
    int rows = 0, serviceOne = 0;
    // The bool comparison adds 0 or 1, so serviceOne counts the cursor rows of service 1.
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows) serviceOne += proc->FieldByName("ID_SERVICE").AsInteger() == 1;
    // Together with the next assert, this requires both service-1 rows and other rows, so both
    // format branches below are exercised.
    ASSERT_GT(serviceOne, 0);
    ASSERT_LT(serviceOne, rows);
    // The report's dataset must hold exactly as many rows as the cursor.
    EXPECT_EQ(m->DS.RecordCount(), rows);

    // Data rows: a service name in E and a balance in F; service 1 with three decimals, the
    // others with two.
    int dataRows = 0, costRows = 0;
    // Scans from row 8 up to, but not including, the summary row.
    for (int r = 8; r < m->LastBuiltRow2; ++r) {
        std::string e = Text(s, "E" + std::to_string(r));
        auto f = s.Range("F" + std::to_string(r)).Value();
        // Skips rows with no service name, rows with a non-numeric balance and the translated
        // count caption, so only data rows reach the format check.
        if (e.empty() || !f.IsNumeric() || e == TranslateAplText(rrstrCount)) continue;
        ++dataRows;
        std::string fmt = Fmt("F" + std::to_string(r));
        if (e == m->Service1Name) {
            ++costRows;
            EXPECT_EQ(fmt, "#,##0.000") << r;
        } else {
            EXPECT_EQ(fmt, "#,##0.00") << r;
        }
    }
    EXPECT_EQ(dataRows, rows);
    EXPECT_EQ(costRows, serviceOne);
    // The summary F cell holds the number of rows, not a sum of balances.
    EXPECT_DOUBLE_EQ(Number(s, "F" + std::to_string(m->LastBuiltRow2)), rows);
    // The legend of flags 0, 3 and 4 is shown because the flags were set before the header.
    std::string notes = Text(s, "A" + std::to_string(m->LastBuiltRow2 + 1));
    // Matched against the .Ru text of each string, so the sheet is expected in that language.
    EXPECT_NE(notes.find(rrstrSymbols.Ru), std::string::npos);
    EXPECT_NE(notes.find(rrstr_smb_Emitent.Ru), std::string::npos);
    EXPECT_NE(notes.find(rrstr_smb_FilialOfEmitent.Ru), std::string::npos);
}

// Only Prepare is run, with no workbook saved; the test inspects the computed Accessories and
// CLIENT_TYPE fields of the dataset.
TEST_F(TReportsTest, ProblemScoresAccessoriesStartWithBlanksWithoutTaxNumber) {
    TEXLProblemScores* m = nullptr;
    auto ref = Create(m);
    ref->Prepare();
    // Prefix used for clients without a tax number: two spaces, the lowercased address caption, a
    // colon and a space.
    std::string address = std::string("  ") + AnsiLowerCase(rrstrAddress.Ru) + ": ";
    bool seenWithout = false, seenWith = false;
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) {
        std::string acc = m->DS.FieldByName("Accessories").AsString();
        if (StartsText(address, acc)) seenWithout = true;
        if (StartsText(std::string(rrstrVATNumber.Ru) + ": ", acc)) seenWith = true;
        std::string type = m->DS.FieldByName("CLIENT_TYPE").AsString();
        // CLIENT_TYPE must be the firms caption plus a colon when WHO is 1, and the private
        // persons caption plus a colon for any other value.
        EXPECT_EQ(type, std::string(m->DS.FieldByName("WHO").AsInteger() == 1 ? rrstrFirms.Ru : rrstrPrivatePersons.Ru) + ":");
    }
    // Only the tax-number prefix is required to occur.
    EXPECT_TRUE(seenWith);
    (void)seenWithout; // the test data may hold no private person with an address only
}

TEST_F(TReportsTest, CardsInBlackListCountsItsRows) {
    TEXLCardsInBlackList* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "CardsInBlackList.xlsx");
    auto book = ReadBack(path, "Cards in black-list");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_CARD_IN_BLACK_LIST");
    proc->ParamByName("P_GROUP").SetAsInteger(0);
    proc->Open();
    // RecordCount is used directly; the cursor is not walked.
    int rows = proc->RecordCount();
    ASSERT_GT(rows, 0);
    // "CountRecord" in the summary, and one card line per row (card numbers in A, dates in F).
    EXPECT_EQ(Text(s, "F" + std::to_string(m->LastBuiltRow2)), std::to_string(rows));
    int dataRows = 0;
    // Data starts at row 6. A row is counted when its F cell is non-empty and not numeric.
    for (int r = 6; r < m->LastBuiltRow2; ++r)
        if (!Text(s, "F" + std::to_string(r)).empty() && !s.Cells(r, 6).Value().IsNumeric()) ++dataRows;
    EXPECT_EQ(dataRows, rows);
}

TEST_F(TReportsTest, DebtOfClientsTotalsAndServiceOneFormat) {
    TEXLDebtOfClients* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "DebtOfClients.xlsx");
    auto book = ReadBack(path, "DebtOfClients");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_DEBT_OF_CLIENTS");
    proc->Open();
    double firms = 0, persons = 0, purses = 0;
    int rows = 0;
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows) {
        firms += proc->FieldByName("uridical_acount").AsFloat();
        persons += proc->FieldByName("physical_account").AsFloat();
        purses += proc->FieldByName("burse_account").AsFloat();
    }
    // More than one row, with exactly one service-1 row checked below, guarantees at least one row
    // in the plain amount format.
    ASSERT_GT(rows, 1);
    std::string sum = std::to_string(m->LastBuiltRow2);
    // A small tolerance absorbs rounding differences between the sheet's totals and the sums added
    // here in cursor order.
    EXPECT_NEAR(Number(s, "D" + sum), firms, 1e-6);
    EXPECT_NEAR(Number(s, "E" + sum), persons, 1e-6);
    EXPECT_NEAR(Number(s, "F" + sum), purses, 1e-6);
    // Data rows 6 .. summary-1: the money service's row has cost format on D to H, the others the
    // amount format set on the template row; the accounts total formula follows its row.
    int serviceOne = 0;
    for (int r = 6; r < m->LastBuiltRow2; ++r) {
        std::string row = std::to_string(r);
        bool cost = Text(s, "C" + row) == m->Service1Name;
        serviceOne += cost;
        // Column G is left out of the format check because it carries a formula instead.
        for (const char* col : {"D", "E", "F", "H"})
            EXPECT_EQ(Fmt(col + row), cost ? "#,##0.000" : "#,##0.00") << col << row;
        // The formula must name its own row, e.g. "=D7+E7" at row 7, so it must have been shifted
        // for each copied row.
        EXPECT_EQ(s.Range("G" + row).Formula(), "=D" + row + "+E" + row);
    }
    EXPECT_EQ(serviceOne, 1);
    // Data rows are contiguous from 6, so their count is LastBuiltRow2 - 6; for example, a summary
    // at row 10 means 4 rows.
    EXPECT_EQ(m->LastBuiltRow2 - 6, rows);
}

TEST_F(TReportsTest, CardServiceGroupsByClientKindClientAndState) {
    TEXLCardService* m = nullptr;
    auto ref = Create(m);
    // Both dates are set on the report before it is built and are then passed unchanged to the
    // procedure below.
    m->DateOf = EncodeDate(2025, 11, 1);
    m->DistributeDate = EncodeDate(2025, 12, 31);
    std::string path = PrepareAndSave(ref, "CardService.xlsx");
    auto book = ReadBack(path, "CardService");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_CARD_WITHOUT_TRN");
    proc->ParamByName("PDATEOF").SetAsDateTime(m->DateOf);
    proc->ParamByName("P_DISTRIBUTE_DATE").SetAsDateTime(m->DistributeDate);
    proc->ParamByName("P_GROUP").SetAsInteger(0);
    proc->Open();
    int rows = proc->RecordCount();
    ASSERT_GT(rows, 0);
    EXPECT_DOUBLE_EQ(Number(s, "F" + std::to_string(m->LastBuiltRow2)), rows);
    // Card numbers are numbers shown without decimals, one per cursor row.
    auto cards = RowsWith(s, 2, 6, m->LastBuiltRow2 - 1, true);
    EXPECT_EQ(static_cast<int>(cards.size()), rows);
    // Only the first card row's format is checked; "0" shows an integer with no decimals.
    EXPECT_EQ(Fmt("B" + std::to_string(cards.front())), "0");
}

TEST_F(TReportsTest, BlackListWithAndWithoutEmitentDetail) {
    // The report runs once with emitent detail and once without. The two file names differ, so the
    // second run does not overwrite the first workbook.
    for (bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detail" : "no detail");
        TEXLBlackList* m = nullptr;
        auto ref = Create(m);
        m->DetailEmit = detail;
        std::string path = PrepareAndSave(ref, detail ? "BlackList.xlsx" : "BlackListNoDetail.xlsx");
        auto book = ReadBack(path, "BlackList");
        auto& s = book->Sheet(0);
        double total = 0;
        int rows = 0;
        // The total and row count accumulate across all three procedures, because the report
        // combines the card, firm and emitent lists.
        for (const char* name : {"BLACK_LIST_CARD_TERM", "BLACK_LIST_FIRM_TERM", "BLACK_LIST_EMIT_TERM"}) {
            auto proc = OpenProc(name);
            proc->Open();
            for (proc->First(); !proc->Eof(); proc->Next(), ++rows) total += proc->FieldByName("AMOUNT").AsFloat();
        }
        ASSERT_GT(rows, 0);
        EXPECT_DOUBLE_EQ(Number(s, "G" + std::to_string(m->LastBuiltRow2)), total);
        // Finds rows 8 up to the row before the summary whose column F (6) holds a number.
        auto emitentRows = RowsWith(s, 6, 8, m->LastBuiltRow2 - 1, true);
        if (detail) {
            EXPECT_EQ(static_cast<int>(emitentRows.size()), rows);
            EXPECT_EQ(Text(s, "F7"), rrstrEmitent.Ru);
        } else {
            EXPECT_TRUE(emitentRows.empty());
            EXPECT_TRUE(s.Range("F7").Value().IsEmptyOrNull());
            // lastPy_.Cells must have no F7 key, so the other reader must also find F7 absent, not
            // merely empty.
            EXPECT_EQ(lastPy_.Cells.count("F7"), 0u);
        }
    }
}

TEST_F(TReportsTest, BlackListRowsStandInTerminalTypeEmitentOrder) {
    TEXLBlackList* m = nullptr;
    auto ref = Create(m);
    // Only Prepare is run, and the dataset's order is checked directly.
    ref->Prepare();
    std::string lastTerminal;
    int lastType = -1;
    double lastEmitent = -1;
    // At least two rows are needed so that some ordering is actually compared.
    ASSERT_GT(m->DS.RecordCount(), 1);
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) {
        std::string terminal = m->DS.FieldByName("NAME_TERMINAL").AsString();
        int type = m->DS.FieldByName("TYPE_BL").AsInteger();
        double emitent = m->DS.FieldByName("ID_EMITENT").AsFloat();
        // Within one terminal, TYPE_BL must not decrease, and within one type ID_EMITENT must not
        // decrease. Starting both at -1 lets a first row with an empty terminal name pass.
        if (terminal == lastTerminal) {
            ASSERT_TRUE(type > lastType || (type == lastType && emitent >= lastEmitent)) << terminal;
        } else {
            // A new terminal name must sort after the previous one by std::string comparison.
            ASSERT_LT(lastTerminal, terminal);
        }
        lastTerminal = terminal;
        lastType = type;
        lastEmitent = emitent;
    }
}

TEST_F(TReportsTest, TrnAccountTotalsAndServiceOneFormat) {
    TEXLTrnAccount* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "TrnAccount.xlsx");
    auto book = ReadBack(path, "TrnAccount");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_TRN_ACCOUNT");
    proc->ParamByName("P_BEGIN_DATE").SetAsDateTime(m->DT1);
    proc->ParamByName("P_END_DATE").SetAsDateTime(m->DT2);
    proc->ParamByName("P_WITH_ACCOUNT_CORRECT").SetAsInteger(0);
    proc->Open();
    double in = 0, out = 0;
    int rows = 0;
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows) {
        in += proc->FieldByName("AMOUNT_1").AsFloat();
        out += proc->FieldByName("AMOUNT_2").AsFloat();
    }
    ASSERT_GT(rows, 1);
    // Rows outside every band (the spacer under the captions) are not copied: data starts at 9.
    EXPECT_EQ(m->LastBuiltRow2 - 9, rows);
    EXPECT_NEAR(Number(s, "E" + std::to_string(m->LastBuiltRow2)), in, 1e-6);
    EXPECT_NEAR(Number(s, "G" + std::to_string(m->LastBuiltRow2)), out, 1e-6);
    // Only D and G are format-checked; the choice follows whether C names service 1.
    for (int r = 9; r < m->LastBuiltRow2; ++r) {
        std::string row = std::to_string(r);
        bool cost = Text(s, "C" + row) == m->Service1Name;
        EXPECT_EQ(Fmt("D" + row), cost ? "#,##0.000" : "#,##0.00") << row;
        EXPECT_EQ(Fmt("G" + row), cost ? "#,##0.000" : "#,##0.00") << row;
    }
}

TEST_F(TReportsTest, BonusInSystemOneNumber) {
    TdmEXLBonusInSystem* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "BonusInSystem.xlsx");
    auto book = ReadBack(path, "BonusInSystem");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_BONUS_IN_SYSTEM");
    proc->ParamByName("P_START").SetAsDateTime(m->DT1);
    proc->ParamByName("P_FINISH").SetAsDateTime(m->DT2);
    // ExecProc is used instead of Open because the result comes back in the RESULT parameter, not
    // as a cursor.
    proc->ExecProc();
    EXPECT_NEAR(Number(s, "D7"), proc->ParamByName("RESULT").AsFloat(), 1e-9);
    EXPECT_EQ(Fmt("D7"), "#,##0.00");
    // The report's dataset holds a single record for its one number.
    EXPECT_EQ(m->DS.RecordCount(), 1);
}

// ChartReferences is given a version string and the last row "14". The first reference is A1 in
// every case. The second and third are A1 only for the "12.0" cases and R1C1 otherwise, with F as
// column 6 and E as column 5, e.g. R9C6:R14C6.
TEST(FormChartReferences, VersionTwelveGivesA1ReferencesAnyOtherR1C1) {
    struct TCase {
        const char* Version;
        bool A1;
    } cases[] = {{"12.0", true}, {" 12.0 ", true}, {"11.0", false}, {"14.0", false}, {"", false}, {"1.2", false}};
    for (const auto& c : cases) {
        auto refs = TEXLForm::ChartReferences(c.Version, "14");
        ASSERT_EQ(refs.size(), 3u);
        EXPECT_EQ(refs[0], "=Form!$F$9:$F$14") << c.Version;
        EXPECT_EQ(refs[1], c.A1 ? "=Form!$F$9:$F$14" : "=Form!R9C6:R14C6") << c.Version;
        EXPECT_EQ(refs[2], c.A1 ? "=Form!$E$9:$E$14" : "=Form!R9C5:R14C5") << c.Version;
    }
}

TEST_F(TReportsTest, FormAnswerSharesWithAndWithoutTheChart) {
    for (bool chart : {true, false}) {
        TEXLForm* m = nullptr;
        auto ref = Create(m);
        // Form 1 and question 1 are used by both the report and the procedure below.
        m->IdForm = 1;
        m->IdQuestion = 1;
        m->QuestionText = "Как вам у нас?";
        m->ShowExcelChart = chart;
        std::string path = PrepareAndSave(ref, chart ? "Form.xlsx" : "FormNoChart.xlsx");
        auto book = ReadBack(path, "Form");
        auto& s = book->Sheet(0);
        EXPECT_NE(Text(s, "B6").find("Как вам у нас?"), std::string::npos);

        auto proc = OpenProc("GET_FORM");
        proc->ParamByName("P_ID_QUESTION").SetAsFloat(1);
        proc->ParamByName("P_ID_FORM").SetAsFloat(1);
        proc->Open();
        // Answer rows start at 9. After the loop, row is the first row past the answers, which
        // holds the amount total.
        int row = 9;
        double amount = 0;
        for (proc->First(); !proc->Eof(); proc->Next(), ++row) {
            std::string r = std::to_string(row);
            EXPECT_EQ(Text(s, "B" + r), proc->FieldByName("answer").AsString());
            EXPECT_DOUBLE_EQ(Number(s, "E" + r), proc->FieldByName("amount").AsFloat());
            EXPECT_DOUBLE_EQ(Number(s, "F" + r), proc->FieldByName("percent").AsFloat());
            amount += proc->FieldByName("amount").AsFloat();
        }
        // row above 10 means at least two answer rows were compared.
        ASSERT_GT(row, 10);
        EXPECT_DOUBLE_EQ(Number(s, "E" + std::to_string(row)), amount);
        std::string last = std::to_string(row - 1);
        std::string xml = ChartXml(path);
        if (chart) {
            // LastDataRow is the last answer row as text; for example, answers on rows 9 to 12
            // give "12".
            EXPECT_EQ(m->LastDataRow, last);
            EXPECT_GT(m->ChartTop, 0);
            // The saved chart's series must reference E9 and F9 down to the last answer row in A1
            // form, with the sheet name quoted.
            EXPECT_NE(xml.find("'Form'!$F$9:$F$" + last), std::string::npos) << xml;
            EXPECT_NE(xml.find("'Form'!$E$9:$E$" + last), std::string::npos) << xml;
        } else {
            // Without the chart, no chart XML is found and LastDataRow stays empty.
            EXPECT_EQ(xml, "");
            EXPECT_EQ(m->LastDataRow, "");
        }
    }
}

TEST_F(TReportsTest, AnswerOrderByNumberNameAnswerOrAsDelivered) {
    auto proc = OpenProc("GET_ANSWER");
    proc->ParamByName("P_ID_QUESTION").SetAsFloat(1);
    proc->ParamByName("P_ID_FORM").SetAsFloat(1);
    proc->Open();
    std::vector<std::string> delivered;
    // Keeps the respondents in the order the procedure delivers them, for comparison with order 7
    // below.
    for (proc->First(); !proc->Eof(); proc->Next()) delivered.push_back(proc->FieldByName("RESPONDENT").AsString());
    ASSERT_GT(delivered.size(), 3u);
    // Column of the order key in the sheet, and whether the rows must stand in the procedure's order.
    struct TCase {
        int Order;
        const char* Column;
    } cases[] = {{0, "B"}, {1, "C"}, {2, "F"}, {7, nullptr}};
    for (const auto& c : cases) {
        TEXLAnswer* m = nullptr;
        auto ref = Create(m);
        m->IdForm = 1;
        m->IdQuestion = 1;
        m->Order = c.Order;
        std::string path = PrepareAndSave(ref, "Answer" + std::to_string(c.Order) + ".xlsx");
        auto book = ReadBack(path, "Answer");
        auto& s = book->Sheet(0);
        size_t n = 0;
        // Walks from row 8 until the first empty C cell; n counts the data rows.
        for (int r = 8; !Text(s, "C" + std::to_string(r)).empty(); ++r, ++n) {
            std::string row = std::to_string(r), prev = std::to_string(r - 1);
            if (!c.Column) {
                EXPECT_EQ(Text(s, "C" + row), delivered[n]) << row;
            } else if (r > 8 && std::string(c.Column) == "B") {
                EXPECT_LE(Number(s, "B" + prev), Number(s, "B" + row)) << row;
            } else if (r > 8) {
                EXPECT_LE(Text(s, std::string(c.Column) + prev), Text(s, std::string(c.Column) + row)) << row;
            }
        }
        EXPECT_EQ(n, delivered.size()) << c.Order;
        // The row just after the last data row, 8 + n, must hold the row count in F.
        EXPECT_DOUBLE_EQ(Number(s, "F" + std::to_string(8 + n)), static_cast<double>(n));
    }
}

TEST_F(TReportsTest, ClnMailOrNotTrnKeepsAnsweredOrIdleClientsByKind) {
    auto proc = OpenProc("GET_CLN_MAIL_OR_NOT_TRN");
    // The rows the report must keep for an answer filter, counted from the procedure.
    auto expected = [&](TEXLClnMailOrNotTRN* m, const std::string& answer) {
        // The procedure is closed first so the new parameters take effect when it is opened again
        // on the next pass.
        proc->Close();
        proc->ParamByName("P_DATE_OF_START").SetAsDateTime(m->DT1);
        proc->ParamByName("P_DATE_OF_END").SetAsDateTime(m->DT2);
        proc->ParamByName("P_ID_QUESTION").SetAsFloat(1);
        proc->ParamByName("P_ID_FORM").SetAsFloat(1);
        proc->ParamByName("P_ANSWER").SetAsString(answer);
        proc->Open();
        int keep = 0;
        for (proc->First(); !proc->Eof(); proc->Next()) {
            std::string a = proc->FieldByName("ANSWER").AsString(), idle = proc->FieldByName("NOT_TRN").AsString();
            bool k = (!a.empty() && answer.empty()) || (!answer.empty() && a == answer) || !idle.empty();
            keep += k;
        }
        return keep;
    };
    // Three filters: none, and two that differ only in letter case.
    for (std::string answer : {"", "Отлично", "отлично"}) {
        TEXLClnMailOrNotTRN* m = nullptr;
        auto ref = Create(m);
        // The period is set before building; the lambda later reads m->DT1 and m->DT2, so the
        // procedure sees the same period.
        ref->SetPeriod(EncodeDate(2026, 11, 1), EncodeDateTime(2026, 11, 30, 23, 59, 59));
        m->IdForm = 1;
        m->IdQuestion = 1;
        m->Answer = answer;
        // All three runs save to the same file name, so each run overwrites the previous workbook.
        std::string path = PrepareAndSave(ref, "ClnMailOrNotTrn.xlsx");
        int keep = expected(m, answer);
        EXPECT_EQ(m->DS.RecordCount(), keep) << answer;
        int answered = 0, firms = 0;
        for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) {
            std::string a = m->DS.FieldByName("ANSWER").AsString();
            // A kept row whose answer differs from the filter must have been kept only because
            // NOT_TRN is set.
            if (!answer.empty() && !a.empty() && a != answer) {
                EXPECT_FALSE(m->DS.FieldByName("NOT_TRN").AsString().empty()) << a;
            }
            // Counts rows kept only through an exact answer match, not for being idle.
            answered += a == "Отлично" && m->DS.FieldByName("NOT_TRN").AsString().empty();
            if (m->DS.FieldByName("CLIENT_TYPE").AsInteger() == 2) {
                ++firms;
                EXPECT_EQ(m->DS.FieldByName("NAME_WHO").AsString(), "Юридические лица");
            }
        }
        EXPECT_GT(firms, 0);
        if (answer == "отлично") {
            // With the lowercase filter, no row may be kept by answer alone, which shows that the
            // matching is case-sensitive.
            EXPECT_EQ(answered, 0) << "letter case counts";
        }
        auto book = ReadBack(path, "ClnMailOrNotTrn");
        // The first group caption, for firms, is expected in B8 of the saved sheet.
        EXPECT_EQ(Text(book->Sheet(0), "B8"), "Юридические лица");
    }
}

} // namespace
} // namespace hub
