// Lost transactions, suspicious purchases and the online-card reports end to end: each runs on a
// copy of the test database, saves its workbook, and the workbook is read back by our reader and by
// openpyxl and checked against the procedure's rows.
#include "tests/reports/ReportsFixture.h"

#include <cctype>
#include <cmath>

#include "FormReposit/uEXLRangeAddr.h"
#include "reports/uEXLGetLostTrn.h"
#include "reports/uEXLSuspiciousTrns.h"
#include "reports/udmEXLOnlineTypesTurnover.h"
#include "reports/udmEXLOnlineCardHistroy.h"

namespace hub {
namespace {

// The fixture lives in an unnamed namespace of its header, so every test file has a class of its
// own; a suite name of this file's own keeps GoogleTest from mixing them.
class TLostSuspTest : public TReportsTest {};

// A week of the test data's processing dates with money-service rows, a service with a name longer
// than twenty letters, and transactions served before the week began.
const TDateTime kLostFrom = EncodeDate(2026, 3, 10);
const TDateTime kLostTo = EncodeDateTime(2026, 3, 16, 23, 59, 59);

std::unique_ptr<db::TOraStoredProc> OpenLostTrn(std::unique_ptr<db::TOraStoredProc> proc, TDateTime servFrom,
                                                TDateTime servTo, TDateTime from, TDateTime to) {
    proc->ParamByName("P_SERV_DATE_START").SetAsDateTime(servFrom);
    proc->ParamByName("P_SERV_DATE_END").SetAsDateTime(servTo);
    proc->ParamByName("P_DATE_START").SetAsDateTime(from);
    proc->ParamByName("P_DATE_END").SetAsDateTime(to);
    proc->Open();
    return proc;
}

TEST_F(TLostSuspTest, LostTrnOneLinePerTransactionWithAndWithoutTaxNumber) {
    for (bool showInn : {true, false}) {
        SCOPED_TRACE(showInn ? "with tax number" : "without tax number");
        TEXLGETLOSTTrn* m = nullptr;
        auto ref = Create(m);
        m->ShowINN = showInn;
        m->DateStart = kLostFrom;
        m->DateEnd = kLostTo;
        std::string path = PrepareAndSave(ref, showInn ? "LostTrnInn.xlsx" : "LostTrn.xlsx");
        auto book = ReadBack(path, "GETLOSTTRN");
        auto& s = book->Sheet(0);
        auto proc = OpenLostTrn(OpenProc("GET_LOST_TRN"), EncodeDate(2020, 1, 1), EncodeDateTime(2030, 12, 31, 23, 59, 59),
                                kLostFrom, kLostTo);
        const int rows = proc->RecordCount();
        ASSERT_GT(rows, 0);
        ASSERT_EQ(m->DS.RecordCount(), rows);
        EXPECT_EQ(m->Service1Name, "Денежные средства");

        // The processing period stands in the header.
        std::string period = Text(s, "B3");
        EXPECT_NE(period.find(FormatDateTime(m->DateTimeFormat, kLostFrom)), std::string::npos) << period;
        EXPECT_NE(period.find(FormatDateTime(m->DateTimeFormat, kLostTo)), std::string::npos) << period;

        // Columns right of the tax number move one to the left without it.
        auto col = [&](const char* letters) {
            int index = ColumnLetterToIndex(letters);
            return ColumnIndexToLetter(showInn || index < 3 ? index : index - 1);
        };
        if (showInn) {
            EXPECT_EQ(Text(s, "C7"), rrstrINN.Ru);
        }
        EXPECT_EQ(Text(s, col("D") + "7"), rrstrCardNum.Ru);
        EXPECT_EQ(Text(s, col("I") + "7"), rrstrService.Ru);
        EXPECT_EQ(Text(s, col("L") + "7"), rrstrCount.Ru);
        EXPECT_TRUE(Text(s, "R7").empty());
        if (!showInn) {
            EXPECT_TRUE(Text(s, "Q7").empty()) << "the last caption moved to P";
        }

        double amount = 0, before = 0, discount = 0, after = 0;
        int serviceOne = 0, lateRows = 0, longNames = 0;
        // Row 8 of the template lies outside every band, so the data rows follow the captions.
        int r = 8;
        for (proc->First(); !proc->Eof(); proc->Next(), ++r) {
            SCOPED_TRACE(r);
            std::string row = std::to_string(r);
            ASSERT_EQ(Text(s, "B" + row), "[" + std::to_string(proc->FieldByName("CLIENT_ID").AsInteger()) + "] " +
                                              proc->FieldByName("CLIENT_NAME").AsString());
            if (showInn) {
                EXPECT_EQ(Text(s, "C" + row), proc->FieldByName("INN").AsString());
            }
            std::string service = proc->FieldByName("SERVICE_NAME").AsString();
            EXPECT_EQ(Text(s, col("I") + row), service);
            longNames += service.size() > 40; // more than twenty Cyrillic letters
            std::string served = proc->FieldByName("DATEOF").AsString();
            std::string received = proc->FieldByName("DATE_REC").AsString();
            EXPECT_EQ(Text(s, col("H") + row), served);
            EXPECT_EQ(Text(s, col("K") + row), received);
            lateRows += served.substr(6, 4) + served.substr(3, 2) + served.substr(0, 2) < "20260310";
            bool one = proc->FieldByName("ID_SERVICE").AsInteger() == 1;
            serviceOne += one;
            EXPECT_DOUBLE_EQ(Number(s, col("L") + row), proc->FieldByName("AMOUNT").AsFloat());
            EXPECT_EQ(Fmt(col("L") + row), one ? "#,##0.000" : "#,##0.00");
            EXPECT_EQ(Fmt(col("M") + row), "#,##0.0");
            EXPECT_EQ(Fmt(col("N") + row), "#,##0.000");
            EXPECT_EQ(Fmt(col("O") + row), "#,##0.0");
            EXPECT_EQ(Fmt(col("P") + row), "#,##0.000");
            EXPECT_EQ(Fmt(col("Q") + row), "#,##0.000");
            amount += proc->FieldByName("AMOUNT").AsFloat();
            before += proc->FieldByName("BEFORE_SUMPRICE").AsFloat();
            discount += proc->FieldByName("AFTER_DISCOUNT").AsFloat();
            after += proc->FieldByName("AFTER_SUMPRICE").AsFloat();
        }
        EXPECT_GT(serviceOne, 0);
        EXPECT_LT(serviceOne, rows);
        EXPECT_GT(lateRows, 0) << "transactions served before the processing period";
        EXPECT_GT(longNames, 0) << "a service name longer than twenty letters is shown whole";
        // The totals row right below the data rows.
        std::string total = std::to_string(r);
        EXPECT_EQ(Text(s, "B" + total), rrstrTotal.Ru);
        EXPECT_NEAR(Number(s, col("L") + total), amount, 1e-6);
        EXPECT_NEAR(Number(s, col("N") + total), before, 1e-6);
        EXPECT_NEAR(Number(s, col("P") + total), discount, 1e-6);
        EXPECT_NEAR(Number(s, col("Q") + total), after, 1e-6);
        EXPECT_EQ(Fmt(col("L") + total), "#,##0.00");
        EXPECT_EQ(Fmt(col("Q") + total), "#,##0.000");
        // The legend of the client and of the point of a terminal, two rows below the totals.
        std::string notes = Text(s, "B" + std::to_string(r + 2));
        EXPECT_NE(notes.find(rrstr_smb_Client.Ru), std::string::npos) << notes;
        EXPECT_NE(notes.find(rrstr_smb_POSOfTerminal.Ru), std::string::npos) << notes;
    }
}

TEST_F(TLostSuspTest, LostTrnKeepsTheTwoPeriodsApart) {
    // A service period of one day and a processing period of everything: only the day's services,
    // whatever day they were received; swapping the periods would give another set.
    TEXLGETLOSTTrn* m = nullptr;
    auto ref = Create(m);
    ref->SetPeriod(EncodeDate(2026, 3, 9), EncodeDateTime(2026, 3, 9, 23, 59, 59));
    m->DateStart = EncodeDate(2020, 1, 1);
    m->DateEnd = EncodeDateTime(2030, 12, 31, 23, 59, 59);
    ref->Prepare();
    ASSERT_GT(m->DS.RecordCount(), 0);
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next())
        EXPECT_EQ(m->DS.FieldByName("DATEOF").AsString().substr(0, 10), "09.03.2026");
    auto proc = OpenLostTrn(OpenProc("GET_LOST_TRN"), EncodeDate(2026, 3, 9), EncodeDateTime(2026, 3, 9, 23, 59, 59),
                            m->DateStart, m->DateEnd);
    EXPECT_EQ(m->DS.RecordCount(), proc->RecordCount());
}

TEST_F(TLostSuspTest, LostTrnEmptyProcessingPeriodStillShowsItInTheHeader) {
    TEXLGETLOSTTrn* m = nullptr;
    auto ref = Create(m);
    m->DateStart = EncodeDate(2029, 1, 1);
    m->DateEnd = EncodeDate(2029, 1, 2);
    ref->Prepare();
    EXPECT_TRUE(ref->IsEmpty());
    EXPECT_EQ(m->DS.RecordCount(), 0);
    auto* dt3 = m->EXLRep.Dictionary().FindField("DT3");
    auto* dt4 = m->EXLRep.Dictionary().FindField("DT4");
    ASSERT_TRUE(dt3 && dt4);
    EXPECT_EQ(dt3->Value, FormatDateTime(m->DateTimeFormat, m->DateStart));
    EXPECT_EQ(dt4->Value, FormatDateTime(m->DateTimeFormat, m->DateEnd));
}

// The procedure's purchase pairs for the module's inputs.
std::unique_ptr<db::TOraStoredProc> OpenSuspicious(std::unique_ptr<db::TOraStoredProc> proc, int queryType,
                                                   int hoursSame, int hoursDiff) {
    proc->ParamByName("P_DATE_START").SetAsDateTime(EncodeDate(2020, 1, 1));
    proc->ParamByName("P_DATE_END").SetAsDateTime(EncodeDateTime(2030, 12, 31, 23, 59, 59));
    proc->ParamByName("P_HOURS_SAME_POS").SetAsInteger(hoursSame);
    proc->ParamByName("P_HOURS_DIFF_POS").SetAsInteger(hoursDiff);
    proc->ParamByName("P_QUERY_TYPE").SetAsInteger(queryType);
    proc->Open();
    return proc;
}

TEST_F(TLostSuspTest, SuspiciousTrnsPairsByKindWithTheMarkerWiped) {
    // Wide enough intervals that both kinds of pairs and money-service pairs occur in the test data.
    const int hoursSame = 48, hoursDiff = 24;
    struct TCase {
        int QueryType;
        bool Same, Diff; // the kinds of pair the report holds
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    const std::string same = rrstrTrnOnSamePOS.Ru, diff = rrstrTrnOnDiffPOS.Ru;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.QueryType);
        TEXLSuspiciousTrns* m = nullptr;
        auto ref = Create(m);
        m->QueryType = c.QueryType;
        m->HoursSamePos = hoursSame;
        m->HoursDiffPos = hoursDiff;
        std::string path = PrepareAndSave(ref, "SuspTrns" + std::to_string(c.QueryType) + ".xlsx");
        auto book = ReadBack(path, "SuspTrns");
        auto& s = book->Sheet(0);
        auto proc = OpenSuspicious(OpenProc("GET_SUSPICIOUS_TRANSACTIONS"), c.QueryType, hoursSame, hoursDiff);
        const int rows = proc->RecordCount();
        ASSERT_GT(rows, 0);
        ASSERT_EQ(m->DS.RecordCount(), rows);

        // The marker column is empty in the finished workbook.
        for (const auto& [address, cell] : lastPy_.Cells)
            EXPECT_FALSE(address[0] == 'A' && std::isdigit(static_cast<unsigned char>(address[1])) && !cell.Value.empty())
                << address;

        // Each kind opens with its title and the caption row (four rows), then two rows a pair.
        int r = 5, sameRows = 0, diffRows = 0, moneyPairs = 0;
        std::string kind;
        for (proc->First(); !proc->Eof(); proc->Next()) {
            std::string title = proc->FieldByName("query_type").AsInteger() == 0 ? same : diff;
            if (title != kind) {
                ASSERT_EQ(Text(s, "B" + std::to_string(r + 1)), title) << r;
                EXPECT_EQ(Text(s, "C" + std::to_string(r + 3)), rrstrabrPOS.Ru);
                kind = title;
                r += 4;
            }
            (title == same ? sameRows : diffRows)++;
            std::string first = std::to_string(r), second = std::to_string(r + 1);
            SCOPED_TRACE(first);
            ASSERT_EQ(Text(s, "B" + first), proc->FieldByName("gr_nomer").AsString());
            EXPECT_EQ(Text(s, "B" + second), proc->FieldByName("card_holder").AsString());
            EXPECT_EQ(Text(s, "C" + first), proc->FieldByName("pos_full_name").AsString());
            EXPECT_EQ(Text(s, "C" + second), proc->FieldByName("prev_pos_full_name").AsString());
            EXPECT_NEAR(Number(s, "D" + first), proc->FieldByName("date_of").AsDateTime(), 1e-6);
            EXPECT_NEAR(Number(s, "D" + second), proc->FieldByName("prev_date").AsDateTime(), 1e-6);
            EXPECT_DOUBLE_EQ(Number(s, "E" + first), proc->FieldByName("amount").AsFloat());
            EXPECT_DOUBLE_EQ(Number(s, "E" + second), proc->FieldByName("prev_amount").AsFloat());
            EXPECT_DOUBLE_EQ(Number(s, "F" + first), proc->FieldByName("sumprice").AsFloat());
            EXPECT_DOUBLE_EQ(Number(s, "F" + second), proc->FieldByName("prev_sumprice").AsFloat());
            // Quantities of money-service pairs in cost digits, others in amount digits; sums always
            // in cost digits.
            bool money = proc->FieldByName("id_service").AsInteger() == 1;
            moneyPairs += money;
            for (const std::string& row : {first, second}) {
                EXPECT_EQ(Fmt("E" + row), money ? "#,##0.000" : "#,##0.00");
                EXPECT_EQ(Fmt("F" + row), "#,##0.000");
            }
            r += 2;
        }
        EXPECT_EQ(sameRows > 0, c.Same);
        EXPECT_EQ(diffRows > 0, c.Diff);
        if (c.QueryType == 2) {
            EXPECT_GT(moneyPairs, 0);
            EXPECT_LT(moneyPairs, rows);
        }
        EXPECT_DOUBLE_EQ(Number(s, "E" + std::to_string(r)), rows) << "the number of pairs under the last one";
    }
}

TEST_F(TLostSuspTest, SuspiciousTrnsRefusesIntervalsAndKindsTheProcedureRefuses) {
    struct TCase {
        int QueryType, HoursSame, HoursDiff;
    } cases[] = {{3, 1, 4}, {-1, 1, 4}, {2, 0, 4}, {2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.QueryType << " " << c.HoursSame << " " << c.HoursDiff);
        TEXLSuspiciousTrns* m = nullptr;
        auto ref = Create(m);
        m->QueryType = c.QueryType;
        m->HoursSamePos = c.HoursSame;
        m->HoursDiffPos = c.HoursDiff;
        EXPECT_ANY_THROW(ref->Prepare());
        EXPECT_EQ(m->DS.RecordCount(), 0);
    }
}

TEST_F(TLostSuspTest, OnlineTypesTurnoverGroupsServicesByTypeWithTotals) {
    TdmEXLOnlineTypesTurnover* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "OnlTypesTrnovr.xlsx");
    auto book = ReadBack(path, "OnlTypesTrnovr");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_ONL_TYPES_TURNOVER");
    proc->ParamByName("P_DATE_START").SetAsDateTime(EncodeDate(2020, 1, 1));
    proc->ParamByName("P_DATE_END").SetAsDateTime(EncodeDateTime(2030, 12, 31, 23, 59, 59));
    proc->Open();
    const int rows = proc->RecordCount();
    ASSERT_GT(rows, 0);
    ASSERT_EQ(m->DS.RecordCount(), rows);
    // Every row carries client key 0 and no client name.
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) {
        EXPECT_EQ(m->DS.FieldByName("ID_CLIENT").AsFloat(), 0);
        EXPECT_EQ(m->DS.FieldByName("CLIENT_NAME").AsString(), "");
    }
    // The marker column is empty in the finished workbook.
    for (const auto& [address, cell] : lastPy_.Cells)
        EXPECT_FALSE(address[0] == 'I' && std::isdigit(static_cast<unsigned char>(address[1]))) << address;

    // A type header, one row per service, the type's totals (two rows), then the next type; the
    // report total after the last.
    int r = 8, types = 0, money = 0, longNames = 0;
    std::string type;
    double typeSums[3] = {0, 0, 0}, allSums[3] = {0, 0, 0};
    const char* sumColumns[3] = {"E", "F", "G"};
    const char* sumFields[3] = {"before_sumprice", "after_sumprice", "after_discount"};
    auto closeType = [&] {
        std::string row = std::to_string(r);
        EXPECT_EQ(Text(s, "B" + row), rrstrTotal.Ru) << row;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(Number(s, sumColumns[i] + row), typeSums[i], 1e-6) << sumColumns[i] << row;
            EXPECT_EQ(Fmt(sumColumns[i] + row), "#,##0.000") << sumColumns[i] << row;
            typeSums[i] = 0;
        }
        r += 2;
    };
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string t = proc->FieldByName("card_online_type").AsString();
        if (t != type) {
            if (!type.empty()) closeType();
            EXPECT_EQ(Text(s, "B" + std::to_string(r)), std::string(rrstrOnlineType.Ru) + ": " + t) << r;
            type = t;
            ++types;
            ++r;
        }
        std::string row = std::to_string(r);
        SCOPED_TRACE(row);
        std::string service = proc->FieldByName("service_name").AsString();
        longNames += service.size() > 40;
        ASSERT_EQ(Text(s, "C" + row), service);
        EXPECT_DOUBLE_EQ(Number(s, "B" + row), proc->FieldByName("id_service").AsInteger());
        EXPECT_DOUBLE_EQ(Number(s, "D" + row), proc->FieldByName("amount").AsFloat());
        bool one = proc->FieldByName("id_service").AsInteger() == 1;
        money += one;
        EXPECT_EQ(Fmt("D" + row), one ? "#,##0.000" : "#,##0.00");
        for (int i = 0; i < 3; ++i) {
            double v = proc->FieldByName(sumFields[i]).AsFloat();
            EXPECT_DOUBLE_EQ(Number(s, sumColumns[i] + row), v);
            EXPECT_EQ(Fmt(sumColumns[i] + row), "#,##0.000");
            typeSums[i] += v;
            allSums[i] += v;
        }
        ++r;
    }
    closeType();
    EXPECT_GT(types, 1);
    EXPECT_GT(money, 0);
    EXPECT_LT(money, rows);
    EXPECT_GT(longNames, 0) << "a service name longer than twenty letters is shown whole";
    std::string total = std::to_string(r);
    EXPECT_EQ(Text(s, "B" + total), rrstrTotalAll.Ru);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Number(s, sumColumns[i] + total), allSums[i], 1e-6) << sumColumns[i];
        EXPECT_EQ(Fmt(sumColumns[i] + total), "#,##0.000");
    }
}

TEST_F(TLostSuspTest, OnlineCardHistoryIgnoresThePeriodAndGroupsByClient) {
    TEXLOnlineCardHistory* m = nullptr;
    auto ref = Create(m);
    // A period of one day: the history is shown whole all the same, the header shows the day.
    const TDateTime from = EncodeDate(2026, 1, 5), to = EncodeDateTime(2026, 1, 5, 23, 59, 59);
    ref->SetPeriod(from, to);
    std::string path = PrepareAndSave(ref, "OnlCardHist.xlsx");
    auto book = ReadBack(path, "OnlCardHist");
    auto& s = book->Sheet(0);
    auto proc = OpenProc("GET_ONL_CARD_HISTORY");
    proc->ParamByName("P_DATE_START").SetAsDateTime(0);
    proc->ParamByName("P_DATE_END").SetAsDateTime(EncodeDate(2400, 1, 1));
    proc->Open();
    const int rows = proc->RecordCount();
    ASSERT_GT(rows, 1);
    ASSERT_EQ(m->DS.RecordCount(), rows);
    EXPECT_NE(Text(s, "B2").find(FormatDateTime(m->DateTimeFormat, from)), std::string::npos) << Text(s, "B2");
    EXPECT_NE(Text(s, "B2").find(FormatDateTime(m->DateTimeFormat, to)), std::string::npos) << Text(s, "B2");

    // Row 7 of the template lies outside every band: the first client follows the captions.
    int r = 7, clients = 0, inPeriod = 0, clientRows = 0;
    std::string client;
    auto closeClient = [&] {
        EXPECT_EQ(Text(s, "B" + std::to_string(r)), rrstrTotal.Ru) << r;
        EXPECT_DOUBLE_EQ(Number(s, "F" + std::to_string(r)), clientRows) << r;
        ++r;
    };
    for (proc->First(); !proc->Eof(); proc->Next()) {
        std::string name = proc->FieldByName("CLIENT_NAME").AsString();
        if (name != client) {
            if (!client.empty()) closeClient();
            ASSERT_EQ(Text(s, "C" + std::to_string(r)), name) << r;
            EXPECT_DOUBLE_EQ(Number(s, "B" + std::to_string(r)), proc->FieldByName("ID_CLIENT").AsInteger()) << r;
            client = name;
            clientRows = 0;
            ++clients;
            ++r;
        }
        std::string row = std::to_string(r);
        SCOPED_TRACE(row);
        TDateTime changed = proc->FieldByName("DATA_CHANGES").AsDateTime();
        inPeriod += changed >= from && changed <= to;
        ASSERT_EQ(Text(s, "B" + row), proc->FieldByName("CARD_NUM").AsString());
        EXPECT_NEAR(Number(s, "C" + row), changed, 1e-6);
        EXPECT_EQ(Text(s, "D" + row), proc->FieldByName("OPERATION_NAME").AsString());
        EXPECT_EQ(Text(s, "E" + row), proc->FieldByName("DETAIL").AsString());
        EXPECT_EQ(Text(s, "F" + row), proc->FieldByName("EMPLOYEE_NAME").AsString());
        ++clientRows;
        ++r;
    }
    closeClient();
    EXPECT_GT(clients, 1);
    EXPECT_LT(inPeriod, rows);
    EXPECT_EQ(Text(s, "B" + std::to_string(r)), rrstrTotalAll.Ru);
    EXPECT_DOUBLE_EQ(Number(s, "F" + std::to_string(r)), rows);
}

TEST(OnlineCardHistoryTextHeight, LinesOfAWrappedText) {
    const xlsx::TFontInfo font{"Arial", 10, false, false};
    // At 10 points a column width of 12.5 holds 12 characters a line (1.5 of padding).
    struct TCase {
        const char* Text;
        int Lines;
    } cases[] = {
        {"", 1},
        {"twelve chars", 1},
        {"twelve chars!", 2},          // one character too many
        {"aaaa bbbb cccc dddd", 2},    // breaks at the blank before "cccc"
        {"two\nlines", 2},
        {"aaaaaaaaaaaaaaaaaaaaaaaaa", 3}, // a word longer than a line breaks where the line ends
        {"ЖжЖжЖжЖжЖжЖж ЖжЖжЖжЖжЖжЖж", 2},  // letters, not bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TEXLOnlineCardHistory::WrappedTextHeight(c.Text, 12.5, font), std::ceil(c.Lines * 10 * 1.3 + 2.0))
            << c.Text;
    }
}

TEST_F(TLostSuspTest, OnlineCardHistoryFitsTheClientRowToALongName) {
    // One client of the history gets a name of several lines for the run; its header row grows,
    // the others keep one line.
    TEXLOnlineCardHistory* m = nullptr;
    auto ref = Create(m);
    auto first = OpenProc("GET_ONL_CARD_HISTORY");
    first->ParamByName("P_DATE_START").SetAsDateTime(0);
    first->ParamByName("P_DATE_END").SetAsDateTime(EncodeDate(2400, 1, 1));
    first->Open();
    ASSERT_FALSE(first->Eof());
    const int id = first->FieldByName("ID_CLIENT").AsInteger();
    const std::string oldName = first->FieldByName("CLIENT_NAME").AsString();
    const std::string longName = "ООО «" + std::string(oldName) + "» " +
                                 "Общество с ограниченной ответственностью по торговле топливом и смазочными материалами "
                                 "северо-западного региона";
    auto rename = [&](const std::string& name) {
        db::TOraQuery q;
        q.SetSession(session_);
        q.SetSQL("UPDATE HUB.CLIENTS SET NAME = :N WHERE ID_CLIENT = :ID");
        q.ParamByName("N").SetAsString(name);
        q.ParamByName("ID").SetAsInteger(id);
        q.Execute();
        session_->Commit();
    };
    rename(longName);
    std::string path;
    try {
        path = PrepareAndSave(ref, "OnlCardHistLongName.xlsx");
    } catch (...) {
        rename(oldName);
        throw;
    }
    rename(oldName);
    auto book = ReadBack(path, "OnlCardHist");
    auto& s = book->Sheet(0);
    int longRow = 0, shortRows = 0;
    double shortHeight = 0;
    for (int r = 7; r < m->LastBuiltRow2; ++r) {
        std::string name = Text(s, "C" + std::to_string(r));
        if (!s.Range("B" + std::to_string(r)).Value().IsNumeric() || name.empty()) continue;
        if (name == longName) {
            longRow = r;
        } else {
            ++shortRows;
            if (shortHeight == 0) shortHeight = s.RowHeight(r);
            EXPECT_EQ(s.RowHeight(r), shortHeight) << r;
        }
    }
    ASSERT_GT(longRow, 0);
    ASSERT_GT(shortRows, 0);
    EXPECT_EQ(shortHeight, std::ceil(10 * 1.3 + 2.0)) << "a short name stays on one line";
    // The merged name cell (C:F, about 107 characters of width) needs two lines for the long name.
    EXPECT_EQ(s.RowHeight(longRow), std::ceil(2 * 10 * 1.3 + 2.0));
}

} // namespace
} // namespace hub
