// The further list reports end to end: each runs on a copy of the test database, saves its
// workbook, and the workbook is read back by our reader and by openpyxl and checked against the
// procedure called directly.
#include "tests/reports/ReportsFixture.h"

#include <functional>
#include <set>

#include "outside/rtl/DateUtils.h"
#include "reports/EXLStatCardLocksRep.h"
#include "reports/EXLStatClientCardAmountOnDateRep.h"
#include "reports/EXLProblemScoresRep_2.h"
#include "reports/EXLStatEmitentCardRep.h"
#include "reports/uEXLFirmsInStopList.h"
#include "reports/uEXLPaymentTypes.h"
#include "reports/uEXLReportByContract.h"
#include "reports/uEXLStatTtrnBlncMinus.h"
#include "reports/uEXLTrnCorrect.h"

namespace hub {
namespace {

// ---------------------------------------------------------------- the plain lists, as a table

class TFurtherListTest;

// One plain list: one data row per cursor row, no groups, a total in the summary.
struct TListCase {
    const char* Name;  // test name and file name
    const char* Sheet; // the template sheet
    // Builds the module through the fixture and hands back its base pointer by reference, so the
    // test body can read DS, LastBuiltRow2 and Name() whatever the concrete type. A lambda may
    // also set module fields before the run, as the StatClCardOnDate case sets Date.
    std::function<TReportModuleRef(TFurtherListTest&, TEXLBaseRedoRadeReportDM*&)> Make;
    const char* Proc;                                                   // the procedure, called directly
    // Gets the prepared module so the direct call can reuse its own period (DT1, DT2); if the
    // procedure got other inputs than the module, the row counts and totals would differ.
    std::function<void(db::TOraStoredProc&, TEXLBaseRedoRadeReportDM&)> Params; // its inputs
    // With FirstDataRow 7 and five cursor rows, the data fills rows 7 to 11 and the summary lands
    // on 12, which is LastBuiltRow2.
    int FirstDataRow;       // the output row of the first data row (rows outside bands are dropped)
    const char* TotalCol;   // the summary cell's column
    // When this is null the expected summary value is the row count, as for FirmInStopList and
    // ReportByContract.
    const char* TotalField; // the cursor column it sums; null: it counts the rows
};

// The table's lambdas get a TFurtherListTest& and call its public Make, which reaches the
// fixture's Create for a concrete module type.
class TFurtherListTest : public TReportsTest, public testing::WithParamInterface<TListCase> {
public:
    template <class T>
    TReportModuleRef Make(TEXLBaseRedoRadeReportDM*& base) {
        // Create fills this pointer with the new module; it is then widened to the base pointer
        // the table uses. T must therefore derive from TEXLBaseRedoRadeReportDM.
        T* m = nullptr;
        TReportModuleRef ref = Create(m);
        base = m;
        return ref;
    }
};

// Used for procedures that are opened without any inputs.
void NoParams(db::TOraStoredProc&, TEXLBaseRedoRadeReportDM&) {}

// Runs the module, saves and reads back its workbook, then opens the same procedure separately and
// compares row count, layout and summary with it.
TEST_P(TFurtherListTest, RowsAndTotalMatchTheProcedure) {
    const TListCase& c = GetParam();
    TEXLBaseRedoRadeReportDM* m = nullptr;
    TReportModuleRef ref = c.Make(*this, m);
    // Prepares the module and writes the workbook under the case name, e.g. "PaymentTypes.xlsx".
    std::string path = PrepareAndSave(ref, std::string(c.Name) + ".xlsx");
    auto book = ReadBack(path, c.Sheet);
    auto& s = book->Sheet(0);

    auto proc = OpenProc(c.Proc);
    // Params must run after the module is made, because it reads the module's period.
    c.Params(*proc, *m);
    proc->Open();
    int rows = 0;
    double total = 0;
    // rows is advanced in the loop step, so it ends as the number of cursor rows; the sum is
    // skipped when only a count is checked.
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows)
        if (c.TotalField) total += proc->FieldByName(c.TotalField).AsFloat();
    // Needs at least two rows, so the row arithmetic below is checked on more than one data row.
    ASSERT_GT(rows, 1) << "the test data should give the report several rows";

    // The title stands in A1 or in B1 depending on the template; whichever of the two is filled is
    // compared with the module's name.
    EXPECT_EQ(Text(s, "A1").empty() ? Text(s, "B1") : Text(s, "A1"), m->Name());
    EXPECT_EQ(m->DS.RecordCount(), rows);
    // The data rows stand one under the other, the summary right below them.
    EXPECT_EQ(m->LastBuiltRow2 - c.FirstDataRow, rows);
    // The summary address joins TotalCol and LastBuiltRow2, e.g. "D" and 12 give "D12"; it must
    // hold the summed field or, with no field, the row count.
    EXPECT_NEAR(Number(s, c.TotalCol + std::to_string(m->LastBuiltRow2)), c.TotalField ? total : rows, 1e-6);
}

// The name generator turns each case's Name into the test name, e.g.
// Lists/TFurtherListTest.RowsAndTotalMatchTheProcedure/PaymentTypes.
INSTANTIATE_TEST_SUITE_P(
    Lists, TFurtherListTest,
    testing::Values(
        TListCase{"PaymentTypes", "PaymentTypes",
                  [](TFurtherListTest& t, TEXLBaseRedoRadeReportDM*& m) { return t.Make<TdmEXLPaymentTypes>(m); },
                  "GET_PAYMENT_TYPES",
                  [](db::TOraStoredProc& p, TEXLBaseRedoRadeReportDM& m) {
                      p.ParamByName("P_DATE_START").SetAsDateTime(m.DT1);
                      p.ParamByName("P_DATE_END").SetAsDateTime(m.DT2);
                      // The module keeps its own Mark here, so this case holds only when that
                      // gives the rows of mark 2, the top-ups and write-offs together.
                      p.ParamByName("P_MARK").SetAsInteger(2);
                  },
                  7, "D", "SUMPRICE"},
        TListCase{"StatClCardOnDate", "StatClCardOnDate",
                  [](TFurtherListTest& t, TEXLBaseRedoRadeReportDM*& m) {
                      auto ref = t.Make<TdmStatClientCardAmountOnDateRep>(m);
                      // The cast is needed because Make returns the base pointer. The date is set
                      // before PrepareAndSave runs and must equal the P_DATE given to the direct
                      // call below.
                      static_cast<TdmStatClientCardAmountOnDateRep*>(m)->Date = EncodeDate(2026, 1, 1);
                      return ref;
                  },
                  "CLIENT_CARD_AMOUNT_ON_DATE",
                  [](db::TOraStoredProc& p, TEXLBaseRedoRadeReportDM&) {
                      p.ParamByName("P_DATE").SetAsDateTime(EncodeDate(2026, 1, 1));
                  },
                  8, "D", "FIRM_AMOUNT"},
        TListCase{"EmitentCard", "EmitentCard",
                  [](TFurtherListTest& t, TEXLBaseRedoRadeReportDM*& m) { return t.Make<TEXLStatEmitentCard>(m); },
                  "EMITENT_CARD_GROUP_BY_STATE", NoParams, 8, "C", "CARD_COUNT"},
        TListCase{"FirmInStopList", "FirmInStopList",
                  [](TFurtherListTest& t, TEXLBaseRedoRadeReportDM*& m) { return t.Make<TdmexlFirmsInStopList>(m); },
                  "GET_FIRMS_IN_STOP_LIST", NoParams, 6, "H", nullptr},
        TListCase{"ReportByContract", "ReportByContract",
                  [](TFurtherListTest& t, TEXLBaseRedoRadeReportDM*& m) { return t.Make<TEXLReportByContract>(m); },
                  "GET_CLIENTS_CONTRACT",
                  [](db::TOraStoredProc& p, TEXLBaseRedoRadeReportDM& m) {
                      // DateOf drops the time of DT1 and EndOfTheDay moves DT2 to the day's last
                      // moment, so noon to noon on 30.01.2023 is sent as the whole day.
                      p.ParamByName("P_DATE_OF_START").SetAsDateTime(DateOf(m.DT1));
                      p.ParamByName("P_DATE_OF_END").SetAsDateTime(EndOfTheDay(m.DT2));
                      // ActionCard 0 with zero dates turns the card-start filter off, as the
                      // module does by default.
                      p.ParamByName("P_ACTION_CARD").SetAsInteger(0);
                      p.ParamByName("P_DATE_START_ACT_CARD").SetAsDateTime(0);
                      p.ParamByName("P_DATE_END_ACT_CARD").SetAsDateTime(0);
                  },
                  8, "H", nullptr},
        TListCase{"TrnCorrect", "TrnCorrect",
                  [](TFurtherListTest& t, TEXLBaseRedoRadeReportDM*& m) { return t.Make<TEXLTrnCorrect>(m); },
                  "GET_TRN_CORRECT",
                  [](db::TOraStoredProc& p, TEXLBaseRedoRadeReportDM& m) {
                      p.ParamByName("P_DATE_OF_START").SetAsDateTime(DateOf(m.DT1));
                      p.ParamByName("P_DATE_OF_END").SetAsDateTime(EndOfTheDay(m.DT2));
                  },
                  9, "M", "NEW_SUM"}),
    [](const testing::TestParamInfo<TListCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- each module's own touches

TEST_F(TReportsTest, PaymentTypesCountsTopUpsWriteOffsOrBoth) {
    // Sums per mark, by payment type: "both" is top-ups plus write-offs.
    std::map<std::string, double> sums[3];
    // A fresh module for each mark, so no sums carry over from the previous run.
    for (int mark : {0, 1, 2}) {
        SCOPED_TRACE(mark);
        TdmEXLPaymentTypes* m = nullptr;
        auto ref = Create(m);
        // Mark has to be set before Prepare, which reads it.
        m->Mark = mark;
        ref->Prepare();
        auto proc = OpenProc("GET_PAYMENT_TYPES");
        proc->ParamByName("P_DATE_START").SetAsDateTime(m->DT1);
        proc->ParamByName("P_DATE_END").SetAsDateTime(m->DT2);
        proc->ParamByName("P_MARK").SetAsInteger(mark);
        proc->Open();
        // Equal counts are required so the paired walk below keeps both cursors on matching rows.
        ASSERT_EQ(m->DS.RecordCount(), proc->RecordCount());
        // Both cursors move together; the loop ends on the procedure's Eof, which the equal counts
        // make the same point as DS's end.
        for (m->DS.First(), proc->First(); !proc->Eof(); proc->Next(), m->DS.Next()) {
            EXPECT_EQ(m->DS.FieldByName("TYPE").AsString(), proc->FieldByName("PAYMENT_TYPE").AsString());
            // Keeps each type's sum per mark, keyed by the type name.
            sums[mark][m->DS.FieldByName("TYPE").AsString()] = m->DS.FieldByName("SUMPRICE").AsFloat();
        }
    }
    ASSERT_FALSE(sums[0].empty());
    ASSERT_FALSE(sums[1].empty());
    // For each type of mark 2 its sum must equal that of mark 0 plus mark 1. A type missing from
    // one mark is read through operator[] as 0. The tolerance allows for rounding, e.g. 100.005 +
    // 50.004 against 150.01.
    for (const auto& [type, both] : sums[2]) EXPECT_NEAR(both, sums[0][type] + sums[1][type], 0.011) << type;
}

TEST_F(TReportsTest, PaymentTypesSumsHaveCostDigits) {
    TdmEXLPaymentTypes* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "PaymentTypesFormat.xlsx");
    ReadBack(path, "PaymentTypes");
    // Every row from the first data row (7) through the summary row must show column D with three
    // decimals.
    for (int r = 7; r <= m->LastBuiltRow2; ++r) EXPECT_EQ(Fmt("D" + std::to_string(r)), "#,##0.000") << r;
}

TEST_F(TReportsTest, PaymentTypesRefusesAnUnknownMark) {
    TdmEXLPaymentTypes* m = nullptr;
    auto ref = Create(m);
    // Only marks 0 to 2 are valid.
    m->Mark = 5;
    try {
        ref->Prepare();
        FAIL() << "a mark outside 0..2 must be refused";
    } catch (const std::exception& e) {
        // The message must name the procedure, which shows the refusal came from the procedure
        // call.
        EXPECT_NE(std::string(e.what()).find("GET_PAYMENT_TYPES"), std::string::npos) << e.what();
    }
}

TEST_F(TReportsTest, StatLocksCardCountsLocksAndUnlocks) {
    TEXLStatLocksCard* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "CardLocks.xlsx");
    auto book = ReadBack(path, "CardLocks");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_CARD_LOCKS");
    proc->ParamByName("STARTDATE").SetAsDateTime(m->DT1);
    proc->ParamByName("FINISHDATE").SetAsDateTime(m->DT2);
    proc->Open();
    int locks = 0, unlocks = 0;
    std::set<std::string> clients;
    for (proc->First(); !proc->Eof(); proc->Next()) {
        (proc->FieldByName("LOCKS").AsString() == "+" ? locks : unlocks)++;
        // The distinct NAME_WHO values give the expected number of client headers.
        clients.insert(proc->FieldByName("NAME_WHO").AsString());
    }
    ASSERT_GT(locks, 0);
    ASSERT_GT(unlocks, 0);
    EXPECT_EQ(m->LockCount, locks);
    EXPECT_EQ(m->UnLockCount, unlocks);
    // Summary: locks, unlocks, all events.
    int sum = m->LastBuiltRow2;
    EXPECT_EQ(Text(s, "E" + std::to_string(sum)), std::to_string(locks));
    EXPECT_EQ(Text(s, "E" + std::to_string(sum + 1)), std::to_string(unlocks));
    EXPECT_DOUBLE_EQ(Number(s, "E" + std::to_string(sum + 2)), locks + unlocks);
    // Event lines numbered 1, 2, 3, ... under one header per client.
    int numbered = 0, headers = 0;
    // Scans the rows between the captions and the summary; column 2 is B.
    for (int r = 8; r < sum; ++r) {
        auto b = s.Cells(r, 2).Value();
        // Only a number that continues the sequence is counted, so a gap or a repeat leaves
        // numbered short of the event count.
        if (b.IsNumeric() && b.AsFloat() == numbered + 1) {
            ++numbered;
            EXPECT_TRUE(s.Cells(r, 3).Value().IsDate() || s.Cells(r, 3).Value().IsNumeric()) << "a date-time in C" << r;
        }
        if (b.IsString() && StartsText(std::string(rrstrClient.Ru) + ": ", b.AsString())) ++headers;
    }
    EXPECT_EQ(numbered, locks + unlocks);
    EXPECT_EQ(headers, static_cast<int>(clients.size()));

    // A second run of the same module counts afresh; a period without events gives zeros.
    ref->SetPeriod(EncodeDate(2000, 1, 1), EncodeDate(2000, 1, 2));
    ref->Prepare();
    EXPECT_EQ(m->LockCount, 0);
    EXPECT_EQ(m->UnLockCount, 0);
    EXPECT_TRUE(ref->IsEmpty());
}

TEST_F(TReportsTest, StatClientCardAmountOnDateAddsFirmsAndPersons) {
    TdmStatClientCardAmountOnDateRep* m = nullptr;
    auto ref = Create(m);
    // A time of day is set so the header check below shows the full date-time.
    m->Date = EncodeDateTime(2026, 1, 1, 12, 0, 0);
    std::string path = PrepareAndSave(ref, "StatClCardOnDateDate.xlsx");
    auto book = ReadBack(path, "StatClCardOnDate");
    auto& s = book->Sheet(0);
    EXPECT_NE(Text(s, "B2").find(DateTimeToStr(m->Date)), std::string::npos) << Text(s, "B2");
    int held = 0;
    // Each data row, up to but not including the summary row, must have F equal to D plus E, with
    // integer format.
    for (int r = 8; r < m->LastBuiltRow2; ++r) {
        std::string row = std::to_string(r);
        EXPECT_DOUBLE_EQ(Number(s, "F" + row), Number(s, "D" + row) + Number(s, "E" + row)) << row;
        EXPECT_EQ(Fmt("F" + row), "#,##0");
        held += static_cast<int>(Number(s, "F" + row));
    }
    // Guards against a sheet where every count is zero.
    EXPECT_GT(held, 0);
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next())
        EXPECT_EQ(m->DS.FieldByName("ALL_AMOUNT").AsInteger(),
                  m->DS.FieldByName("FIRM_AMOUNT").AsInteger() + m->DS.FieldByName("CHEL_AMOUNT").AsInteger());
    // The legend of flags 0, 3 and 4 is shown: the flags are set before the header.
    std::string notes = Text(s, "B" + std::to_string(m->LastBuiltRow2 + 1));
    EXPECT_NE(notes.find(rrstr_smb_Emitent.Ru), std::string::npos) << notes;

    // Before any card was given out every count is 0.
    m->Date = EncodeDate(1990, 1, 1);
    ref->Prepare();
    // Rows must still exist so the zero check below is not vacuous.
    ASSERT_GT(m->DS.RecordCount(), 0);
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) EXPECT_EQ(m->DS.FieldByName("ALL_AMOUNT").AsInteger(), 0);
}

TEST_F(TReportsTest, FirmsInStopListKeepsTheFirmKeyAsANumber) {
    TdmexlFirmsInStopList* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "FirmInStopListKeys.xlsx");
    auto book = ReadBack(path, "FirmInStopList");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_FIRMS_IN_STOP_LIST");
    proc->Open();
    // The first data row is 6, as FirstDataRow is for this report in the list table.
    int r = 6;
    for (proc->First(); !proc->Eof(); proc->Next(), ++r) {
        std::string row = std::to_string(r);
        ASSERT_TRUE(s.Range("A" + row).Value().IsNumeric()) << row;
        // The key must be stored as a number with format "0", so it shows no separators or
        // decimals.
        EXPECT_EQ(Number(s, "A" + row), StrToFloat(proc->FieldByName("ID_FIRMY").AsString()));
        EXPECT_EQ(Fmt("A" + row), "0");
        EXPECT_EQ(Text(s, "B" + row), proc->FieldByName("NAME").AsString());
        EXPECT_EQ(Text(s, "E" + row), proc->FieldByName("KPP").AsString());
        EXPECT_EQ(Text(s, "H" + row), proc->FieldByName("E_MAIL").AsString());
    }
}

TEST_F(TReportsTest, ReportByContractSendsWholeDays) {
    // Two contracts of the test data end on 30.01.2023 at 00:00 and began on 31.01.2022.
    struct TCase {
        const char* Name;
        int ActionCard;
        // The bounds of the card-start filter, used only when ActionCard is 1.
        TDateTime StartFrom, StartTo;
        int Rows;
    };
    const TDateTime noon = EncodeTime(12, 0, 0);
    const TCase cases[] = {
        {"any start", 0, EncodeDate(2000, 1, 1), EncodeDate(2000, 1, 1), 2},
        {"start on that day, times of day ignored", 1, EncodeDate(2022, 1, 31) + noon, EncodeDate(2022, 1, 31) + noon, 2},
        {"start on another day", 1, EncodeDate(2022, 2, 1), EncodeDate(2022, 2, 1), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEXLReportByContract* m = nullptr;
        auto ref = Create(m);
        // A period of one day given as hours: the whole day is sent all the same.
        ref->SetPeriod(EncodeDate(2023, 1, 30) + noon, EncodeDate(2023, 1, 30) + noon);
        m->ActionCard = c.ActionCard;
        m->DateStartActCard = c.StartFrom;
        m->DateEndActCard = c.StartTo;
        // An empty result is only prepared and checked; no workbook is saved.
        if (c.Rows == 0) {
            ref->Prepare();
            EXPECT_TRUE(ref->IsEmpty());
            continue;
        }
        std::string path = PrepareAndSave(ref, "ReportByContractDay.xlsx");
        EXPECT_EQ(m->DS.RecordCount(), c.Rows);
        auto book = ReadBack(path, "ReportByContract");
        auto& s = book->Sheet(0);
        // Each data row's column G shows the contracts' end date.
        for (int r = 8; r < 8 + c.Rows; ++r) EXPECT_EQ(Text(s, "G" + std::to_string(r)), "30.01.2023") << r;
        // The header shows the period as sent.
        EXPECT_EQ(Text(s, "B2"), "30.01.2023 00:00:00 - 30.01.2023 23:59:59");
    }
}

TEST_F(TReportsTest, ProblemScores2GroupsByThresholdKind) {
    TEXLProblemScores_2* m = nullptr;
    auto ref = Create(m);
    // "Today" is the day the module was made, whatever the period says.
    ref->SetPeriod(EncodeDate(2021, 3, 1), EncodeDate(2021, 3, 31));
    std::string path = PrepareAndSave(ref, "ProblemScores2.xlsx");
    auto book = ReadBack(path, "ProblemScores2");
    auto& s = book->Sheet(0);
    // A2 shows the label followed by today's date, not the date of the period.
    EXPECT_EQ(Text(s, "A2"), std::string(rrstrOnDate.Ru) + " " + DateToStr(DateOf(Now())));

    // The procedure is opened without inputs.
    auto proc = OpenProc("GET_PROBLEM_BALANCE_2");
    proc->Open();
    int rows = 0, serviceOne = 0;
    std::map<int, int> byKind;
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows) {
        byKind[proc->FieldByName("TYPE_OVERDRW").AsInteger()]++;
        serviceOne += proc->FieldByName("ID_SERVICE").AsInteger() == 1;
    }
    // Both threshold kinds and a mix of services are needed so every branch below gets rows.
    ASSERT_EQ(byKind.size(), 2u) << "the test data should hold both kinds of threshold";
    ASSERT_GT(serviceOne, 0);
    ASSERT_LT(serviceOne, rows);
    EXPECT_EQ(m->DS.RecordCount(), rows);
    // Kind 0 maps to the I-threshold caption; any other kind maps to the S-threshold caption.
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next())
        EXPECT_EQ(m->DS.FieldByName("TYPE_OVERDRW_STR").AsString(),
                  m->DS.FieldByName("TYPE_OVERDRW").AsInteger() == 0 ? rrstrIThresholdExceeded.Ru
                                                                       : rrstrSThresholdExceeded.Ru);

    // One header per kind with its caption row, the kind's count in its footer; data rows carry
    // a client key in A; service 1 has cost digits in D, E and H, the others amount digits.
    int headers = 0, dataRows = 0, costRows = 0;
    std::vector<int> footers;
    for (int r = 6; r < m->LastBuiltRow2; ++r) {
        std::string row = std::to_string(r), a = Text(s, "A" + row);
        // A kind header; its caption row sits two rows below with the balance caption in D.
        if (a == rrstrIThresholdExceeded.Ru || a == rrstrSThresholdExceeded.Ru) {
            ++headers;
            EXPECT_EQ(Text(s, "D" + std::to_string(r + 2)), rrstrBalance.Ru);
        } else if (StartsText(std::string(rrstrCount.Ru) + ": ", a)) {
            // Takes the number after the label and ": ", e.g. "<label>: 17" gives 17. size()
            // counts bytes, which matches how substr cuts the UTF-8 text.
            footers.push_back(std::stoi(a.substr(std::string(rrstrCount.Ru).size() + 2)));
        } else if (s.Range("A" + row).Value().IsNumeric()) {
            ++dataRows;
            // Service 1 rows are recognised by their service name in C matching Service1Name.
            bool cost = Text(s, "C" + row) == m->Service1Name;
            costRows += cost;
            for (const char* col : {"D", "E", "H"})
                EXPECT_EQ(Fmt(col + row), cost ? "#,##0.000" : "#,##0.00") << col << row;
        }
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(dataRows, rows);
    EXPECT_EQ(costRows, serviceOne);
    // The footers must appear with kind 0 first and then kind 1, each carrying its kind's row
    // count.
    EXPECT_EQ(footers, (std::vector<int>{byKind[0], byKind[1]}));
}

TEST_F(TReportsTest, TrnCorrectDigitsOfPricesQuantitiesAndSums) {
    TEXLTrnCorrect* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "TrnCorrectFormats.xlsx");
    auto book = ReadBack(path, "TrnCorrect");
    auto& s = book->Sheet(0);
    // Data starts at row 9, so the summary must come later than that.
    ASSERT_GT(m->LastBuiltRow2, 9);
    int serviceOne = 0;
    for (int r = 9; r < m->LastBuiltRow2; ++r) {
        std::string row = std::to_string(r);
        bool money = Text(s, "F" + row) == m->Service1Name;
        serviceOne += money;
        EXPECT_TRUE(s.Range("A" + row).Value().IsDate() || s.Range("A" + row).Value().IsNumeric()) << "a date-time in A" << row;
        EXPECT_EQ(Fmt("H" + row), "#,##0.0") << row;
        EXPECT_EQ(Fmt("K" + row), "#,##0.0") << row;
        EXPECT_EQ(Fmt("I" + row), money ? "#,##0.000" : "#,##0.00") << row;
        EXPECT_EQ(Fmt("L" + row), money ? "#,##0.000" : "#,##0.00") << row;
        EXPECT_EQ(Fmt("J" + row), "#,##0.000") << row;
        EXPECT_EQ(Fmt("M" + row), "#,##0.000") << row;
        // The sum must equal quantity times price within 0.0051. For example, K 2.5 and L 10.123
        // give 25.3075.
        EXPECT_NEAR(Number(s, "M" + row), Number(s, "K" + row) * Number(s, "L" + row), 0.0051) << row;
    }
    // The money service is among the corrections only when the data has one; its name is then known.
    EXPECT_EQ(serviceOne > 0, !m->Service1Name.empty());
}

TEST_F(TReportsTest, TrnBlncMinusReadsTheCursorByCardAndCurrency) {
    TfrmEXLStatTtrnBlncMinus* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "TrnBlncMinus.xlsx");
    auto book = ReadBack(path, "TrnBlncMinus");
    auto& s = book->Sheet(0);
    // This module writes its sheet straight from the cursor, so DS must stay empty.
    EXPECT_EQ(m->DS.RecordCount(), 0) << "the sheet is filled from the cursor, not from DS";

    auto proc = OpenProc("GET_TRN_BLNC_MINUS");
    proc->ParamByName("P_DATE_START").SetAsDateTime(m->DT1);
    proc->ParamByName("P_DATE_END").SetAsDateTime(m->DT2);
    proc->Open();
    int rows = 0, serviceOne = 0;
    double total = 0;
    std::set<std::string> cards;
    for (proc->First(); !proc->Eof(); proc->Next(), ++rows) {
        total += proc->FieldByName("SUMPRICE").AsFloat();
        cards.insert(proc->FieldByName("GRAF_NUM").AsString());
        serviceOne += proc->FieldByName("ID_SERVICE").AsInteger() == 1;
    }
    // Several rows over more than one card, so the card headers are really tested.
    ASSERT_GT(rows, 1);
    ASSERT_GT(cards.size(), 1u);

    int dataRows = 0, cardHeaders = 0, costRows = 0;
    for (int r = 8; r < m->LastBuiltRow2; ++r) {
        std::string row = std::to_string(r);
        if (StartsText(std::string(rrstrCard.Ru) + ": ", Text(s, "B" + row))) ++cardHeaders;
        auto b = s.Range("B" + row).Value();
        // Only rows whose B holds a date or a number count as data; headers and blank rows are
        // skipped.
        if (!b.IsDate() && !b.IsNumeric()) continue;
        ++dataRows;
        EXPECT_EQ(Fmt("J" + row), "#,##0.0") << row;
        EXPECT_EQ(Fmt("L" + row), "#,##0.000") << row;
        // Rows with three decimals in K are counted and must number the same as the service 1
        // rows.
        costRows += Fmt("K" + row) == "#,##0.000";
    }
    EXPECT_EQ(dataRows, rows);
    EXPECT_EQ(cardHeaders, static_cast<int>(cards.size()));
    EXPECT_EQ(costRows, serviceOne);
    // The summary row's L must hold the sum of all SUMPRICE values.
    EXPECT_NEAR(Number(s, "L" + std::to_string(m->LastBuiltRow2)), total, 1e-6);
    // The service-key column is cleared, contents and formats.
    for (int r = 1; r <= m->LastBuiltRow; ++r) {
        EXPECT_TRUE(s.Cells(r, 1).Value().IsEmptyOrNull()) << "A" << r;
        // No entry in the openpyxl cell map means the cell has lost both its value and its format.
        EXPECT_EQ(lastPy_.Cells.count("A" + std::to_string(r)), 0u) << "A" << r;
    }
}

} // namespace
} // namespace hub
