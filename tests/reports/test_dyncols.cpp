// The turnover by goods category (a block of four columns per service, made at run time) and the
// cards without transactions (subtotal tables per service written after the build) end to end: each
// runs on a copy of the test database, saves its workbook, and the workbook is read back by our
// reader and by openpyxl and checked against SQL of our own over the base tables.
#include "tests/reports/ReportsFixture.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "outside/xlsx/CellRef.h"
#include "reports/uEXLCardWithoutTrn.h"
#include "reports/uEXLTurnoverByCategory.h"

namespace hub {
namespace {

class TDynColsTest : public TReportsTest {
protected:
    // Runs a statement on the suite's database copy.
    static void Exec(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session_);
        q.SetSQL(sql);
        q.Execute();
    }
    static std::unique_ptr<db::TOraQuery> Query(const std::string& sql) {
        auto q = std::make_unique<db::TOraQuery>();
        q->SetSession(session_);
        q->SetSQL(sql);
        q->Open();
        return q;
    }

    // A sale in a shift of its own opened on the day, at the first terminal of the first point, copied from a
    // sale of the test data with another service, price and quantity. The days lie after the test
    // data, so only the tests that ask for them see these sales.
    static void AddSale(const std::string& day, int service, double price, double amount) {
        Exec("INSERT INTO HUB.SHIFTS (ID_TERMINAL, NUM, DATE_OPEN) SELECT MIN(ID_TERMINAL), 1, '" + day +
             " 08:00:00' FROM HUB.TERMINALS WHERE ID_POS = (SELECT MIN(ID_POS) FROM HUB.POS)");
        Exec("INSERT INTO HUB.TRANSACTIONS (DATEOF, DATE_REC, ID_CARD, ID_CLIENT, CARD_EMITENT, POS_EMITENT, ID_POS, "
             "ID_TERMINAL, ID_SHIFT, ID_SERVICE, ID_OPERATION, PURSE_KIND, ID_PAYMENT_TYPE, AMOUNT, MASS, BEFORE_PRICE, "
             "BEFORE_SUMPRICE, AFTER_PRICE, AFTER_SUMPRICE, AFTER_DISCOUNT) "
             "SELECT '" + day + " 09:00:00', '" + day + " 09:00:00', t.ID_CARD, t.ID_CLIENT, t.CARD_EMITENT, "
             "t.POS_EMITENT, sh.ID_POS, sh.ID_TERMINAL, sh.ID_SHIFT, " + std::to_string(service) + ", t.ID_OPERATION, "
             "t.PURSE_KIND, t.ID_PAYMENT_TYPE, " + std::to_string(amount) + ", 0, " + std::to_string(price) + ", " +
             std::to_string(price * amount) + ", " + std::to_string(price) + ", " + std::to_string(price * amount) +
             ", 0 FROM (SELECT * FROM HUB.TRANSACTIONS ORDER BY ID_TRN LIMIT 1) t, "
             "(SELECT s.ID_SHIFT, s.ID_TERMINAL, m.ID_POS FROM HUB.SHIFTS s JOIN HUB.TERMINALS m "
             "ON m.ID_TERMINAL = s.ID_TERMINAL WHERE s.ID_SHIFT = (SELECT MAX(ID_SHIFT) FROM HUB.SHIFTS)) sh");
    }
};

// One service's figures in one row of the report, from the base tables.
struct TServiceCell {
    std::string Name;
    double Mass = 0, Amount = 0, Sum = 0, Price = 0;
    int Prices = 0;
};
struct TTurnoverRow {
    int64_t PosId = 0;
    std::string PosName, CtgId, CtgName;
    std::map<int64_t, TServiceCell> Services;
    double SumCost = 0;
};

// The turnover of the period per point and category, in the order of the report, and the services
// in order of first appearance.
std::vector<TTurnoverRow> ExpectedTurnover(db::TOraQuery& q, std::vector<int64_t>& services) {
    std::vector<TTurnoverRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        if (rows.empty() || rows.back().PosId != q.FieldByName("ID_POS").AsLargeInt() ||
            rows.back().CtgId != q.FieldByName("CTG_ID").AsString())
            rows.push_back({q.FieldByName("ID_POS").AsLargeInt(), q.FieldByName("FULL_NAME").AsString(),
                            q.FieldByName("CTG_ID").AsString(), q.FieldByName("CTG_NAME").AsString(), {}, 0});
        int64_t id = q.FieldByName("ID_SERVICE").AsLargeInt();
        if (std::find(services.begin(), services.end(), id) == services.end()) services.push_back(id);
        TServiceCell c{q.FieldByName("SRV_NAME").AsString(), q.FieldByName("MASS").AsFloat(),
                       q.FieldByName("AMOUNT").AsFloat(), q.FieldByName("SUMPRICE").AsFloat(),
                       q.FieldByName("PRICE").AsFloat(), q.FieldByName("PRICES").AsInteger()};
        // Several prices: the average price of what was sold.
        if (c.Prices > 1 && c.Amount != 0) c.Price = c.Sum / c.Amount;
        rows.back().Services[id] = c;
        rows.back().SumCost += c.Sum;
    }
    return rows;
}

std::unique_ptr<db::TOraQuery> TurnoverQuery(db::TOraSession* session, const std::string& from, const std::string& to) {
    auto q = std::make_unique<db::TOraQuery>();
    q->SetSession(session);
    q->SetSQL("SELECT t.ID_POS, p.FULL_NAME, s.CTG_ID, g.NAME AS CTG_NAME, t.ID_SERVICE, s.NAME AS SRV_NAME, "
              "SUM(t.MASS) AS MASS, SUM(t.AMOUNT) AS AMOUNT, SUM(t.AFTER_SUMPRICE) AS SUMPRICE, "
              "COUNT(DISTINCT t.AFTER_PRICE) AS PRICES, MIN(t.AFTER_PRICE) AS PRICE "
              "FROM HUB.TRANSACTIONS t JOIN HUB.SHIFTS sh ON sh.ID_SHIFT = t.ID_SHIFT "
              "JOIN HUB.POS p ON p.ID_POS = t.ID_POS JOIN HUB.SERVICES s ON s.ID_SERVICE = t.ID_SERVICE "
              "JOIN HUB.GOODS_CATEGORIES g ON g.CTG_ID = s.CTG_ID "
              "WHERE sh.DATE_OPEN BETWEEN :D1 AND :D2 "
              "GROUP BY t.ID_POS, s.CTG_ID, t.ID_SERVICE ORDER BY p.FULL_NAME, t.ID_POS, s.CTG_ID, t.ID_SERVICE");
    q->ParamByName("D1").SetAsString(from);
    q->ParamByName("D2").SetAsString(to);
    q->Open();
    return q;
}

std::string Col(int col) { return xlsx::ColumnLetters(col); }
std::string At(int col, int row) { return xlsx::CellName(row, col); }
// Column of the first cell of service k's block (k from 1).
int BlockColumn(int k) { return 4 * k; }

TEST_F(TDynColsTest, TurnoverOneBlockPerServiceWithRowsAndTotalsFromTheBaseTables) {
    TEXLTurnoverByCategory* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "TurnoverByCategory.xlsx");
    auto book = ReadBack(path, "TurnoverByCategory");
    auto& s = book->Sheet(0);

    std::vector<int64_t> services;
    auto q = TurnoverQuery(session_, "2020-01-01 00:00:00", "2030-12-31 23:59:59");
    auto rows = ExpectedTurnover(*q, services);
    const int n = static_cast<int>(services.size());
    ASSERT_GT(n, 4) << "the test data sells several services";
    ASSERT_EQ(m->ServiceIds(), services);
    ASSERT_EQ(m->DS.RecordCount(), static_cast<int>(rows.size()));
    ASSERT_EQ(m->DS.FieldCount(), 5 + 5 * n);
    EXPECT_EQ(m->Service1Name, "Денежные средства");

    // With n services the last column is 4n+5: the bands end there, the row total stands in 4n+4.
    const int last = 4 * n + 5;
    EXPECT_EQ(m->EXLRptMain.Bands().Find("Title")->Range(), "A1:" + Col(last) + "7");
    EXPECT_EQ(m->EXLRptMain.Bands().Find("Summary")->Range(), "A19:" + Col(last) + "30");
    EXPECT_LE(s.Dimension().Col2, last);
    EXPECT_EQ(Text(s, At(last - 1, 6)), rrstrSumTotal.Ru);
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        int c = BlockColumn(k);
        EXPECT_EQ(Text(s, At(c, 7)), rrstrPriceAtDiscount.Ru);
        EXPECT_EQ(Text(s, At(c + 1, 7)), rrstrMassKg.Ru);
        EXPECT_EQ(Text(s, At(c + 2, 7)), rrstrCount.Ru);
        EXPECT_EQ(Text(s, At(c + 3, 7)), rrstrCostAtDiscount.Ru);
        // The block's caption spans its four columns, and each column is as wide as the first.
        EXPECT_EQ(s.Range(At(c, 6)).MergeArea().Address(), At(c, 6) + ":" + At(c + 3, 6));
        EXPECT_DOUBLE_EQ(s.Range(At(c + 3, 1)).ColumnWidth(), s.Range("G1").ColumnWidth());
    }
    std::map<int64_t, std::string> names;
    for (const auto& row : rows)
        for (const auto& [id, cell] : row.Services) names[id] = cell.Name;
    for (int k = 1; k <= n; ++k) EXPECT_EQ(Text(s, At(BlockColumn(k), 6)), names[services[k - 1]]) << k;

    // Point header (two rows), then per category a hidden header, the data row and a hidden
    // footer; the point's footer; at the end the report total.
    std::map<int64_t, TServiceCell> pos, all;
    double posCost = 0, allCost = 0;
    auto checkTotals = [&](int r, const std::map<int64_t, TServiceCell>& sums, double cost) {
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            int c = BlockColumn(k);
            auto it = sums.find(services[k - 1]);
            double mass = it == sums.end() ? 0 : it->second.Mass, amount = it == sums.end() ? 0 : it->second.Amount,
                   sum = it == sums.end() ? 0 : it->second.Sum;
            EXPECT_TRUE(Text(s, At(c, r)).empty()) << "no total of prices";
            EXPECT_NEAR(s.Range(At(c + 1, r)).Value().IsEmptyOrNull() ? 0 : Number(s, At(c + 1, r)), mass, 0.05);
            EXPECT_NEAR(s.Range(At(c + 2, r)).Value().IsEmptyOrNull() ? 0 : Number(s, At(c + 2, r)), amount, 0.05);
            EXPECT_NEAR(s.Range(At(c + 3, r)).Value().IsEmptyOrNull() ? 0 : Number(s, At(c + 3, r)), sum, 0.05);
        }
        EXPECT_NEAR(Number(s, At(last - 1, r)), cost, 0.5);
    };
    int r = 8;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.PosName + " / " + row.CtgId);
        if (i == 0 || rows[i - 1].PosId != row.PosId) {
            ASSERT_EQ(Text(s, "B" + std::to_string(r)), std::string(rrstrabrPOS.Ru) + ": " + row.PosName);
            r += 2;
            pos.clear();
            posCost = 0;
        }
        EXPECT_TRUE(s.FindRow(r) && s.FindRow(r)->Hidden) << "the category header repeats the data row";
        ++r;
        EXPECT_EQ(Text(s, "B" + std::to_string(r)), row.CtgId);
        EXPECT_EQ(Text(s, "C" + std::to_string(r)), row.CtgName);
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            int c = BlockColumn(k);
            auto it = row.Services.find(services[k - 1]);
            if (it == row.Services.end()) {
                for (int j = 0; j < 4; ++j) EXPECT_TRUE(Text(s, At(c + j, r)).empty()) << At(c + j, r);
                continue;
            }
            const TServiceCell& e = it->second;
            EXPECT_NEAR(Number(s, At(c, r)), e.Price, 0.01);
            EXPECT_NEAR(Number(s, At(c + 1, r)), e.Mass, 0.005 * e.Prices + 1e-9);
            EXPECT_NEAR(Number(s, At(c + 2, r)), e.Amount, 0.005 * e.Prices + 1e-9);
            EXPECT_NEAR(Number(s, At(c + 3, r)), e.Sum, 0.005 * e.Prices + 1e-9);
            // Price in currency digits, mass in amount digits, the sum in cost digits; the quantity
            // of the money service is money.
            EXPECT_EQ(Fmt(At(c, r)), "#,##0.0");
            EXPECT_EQ(Fmt(At(c + 1, r)), "#,##0.00");
            EXPECT_EQ(Fmt(At(c + 2, r)), services[k - 1] == 1 ? "#,##0.000" : "#,##0.00");
            EXPECT_EQ(Fmt(At(c + 3, r)), "#,##0.000");
            for (auto* sums : {&pos, &all}) {
                auto& t = (*sums)[services[k - 1]];
                t.Mass += e.Mass;
                t.Amount += e.Amount;
                t.Sum += e.Sum;
            }
        }
        EXPECT_NEAR(Number(s, At(last - 1, r)), row.SumCost, 0.01 * row.Services.size() + 1e-9);
        EXPECT_EQ(Fmt(At(last - 1, r)), "#,##0.000");
        posCost += row.SumCost;
        allCost += row.SumCost;
        ++r;
        EXPECT_TRUE(s.FindRow(r) && s.FindRow(r)->Hidden);
        checkTotals(r, row.Services, row.SumCost);
        ++r;
        if (i + 1 == rows.size() || rows[i + 1].PosId != row.PosId) {
            EXPECT_EQ(Text(s, "B" + std::to_string(r)), std::string(rrstrTotal.Ru) + " " + rrstrabrPOS.Ru + ": " + row.PosName);
            checkTotals(r, pos, posCost);
            ++r;
        }
    }
    EXPECT_EQ(Text(s, "B" + std::to_string(r)), rrstrTotalAll.Ru);
    checkTotals(r, all, allCost);
    // The legend explains the issuer number the point names begin with, and nothing the sheet
    // does not show.
    std::string notes = Text(s, "B" + std::to_string(r + 2));
    EXPECT_NE(notes.find(rrstr_smb_Emitent.Ru), std::string::npos) << notes;
    EXPECT_EQ(notes.find(rrstr_smb_SignsOfValues1.Ru), std::string::npos) << notes;
    EXPECT_EQ(notes.find(rrstr_smb_POS.Ru), std::string::npos) << notes;
    EXPECT_EQ(Fmt(At(BlockColumn(1) + 2, r)), "#,##0.000") << "the money service's total";
    EXPECT_EQ(Fmt(At(BlockColumn(2) + 2, r)), "#,##0.00");
}

TEST_F(TDynColsTest, TurnoverBadInput) {
    // A day with one service; a day with the same service at two prices and a service whose name
    // holds quotes and a line break; a day with more services than a sheet has columns for.
    const std::string odd = "Кофе \"Бодрый\"\nбольшой";
    Exec("INSERT INTO HUB.SERVICES (ID_SERVICE, NAME, SHORT_NAME, ID_UNIT, CTG_ID, PRICE) VALUES "
         "(9001, '" + StringReplaceAll(odd, "'", "''") + "', 'Кофе', 3, '30', 200)");
    AddSale("2031-01-10", 3, 50, 10);
    AddSale("2031-01-10", 3, 50, 4);
    AddSale("2031-02-10", 3, 50, 10);
    AddSale("2031-02-11", 3, 60, 30);
    AddSale("2031-02-11", 9001, 200, 2);
    const int tooMany = 4095; // 4 * 4095 + 5 = 16385 columns, one more than a sheet has
    Exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < " + std::to_string(tooMany) +
         ") INSERT INTO HUB.SERVICES (ID_SERVICE, NAME, SHORT_NAME, ID_UNIT, CTG_ID, PRICE) "
         "SELECT 20000 + n, 'Услуга ' || n, 'У' || n, 3, '30', 1 FROM k");
    AddSale("2032-01-10", 3, 50, 1);
    Exec("UPDATE HUB.TRANSACTIONS SET ID_SERVICE = 20000 + 1 WHERE DATEOF = '2032-01-10 09:00:00'");
    Exec("INSERT INTO HUB.TRANSACTIONS (DATEOF, DATE_REC, ID_CARD, ID_CLIENT, CARD_EMITENT, POS_EMITENT, ID_POS, "
         "ID_TERMINAL, ID_SHIFT, ID_SERVICE, ID_OPERATION, PURSE_KIND, ID_PAYMENT_TYPE, AMOUNT, MASS, BEFORE_PRICE, "
         "BEFORE_SUMPRICE, AFTER_PRICE, AFTER_SUMPRICE, AFTER_DISCOUNT) "
         "SELECT t.DATEOF, t.DATE_REC, t.ID_CARD, t.ID_CLIENT, t.CARD_EMITENT, t.POS_EMITENT, t.ID_POS, "
         "t.ID_TERMINAL, t.ID_SHIFT, s.ID_SERVICE, t.ID_OPERATION, t.PURSE_KIND, t.ID_PAYMENT_TYPE, t.AMOUNT, t.MASS, "
         "t.BEFORE_PRICE, t.BEFORE_SUMPRICE, t.AFTER_PRICE, t.AFTER_SUMPRICE, t.AFTER_DISCOUNT FROM HUB.TRANSACTIONS t "
         "JOIN HUB.SERVICES s ON s.ID_SERVICE > 20001 WHERE t.DATEOF = '2032-01-10 09:00:00' AND t.ID_SERVICE = 20001");
    session_->Commit();

    struct TCase {
        const char* Name;
        TDateTime From, To;
        int Services;     // -1: refused
        int Rows;
    } cases[] = {
        {"no rows", EncodeDate(2029, 1, 1), EncodeDate(2029, 1, 31), 0, 0},
        {"one service", EncodeDate(2031, 1, 10), EncodeDate(2031, 1, 10), 1, 1},
        // The end date's whole day counts: the sales of the 11th are in, with a period ending at 00:00.
        {"two prices and an odd name", EncodeDate(2031, 2, 1), EncodeDate(2031, 2, 11), 2, 2},
        {"more services than columns", EncodeDate(2032, 1, 1), EncodeDate(2032, 1, 31), -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEXLTurnoverByCategory* m = nullptr;
        auto ref = Create(m);
        ref->SetPeriod(c.From, c.To);
        if (c.Services < 0) {
            try {
                ref->Prepare();
                ADD_FAILURE() << "more services than a sheet holds were not refused";
            } catch (const Exception& e) {
                std::string text = e.what();
                EXPECT_NE(text.find(std::to_string(tooMany)), std::string::npos) << text;
                EXPECT_NE(text.find("16384"), std::string::npos) << text;
                EXPECT_NE(text.find("АЗС"), std::string::npos) << "says what to do: " << text;
            }
            continue;
        }
        if (c.Rows == 0) {
            ref->Prepare();
            EXPECT_TRUE(m->ServiceIds().empty());
            EXPECT_TRUE(ref->IsEmpty());
            EXPECT_EQ(m->DS.FieldCount(), 5);
            EXPECT_FALSE(ref->Save((*folder_ / "TurnoverEmpty.xlsx").string()));
            EXPECT_FALSE(fs::exists(*folder_ / "TurnoverEmpty.xlsx"));
            continue;
        }
        std::string path = PrepareAndSave(ref, std::string("Turnover") + std::to_string(c.Services) + ".xlsx");
        ASSERT_EQ(static_cast<int>(m->ServiceIds().size()), c.Services);
        ASSERT_EQ(m->DS.RecordCount(), c.Rows);
        auto book = ReadBack(path, "TurnoverByCategory");
        auto& s = book->Sheet(0);
        const int last = 4 * c.Services + 5;
        EXPECT_EQ(m->EXLRptMain.Bands().Find("MasterData")->Range(), "A13:" + Col(last) + "13");
        EXPECT_LE(s.Dimension().Col2, last);
        // Title (7 rows), point header (2), hidden category header, the data row.
        const std::string data = "11";
        // The header's period ends with the last day's end, as the sales read do.
        EXPECT_NE(Text(s, "B2").find(FormatDateTime(m->DateTimeFormat, EndOfTheDay(c.To))), std::string::npos)
            << Text(s, "B2");
        if (c.Services == 1) {
            EXPECT_EQ(last, 9);
            EXPECT_EQ(Text(s, "D6"), "Бензин АИ-95");
            EXPECT_DOUBLE_EQ(Number(s, "D" + data), 50);
            EXPECT_DOUBLE_EQ(Number(s, "F" + data), 14);
            EXPECT_DOUBLE_EQ(Number(s, "G" + data), 700);
            EXPECT_DOUBLE_EQ(Number(s, "H" + data), 700);
        } else {
            // The same service at two prices: quantities and sums add up and agree with the row
            // total; the price is the average price.
            EXPECT_EQ(Text(s, "D6"), "Бензин АИ-95");
            EXPECT_EQ(Text(s, "H6"), odd);
            EXPECT_DOUBLE_EQ(Number(s, "F" + data), 40);
            EXPECT_DOUBLE_EQ(Number(s, "G" + data), 2300);
            EXPECT_DOUBLE_EQ(Number(s, "D" + data), 57.5);
            EXPECT_DOUBLE_EQ(Number(s, "L" + data), 2300);
            // The coffee is in another category: its own row, the petrol block empty there.
            EXPECT_EQ(Text(s, "C14"), "Сопутствующие товары");
            EXPECT_TRUE(Text(s, "G14").empty());
            EXPECT_DOUBLE_EQ(Number(s, "J14"), 2);
            EXPECT_DOUBLE_EQ(Number(s, "L14"), 400);
        }
    }
}

// The cards of the test data not served for six months before the report date, with their purse
// balances, from the base tables, in the report's order.
struct TCardRow {
    int TypeCard = 0, Who = 0;
    int64_t Client = 0;
    std::string ClientName, GrafNum, State, Service;
    double Balance = 0, Price = 0, BalanceSum = 0;
};

// With lastFrom, only cards last served on or after it.
std::vector<TCardRow> ExpectedCards(db::TOraSession* session, const std::string& dayEnd, const std::string& bound,
                                    const std::string& lastFrom = "") {
    db::TOraQuery q;
    q.SetSession(session);
    q.SetSQL("SELECT st.IS_ACTIVE AS TYPE_CARD, CASE WHEN cl.WHO = 3 THEN 2 ELSE 1 END AS WHO, cl.ID_CLIENT, "
             "cl.NAME AS CLIENT_NAME, CAST(c.GRAF_NUM AS TEXT) AS GRAFNUM, st.NAME AS STATE, "
             "sv.NAME || CASE p.PURSE_KIND WHEN 2 THEN ' (ЭКФЦ)' ELSE ' (ЭК)' END AS SERVICE, p.BALANCE, "
             "COALESCE(p.FIXED_PRICE, sv.PRICE) AS PRICE "
             "FROM HUB.CARDS c JOIN HUB.CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT "
             "JOIN HUB.CARD_STATES st ON st.ID_STATE = c.ID_STATE "
             "JOIN HUB.PURSES p ON p.ID_CARD = c.ID_CARD AND p.PURSE_KIND IN (1, 2) AND p.BALANCE > 0 "
             "JOIN HUB.SERVICES sv ON sv.ID_SERVICE = p.ID_SERVICE "
             "WHERE c.DATE_WITHDRAW IS NULL AND c.DATE_ISSUE <= :E AND NOT EXISTS (SELECT 1 FROM HUB.TRANSACTIONS t "
             "WHERE t.ID_CARD = c.ID_CARD AND t.DATEOF >= :B AND t.DATEOF <= :E) "
             "AND (:F = '' OR EXISTS (SELECT 1 FROM HUB.TRANSACTIONS t WHERE t.ID_CARD = c.ID_CARD "
             "AND t.DATEOF >= :F AND t.DATEOF <= :E)) "
             "ORDER BY 1 DESC, 2, cl.NAME, cl.ID_CLIENT, c.GRAF_NUM, sv.ID_SERVICE");
    q.ParamByName("E").SetAsString(dayEnd);
    q.ParamByName("B").SetAsString(bound);
    q.ParamByName("F").SetAsString(lastFrom);
    q.Open();
    std::vector<TCardRow> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.push_back({q.FieldByName("TYPE_CARD").AsInteger(), q.FieldByName("WHO").AsInteger(),
                        q.FieldByName("ID_CLIENT").AsLargeInt(), q.FieldByName("CLIENT_NAME").AsString(),
                        q.FieldByName("GRAFNUM").AsString(), q.FieldByName("STATE").AsString(),
                        q.FieldByName("SERVICE").AsString(), q.FieldByName("BALANCE").AsFloat(),
                        q.FieldByName("PRICE").AsFloat(),
                        std::round(q.FieldByName("BALANCE").AsFloat() * q.FieldByName("PRICE").AsFloat() * 100) / 100});
    return rows;
}

// Subtotals per service in order of first appearance.
struct TSubtotal {
    std::string Service;
    double Balance = 0, Sum = 0;
};
void AddTo(std::vector<TSubtotal>& table, const TCardRow& row) {
    auto it = std::find_if(table.begin(), table.end(), [&](const TSubtotal& t) { return t.Service == row.Service; });
    if (it == table.end()) {
        table.push_back({row.Service, row.Balance, row.BalanceSum});
    } else {
        it->Balance += row.Balance;
        it->Sum += row.BalanceSum;
    }
}

TEST_F(TDynColsTest, CardWithoutTrnRowsAndSubtotalTablesUnderEveryFooter) {
    // A client name with quotes and a line break travels whole into its header.
    const std::string odd = "ООО \"Рога и копыта\"\nфилиал";
    Exec("UPDATE HUB.CLIENTS SET NAME = '" + odd + "' WHERE ID_CLIENT = "
         "(SELECT c.ID_CLIENT FROM HUB.CARDS c JOIN HUB.PURSES p ON p.ID_CARD = c.ID_CARD AND p.BALANCE > 0 "
         "AND p.PURSE_KIND IN (1, 2) WHERE c.DATE_WITHDRAW IS NULL AND NOT EXISTS (SELECT 1 FROM HUB.TRANSACTIONS t "
         "WHERE t.ID_CARD = c.ID_CARD) ORDER BY c.ID_CARD LIMIT 1)");
    session_->Commit();

    TEXLCardWithoutTrn* m = nullptr;
    auto ref = Create(m);
    m->DateOf = EncodeDate(2026, 11, 30);
    m->PeriodLength = 6;
    m->PeriodMeasurement = "M";
    m->UseDateBegin = 0;
    m->DateBegin = EncodeDate(2026, 1, 1);
    std::string path = PrepareAndSave(ref, "CardWithoutTrn.xlsx");
    auto book = ReadBack(path, "CardWithoutTrn");
    auto& s = book->Sheet(0);

    auto rows = ExpectedCards(session_, "2026-11-30 23:59:59", "2026-05-30 00:00:00");
    ASSERT_GT(rows.size(), 10u);
    ASSERT_EQ(m->DS.RecordCount(), static_cast<int>(rows.size()));
    std::set<int> types, kinds;
    for (const auto& row : rows) {
        types.insert(row.TypeCard);
        kinds.insert(row.Who);
    }
    ASSERT_EQ(types.size(), 2u) << "active and inactive cards";
    ASSERT_EQ(kinds.size(), 2u) << "firms and private persons";
    EXPECT_NE(Text(s, "B2").find(DateToStr(m->DateOf)), std::string::npos) << Text(s, "B2");

    auto name = [](const TCardRow& row, bool kind) {
        return std::string(kind ? (row.Who == 2 ? rrstrPrivatePersons.Ru : rrstrFirms.Ru)
                                : (row.TypeCard == 1 ? rrstrActiveCards.Ru : rrstrNotActiveCards.Ru));
    };
    // A footer: the caption with the group's name and the table's captions, one line per service,
    // then a spacer row.
    auto checkTable = [&](int& r, const std::string& caption, const std::vector<TSubtotal>& table) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(Text(s, "B" + std::to_string(r)), caption);
        EXPECT_TRUE(Text(s, "A" + std::to_string(r)).empty()) << "the filter text is cleared";
        EXPECT_EQ(Text(s, "G" + std::to_string(r)), rrstrService.Ru);
        EXPECT_TRUE(Text(s, "J" + std::to_string(r)).empty()) << "no total over services of different units";
        ++r;
        for (const auto& t : table) {
            std::string row = std::to_string(r);
            EXPECT_EQ(Text(s, "G" + row), t.Service) << row;
            EXPECT_NEAR(Number(s, "H" + row), t.Balance, 1e-6) << row;
            EXPECT_NEAR(Number(s, "I" + row), t.Sum, 1e-6) << row;
            EXPECT_EQ(Fmt("H" + row), "#,##0.00");
            EXPECT_EQ(Fmt("I" + row), "#,##0.000");
            ++r;
        }
        EXPECT_TRUE(Text(s, "G" + std::to_string(r)).empty()) << "one line per service, no more";
        ++r;
    };
    const std::string totalBy = std::string(rrstrTotalBy.Ru) + ": ";
    std::vector<TSubtotal> kindTable, typeTable, allTable;
    int r = 8, tables = 0;
    bool oddSeen = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const TCardRow* prev = i ? &rows[i - 1] : nullptr;
        SCOPED_TRACE(row.GrafNum);
        if (!prev || prev->TypeCard != row.TypeCard) {
            ASSERT_EQ(Text(s, "B" + std::to_string(r++)), name(row, false));
        }
        if (!prev || prev->TypeCard != row.TypeCard || prev->Who != row.Who) {
            ASSERT_EQ(Text(s, "B" + std::to_string(r++)), name(row, true));
        }
        if (!prev || prev->TypeCard != row.TypeCard || prev->Who != row.Who || prev->Client != row.Client) {
            if (row.ClientName == odd) {
                oddSeen = true;
                EXPECT_GE(s.RowHeight(r), 2 * 12) << "both lines of the merged header show";
            }
            ASSERT_EQ(Text(s, "B" + std::to_string(r++)), std::string(rrstrClient.Ru) + ": " + row.ClientName);
        }
        std::string d = std::to_string(r++);
        EXPECT_EQ(Text(s, "B" + d), row.GrafNum);
        EXPECT_EQ(Text(s, "C" + d), row.State);
        EXPECT_EQ(Text(s, "G" + d), row.Service);
        EXPECT_DOUBLE_EQ(Number(s, "H" + d), row.Balance);
        EXPECT_DOUBLE_EQ(Number(s, "I" + d), row.Price);
        EXPECT_NEAR(Number(s, "J" + d), row.BalanceSum, 1e-9);
        EXPECT_EQ(Fmt("H" + d), "#,##0.00");
        EXPECT_EQ(Fmt("I" + d), "#,##0.0");
        EXPECT_EQ(Fmt("J" + d), "#,##0.000");
        for (auto* t : {&kindTable, &typeTable, &allTable}) AddTo(*t, row);
        const TCardRow* next = i + 1 < rows.size() ? &rows[i + 1] : nullptr;
        if (!next || next->TypeCard != row.TypeCard || next->Who != row.Who) {
            checkTable(r, totalBy + name(row, true), kindTable);
            kindTable.clear();
            ++tables;
        }
        if (!next || next->TypeCard != row.TypeCard) {
            checkTable(r, totalBy + name(row, false), typeTable);
            typeTable.clear();
            ++tables;
        }
    }
    EXPECT_TRUE(oddSeen) << "the client with the odd name has a card without service";
    EXPECT_EQ(static_cast<int>(m->Footers().size()), tables);
    // The report total per service.
    EXPECT_EQ(Text(s, "G" + std::to_string(r)), rrstrService.Ru);
    checkTable(r, rrstrTotalAll.Ru, allTable);
    EXPECT_EQ(m->DS_Total.RecordCount(), static_cast<int>(allTable.size()));
}

TEST_F(TDynColsTest, CardWithoutTrnInputsReachTheProcedureAndNoCardsMeansNoData) {
    struct TCase {
        const char* Name;
        TDateTime DateOf;
        double Length;
        const char* Measure;
        int UseBegin;
        TDateTime Begin;
        std::string DayEnd, Bound, LastFrom; // the own SQL's bounds; LastFrom: last service on or after
    } cases[] = {
        {"ninety days", EncodeDate(2026, 11, 30), 90, "D", 0, 0, "2026-11-30 23:59:59", "2026-09-01 00:00:00", ""},
        {"a year", EncodeDate(2026, 11, 30), 1, "Y", 0, 0, "2026-11-30 23:59:59", "2025-11-30 00:00:00", ""},
        {"served since a date", EncodeDate(2026, 11, 30), 3, "M", 1, EncodeDate(2026, 1, 1), "2026-11-30 23:59:59",
         "2026-08-30 00:00:00", "2026-01-01 00:00:00"},
        {"before the data", EncodeDate(2019, 1, 1), 1, "M", 0, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEXLCardWithoutTrn* m = nullptr;
        auto ref = Create(m);
        m->DateOf = c.DateOf;
        m->PeriodLength = c.Length;
        m->PeriodMeasurement = c.Measure;
        m->UseDateBegin = c.UseBegin;
        m->DateBegin = c.Begin;
        ref->Prepare();
        if (c.DayEnd.empty()) {
            EXPECT_TRUE(ref->IsEmpty());
            EXPECT_EQ(m->DS_2.RecordCount() + m->DS_3.RecordCount() + m->DS_Total.RecordCount(), 0);
            EXPECT_FALSE(ref->Save((*folder_ / "CardWithoutTrnEmpty.xlsx").string()));
            EXPECT_TRUE(m->Footers().empty());
            continue;
        }
        auto rows = ExpectedCards(session_, c.DayEnd, c.Bound, c.LastFrom);
        EXPECT_GT(rows.size(), 0u);
        EXPECT_EQ(m->DS.RecordCount(), static_cast<int>(rows.size()));
        // Subtotals: per card type, client kind and service; per card type and service; per service.
        std::set<std::string> k2, k3, kt;
        for (const auto& row : rows) {
            k2.insert(std::to_string(row.TypeCard) + "/" + std::to_string(row.Who) + "/" + row.Service);
            k3.insert(std::to_string(row.TypeCard) + "/" + row.Service);
            kt.insert(row.Service);
        }
        EXPECT_EQ(m->DS_2.RecordCount(), static_cast<int>(k2.size()));
        EXPECT_EQ(m->DS_3.RecordCount(), static_cast<int>(k3.size()));
        EXPECT_EQ(m->DS_Total.RecordCount(), static_cast<int>(kt.size()));
        for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) EXPECT_EQ(m->DS.FieldByName("AFTER_SUMPRICE").AsFloat(), 0);
    }
}

} // namespace
} // namespace hub
