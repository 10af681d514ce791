// The debtor and balance reports end to end: each runs on a copy of the test database, saves its
// workbook, and the workbook, read back by our reader and by openpyxl, is checked against queries
// of our own over the accounts, purses and clients (not the reports' procedures).
#include "tests/reports/ReportsFixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "FormReposit/uStdDictionary.h"
#include "outside/texts/uResourcePack.h"
#include "reports/EXLCardDebtorRep.h"
#include "reports/EXLClientDebtorRep.h"
#include "reports/uEXLBalanceAccountRep.h"
#include "reports/uEXLDebtorRep.h"

namespace hub {
namespace {

// The test suite's decimal places (ReportsFixture): amounts 2, cost 3.
const char* const kAmountFormat = "#,##0.00";
const char* const kCostFormat = "#,##0.000";
const char* const kMoney = "Денежные средства";

using TRows = std::vector<std::vector<Variant>>;

// A service line of a total block: its name and figures (null when the cell is empty).
struct TLine {
    std::string Service;
    Variant Balance, Account;
};

class TDebtorsTest : public TReportsTest {
protected:
    // Rows of a query of our own.
    static TRows Query(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session_);
        q.SetSQL(sql);
        q.Open();
        TRows rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<Variant> row;
            for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).AsVariant());
            rows.push_back(row);
        }
        return rows;
    }
    static void Exec(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session_);
        q.SetSQL(sql);
        q.Execute();
    }
    // Changes made by a test are undone when it ends.
    void TearDown() override { session_->Rollback(); }

    static bool Hidden(xlsx::TWorksheet& s, int row) {
        const xlsx::TRowInfo* r = s.FindRow(row);
        return r && r->Hidden;
    }
    static bool ColumnHidden(xlsx::TWorksheet& s, const std::string& col) {
        const xlsx::TColInfo* c = s.FindColumn(ColumnLetterToIndex(col));
        return c && (c->Hidden || c->Width == 0);
    }
    static std::string Col(int index) { return ColumnIndexToLetter(index); }
    static Variant Cell(xlsx::TWorksheet& s, const std::string& col, int row) {
        return s.Range(col + std::to_string(row)).Value();
    }
    // The row holding the text in the column, from row `from` on; 0 when none.
    static int FindRow(xlsx::TWorksheet& s, const std::string& col, const std::string& text, int from = 1) {
        for (int r = from; r <= s.RowCount(); ++r)
            if (Text(s, col + std::to_string(r)) == text) return r;
        return 0;
    }
    // The visible service lines below a caption row, until the first row without a service band
    // line (lines are the rows whose service cell is filled, up to `count` template lines).
    static std::vector<TLine> Lines(xlsx::TWorksheet& s, int captionRow, int count, const std::string& serviceCol,
                                    const std::string& balanceCol, const std::string& accountCol = "") {
        std::vector<TLine> lines;
        for (int r = captionRow + 1; r <= captionRow + count; ++r) {
            if (Hidden(s, r)) continue;
            TLine l;
            l.Service = Text(s, serviceCol + std::to_string(r));
            l.Balance = Cell(s, balanceCol, r);
            if (!accountCol.empty()) l.Account = Cell(s, accountCol, r);
            lines.push_back(l);
        }
        return lines;
    }
    // The report's totals per service name from rows (id, name, balance[, account]) as the sheet
    // shows them: fourteen lines by service key, then "others" (with sums only when the folded
    // lines are of one service).
    static std::vector<TLine> ExpectedTotals(const TRows& rows, bool withAccount = false) {
        std::vector<std::tuple<int64_t, std::string, double, double>> totals; // in first-seen order
        for (const auto& r : rows) {
            std::string name = r[1].AsString();
            auto it = std::find_if(totals.begin(), totals.end(), [&](auto& t) { return std::get<1>(t) == name; });
            double account = withAccount ? r[3].AsFloat() : 0;
            if (it == totals.end())
                totals.emplace_back(r[0].AsInt64(), name, r[2].AsFloat(), account);
            else {
                std::get<2>(*it) += r[2].AsFloat();
                std::get<3>(*it) += account;
            }
        }
        std::stable_sort(totals.begin(), totals.end(),
                         [](auto& a, auto& b) { return std::get<0>(a) < std::get<0>(b); });
        std::vector<TLine> lines;
        double balance = 0, account = 0;
        bool mixed = false;
        for (size_t i = 0; i < totals.size(); ++i) {
            auto& [id, name, b, a] = totals[i];
            if (i < 14) {
                lines.push_back({name, Variant(b), withAccount ? Variant(a) : Variant()});
                continue;
            }
            balance += b;
            account += a;
            mixed |= id != std::get<0>(totals[14]);
        }
        if (totals.size() > 14 && balance != 0)
            lines.push_back({rrstrOthers.Ru, mixed ? Variant() : Variant(balance),
                             mixed || !withAccount ? Variant() : Variant(account)});
        return lines;
    }
    static void ExpectLines(const std::vector<TLine>& got, const std::vector<TLine>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].Service);
            EXPECT_EQ(got[i].Service, want[i].Service);
            for (auto [g, w] : {std::pair{&got[i].Balance, &want[i].Balance}, {&got[i].Account, &want[i].Account}}) {
                EXPECT_EQ(g->IsEmptyOrNull(), w->IsEmptyOrNull());
                if (!g->IsEmptyOrNull() && !w->IsEmptyOrNull()) {
                    EXPECT_TRUE(g->IsNumeric()) << "a total is stored as a number";
                    EXPECT_NEAR(g->AsFloat(), w->AsFloat(), 1e-6);
                }
            }
        }
    }
    // The number format of a cell as openpyxl read it, without the sign sections.
    static std::string PlainFmt(const std::string& a) {
        std::string f = Fmt(a);
        if (!f.empty() && f[0] == '+') f = f.substr(1, f.find(';') - 1);
        return f;
    }
};

// Accounts of the debtor report: kind, group name, client, service key and name, balance; the
// range as the database reads it, fixed-price accounts left out.
std::string DebtorAccountsSql(double begin, double end) {
    return "SELECT cl.WHO, g.NAME, cl.NAME, a.ID_SERVICE, "
           "s.NAME || CASE WHEN a.IS_FIXED_PRICE = 1 THEN ' (ФЦ)' ELSE '' END, a.BALANCE, cl.ID_GROUP "
           "FROM HUB.ACCOUNTS a JOIN HUB.CLIENTS cl ON cl.ID_CLIENT = a.ID_CLIENT "
           "JOIN HUB.CLIENT_GROUPS g ON g.ID_GROUP = cl.ID_GROUP JOIN HUB.SERVICES s ON s.ID_SERVICE = a.ID_SERVICE "
           "WHERE a.IS_FIXED_PRICE = 0 AND a.BALANCE BETWEEN " +
           FloatToStrSep(begin, '.') + " AND " + FloatToStrSep(end, '.') +
           " ORDER BY cl.WHO, cl.ID_GROUP, cl.ID_CLIENT, a.ID_SERVICE";
}

// ---------------------------------------------------------------- the service totals

TEST(TServiceTotalsTest, FoldsTheServicesBeyondTheFourteenthIntoOthers) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int64_t, double>> Services; // key, balance; named by key
        size_t Lines;
        bool Others;
        Variant OthersBalance; // null: a line of different services, without a sum
    };
    auto keys = [](int from, int to, double balance) {
        std::vector<std::pair<int64_t, double>> v;
        for (int k = from; k <= to; ++k) v.emplace_back(k, balance);
        return v;
    };
    auto join = [](std::vector<std::pair<int64_t, double>> a, std::vector<std::pair<int64_t, double>> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const TCase cases[] = {
        {"fourteen services: no others", keys(1, 14, -1), 14, false, Variant()},
        {"fifteen: the fifteenth as others", keys(1, 15, -1), 15, true, Variant(-1.0)},
        {"two lines of one service beyond", join(keys(1, 14, -1), {{20, -2.5}, {20, -0.5}}), 15, true, Variant(-3.0)},
        {"different services beyond: no sum", join(keys(1, 14, -1), {{20, -2}, {21, -3}}), 15, true, Variant()},
        {"beyond summing to 0: no others", join(keys(1, 14, -1), {{20, -2}, {20, 2}}), 14, false, Variant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TServiceTotals t;
        // Given in reverse order: the lines are kept in order of their keys.
        for (auto it = c.Services.rbegin(); it != c.Services.rend(); ++it)
            t.Append(it->first, "S" + std::to_string(it->first), it->second, it->second * 10);
        t.FoldServicesIntoOthers("others");
        ASSERT_EQ(t.Rows.size(), c.Lines);
        EXPECT_EQ(t.Rows[0].IdService, 1);
        EXPECT_EQ(t.Rows[13].IdService, 14);
        if (!c.Others) continue;
        const TServiceTotal& o = t.Rows.back();
        EXPECT_EQ(o.IdService, kOthersServiceId);
        EXPECT_EQ(o.Service, "others");
        EXPECT_EQ(o.Mixed, c.OthersBalance.IsEmptyOrNull());
        if (!o.Mixed) {
            EXPECT_DOUBLE_EQ(o.Balance, c.OthersBalance.AsFloat());
            EXPECT_DOUBLE_EQ(o.Account, c.OthersBalance.AsFloat() * 10);
        }
    }
}

TEST(TServiceTotalsTest, SignedTextsReadBack) {
    TDecimalSeparatorScope comma(',');
    const std::pair<double, const char*> cases[] = {{1234.5, "+1234,5"}, {-12.25, "-12,25"}, {0, "0"}, {-0.0, "0"}};
    for (auto [value, text] : cases) {
        EXPECT_EQ(SignedNumberText(value), text);
        double back = 1;
        EXPECT_TRUE(ParseSignedNumber(text, back));
        EXPECT_DOUBLE_EQ(back, value);
    }
    double v;
    EXPECT_FALSE(ParseSignedNumber("", v));
    EXPECT_FALSE(ParseSignedNumber("+abc", v));
    EXPECT_EQ(SignedNumberFormat("#,##0.00"), "+#,##0.00;-#,##0.00;#,##0.00");
}

// ---------------------------------------------------------------- Должники-2 (TEXLDebtor)

TEST_F(TDebtorsTest, DebtorRowsGroupTotalsAndReportTotalsMatchTheAccounts) {
    TEXLDebtor* m = nullptr;
    auto ref = Create(m);
    // The window's defaults: amounts 0 to 99999999, by client, the report's totals shown.
    m->BeginRange = -99999999;
    m->EndRange = 0;
    m->ShowTotalByReport = true;
    std::string path = PrepareAndSave(ref, "Debtor.xlsx");
    auto book = ReadBack(path, "Debtor");
    auto& s = book->Sheet(0);
    TRows accounts = Query(DebtorAccountsSql(-99999999, 0));
    ASSERT_GT(accounts.size(), 20u);

    EXPECT_EQ(Text(s, "B2"), "Диапазон долга: от 0 до 99999999");
    // Data rows: the service and balance of every account, client details only in the client's
    // header line; the money service's balances in the cost format.
    std::multiset<std::pair<std::string, double>> want, got;
    for (const auto& a : accounts) want.insert({a[4].AsString(), a[5].AsFloat()});
    int dataRows = 0, clientHeaders = 0;
    for (int r = 9; r < m->LastBuiltRow2; ++r) {
        if (Hidden(s, r)) continue;
        bool bold = s.Range("I" + std::to_string(r)).Font().Bold;
        if (!Text(s, "I" + std::to_string(r)).empty() && !bold && Cell(s, "J", r).IsNumeric()) {
            ++dataRows;
            got.insert({Text(s, "I" + std::to_string(r)), Number(s, "J" + std::to_string(r))});
            EXPECT_EQ(Text(s, "D" + std::to_string(r)), "") << r;
            EXPECT_EQ(PlainFmt("J" + std::to_string(r)),
                      Text(s, "I" + std::to_string(r)) == kMoney ? kCostFormat : kAmountFormat)
                << r;
        } else if (!bold && !Text(s, "B" + std::to_string(r)).empty()) {
            ++clientHeaders;
        }
    }
    EXPECT_EQ(dataRows, static_cast<int>(accounts.size()));
    EXPECT_EQ(got, want);
    EXPECT_GT(clientHeaders, 5);

    // One footer per kind and group, in that order, with the group's totals per service (zero
    // balances add nothing and make no line).
    std::map<std::pair<int64_t, int64_t>, TRows> byGroup;
    std::vector<std::pair<int64_t, int64_t>> order;
    for (const auto& a : accounts) {
        std::pair<int64_t, int64_t> key{a[0].AsInt64(), a[6].AsInt64()};
        if (order.empty() || order.back() != key) order.push_back(key);
        if (a[5].AsFloat() != 0) byGroup[key].push_back({a[3], a[4], a[5]});
    }
    int row = 1, footerCount = 0;
    for (const auto& key : order) {
        SCOPED_TRACE(key.second);
        const auto& rows = byGroup[key];
        std::string groupName = Query("SELECT NAME FROM HUB.CLIENT_GROUPS WHERE ID_GROUP = " +
                                      std::to_string(key.second))[0][0].AsString();
        row = FindRow(s, "B", "Итого по группе: " + groupName, row + 1);
        ASSERT_GT(row, 0) << groupName;
        ++footerCount;
        // Lines in the order they came in, fourteen and "others".
        std::vector<TLine> wantLines;
        for (const auto& r : rows) {
            auto it = std::find_if(wantLines.begin(), wantLines.end(),
                                   [&](const TLine& l) { return l.Service == r[1].AsString(); });
            if (it != wantLines.end())
                it->Balance = Variant(it->Balance.AsFloat() + r[2].AsFloat());
            else
                wantLines.push_back({r[1].AsString(), r[2], Variant()});
        }
        ASSERT_LE(wantLines.size(), 14u) << "the test data has no group of more than fourteen services";
        ExpectLines(Lines(s, row + 1, 15, "I", "J"), wantLines);
    }
    EXPECT_EQ(footerCount, static_cast<int>(order.size()));

    // The report's totals by service name, with the leading "+" shown by the number format.
    int caption = FindRow(s, "B", "Итого по услугам:");
    ASSERT_GT(caption, row);
    TRows nonZero;
    for (const auto& a : accounts)
        if (a[5].AsFloat() != 0) nonZero.push_back({a[3], a[4], a[5]});
    auto want2 = ExpectedTotals(nonZero);
    ExpectLines(Lines(s, caption, 15, "I", "J"), want2);
    // The dictionary holds the totals as signed texts, the lines beyond them empty.
    auto& dict = m->EXLRptMain.Dictionary();
    EXPECT_EQ(dict.FieldByName("CAPTIONITOG").Value, "Итого по услугам:");
    EXPECT_EQ(dict.FieldByName("SERVICE_1").Value, kMoney);
    EXPECT_EQ(dict.FieldByName("BALANCE_1").Value, FloatToStr(want2[0].Balance.AsFloat()));
    EXPECT_EQ(dict.FieldByName("BALANCE_1").Value.substr(0, 1), "-");
    EXPECT_EQ(dict.FieldByName("SERVICE_15").Value, "");
    EXPECT_EQ(dict.FieldByName("GROUPBALANCE_1").Value, "");
    for (int r = caption + 1; r <= caption + 15; ++r) {
        if (Hidden(s, r) || Text(s, "I" + std::to_string(r)) == rrstrOthers.Ru) continue;
        std::string f = Fmt("J" + std::to_string(r));
        std::string plain = Text(s, "I" + std::to_string(r)) == kMoney ? kCostFormat : kAmountFormat;
        EXPECT_EQ(f, "+" + plain + ";-" + plain + ";" + plain) << r;
    }
    // No line adds the quantities of different services.
    EXPECT_EQ(FindRow(s, "B", "Итого"), 0);

    // Blocking date, manager and comment are hidden unless asked for.
    for (const char* c : {"E", "F", "L"}) EXPECT_TRUE(ColumnHidden(s, c)) << c;
    for (const char* c : {"D", "G", "H", "I", "J", "K", "M"}) EXPECT_FALSE(ColumnHidden(s, c)) << c;
}

TEST_F(TDebtorsTest, DebtorWithoutClientLevelSortedByNameShowsEveryColumnAndNoReportTotals) {
    TEXLDebtor* m = nullptr;
    auto ref = Create(m);
    // Amounts given the other way round: the module puts the range in order.
    m->BeginRange = 0;
    m->EndRange = -99999999;
    m->NoGroupByClients = true;
    m->SortByClientName = true;
    m->ShowCardStatus = true;
    m->ShowManagerOfClients = true;
    m->ShowBlockedDate = true;
    m->ShowTotalByReport = false;
    std::string path = PrepareAndSave(ref, "DebtorFlat.xlsx");
    auto book = ReadBack(path, "Debtor");
    auto& s = book->Sheet(0);
    TRows accounts = Query(DebtorAccountsSql(-99999999, 0));

    EXPECT_EQ(Text(s, "B2"), "Диапазон долга: от 0 до 99999999");
    for (const char* c : {"E", "F", "L"}) EXPECT_FALSE(ColumnHidden(s, c)) << c;
    // Each data row names its client; within a kind and group the clients follow their names.
    int dataRows = 0;
    std::string lastName, lastGroup;
    for (int r = 9; r < m->LastBuiltRow2; ++r) {
        std::string rs = std::to_string(r);
        if (Text(s, "I" + rs).empty() || s.Range("I" + rs).Font().Bold || !Cell(s, "J", r).IsNumeric()) {
            if (!Text(s, "B" + rs).empty()) lastName.clear(); // a group line
            continue;
        }
        ++dataRows;
        std::string name = Text(s, "D" + rs);
        EXPECT_FALSE(name.empty()) << r;
        // A comment longer than its column wraps, and its row grows to show it.
        if (Text(s, "E" + rs).size() > 40) {
            EXPECT_GT(s.RowHeight(r), 20) << r;
        }
        EXPECT_LE(db::CompareTextIgnoreCase(lastName, name), 0) << r;
        lastName = name;
    }
    EXPECT_EQ(dataRows, static_cast<int>(accounts.size()));
    EXPECT_EQ(FindRow(s, "B", "Итого по услугам:"), 0);
}

TEST_F(TDebtorsTest, DebtorRangeNamesTheSmallerAmountFirstAndKeepsOnlyItsBalances) {
    TEXLDebtor* m = nullptr;
    auto ref = Create(m);
    // The balances are today's whatever the period: an empty one changes nothing.
    ref->SetPeriod(EncodeDate(2026, 11, 1), EncodeDate(2026, 11, 1));
    // Operator amounts 100 and 5000.
    m->BeginRange = -5000;
    m->EndRange = -100;
    std::string path = PrepareAndSave(ref, "DebtorRange.xlsx");
    auto book = ReadBack(path, "Debtor");
    auto& s = book->Sheet(0);
    EXPECT_EQ(Text(s, "B2"), "Диапазон долга: от 100 до 5000");
    TRows accounts = Query(DebtorAccountsSql(-5000, -100));
    ASSERT_FALSE(accounts.empty());
    EXPECT_EQ(m->DS.RecordCount(), static_cast<int>(accounts.size()));
    for (m->DS.First(); !m->DS.Eof(); m->DS.Next()) {
        double b = m->DS.FieldByName("BALANCE").AsFloat();
        EXPECT_TRUE(b >= -5000 && b <= -100) << b;
    }
}

TEST_F(TDebtorsTest, DebtorGroupOfSixteenServicesFoldsTheLastTwoIntoOthers) {
    // Two new groups of one firm each, with sixteen accounts below zero: in the first the two last
    // lines are one service (with and without a fixed price), in the second two services.
    Exec("INSERT INTO HUB.CLIENT_GROUPS VALUES (901, 2, 'Группа А'), (902, 2, 'Группа Б')");
    for (int c : {901, 902})
        Exec("INSERT INTO HUB.CLIENTS (ID_CLIENT, WHO, ID_EMITENT, ID_GROUP, NAME, FULL_NAME, DATE_CREATED) VALUES (" +
             std::to_string(c) + ", 2, 1, " + std::to_string(c) + ", 'Клиент " + std::to_string(c) +
             "', 'Клиент', '2020-01-01 00:00:00')");
    int id = 90000;
    auto account = [&](int client, int service, int fixed, double balance) {
        Exec("INSERT INTO HUB.ACCOUNTS (ID_ACCOUNT, ID_CLIENT, ID_SERVICE, IS_FIXED_PRICE, BALANCE) VALUES (" +
             std::to_string(++id) + ", " + std::to_string(client) + ", " + std::to_string(service) + ", " +
             std::to_string(fixed) + ", " + FloatToStrSep(balance, '.') + ")");
    };
    for (int sv = 1; sv <= 11; ++sv) account(901, sv, 0, -sv);
    for (int sv = 2; sv <= 4; ++sv) account(901, sv, 1, -100 - sv);
    account(901, 12, 0, -12);
    account(901, 12, 1, -112);
    for (int sv = 1; sv <= 10; ++sv) account(902, sv, 0, -sv);
    for (int sv = 2; sv <= 5; ++sv) account(902, sv, 1, -100 - sv);
    account(902, 11, 0, -11);
    account(902, 12, 0, -12);
    // The report restricted to the two groups, as the window stores them.
    Exec("INSERT INTO HUB.X$TEMP_SECONDARY_ID VALUES ('ADMIN', 'REP_STAT_ID_GROUP', 901, 2), "
         "('ADMIN', 'REP_STAT_ID_GROUP', 902, 2)");

    TEXLDebtor* m = nullptr;
    auto ref = Create(m);
    m->BeginRange = -99999999;
    m->EndRange = 0;
    m->GroupCln = true;
    m->FpBalances = true;
    m->ShowTotalByReport = true;
    std::string path = PrepareAndSave(ref, "DebtorSixteen.xlsx");
    auto book = ReadBack(path, "Debtor");
    auto& s = book->Sheet(0);
    ASSERT_EQ(m->DS.RecordCount(), 32);

    int a = FindRow(s, "B", "Итого по группе: Группа А");
    int b = FindRow(s, "B", "Итого по группе: Группа Б");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    auto linesA = Lines(s, a + 1, 15, "I", "J");
    ASSERT_EQ(linesA.size(), 15u);
    EXPECT_EQ(linesA[0].Service, kMoney);
    EXPECT_EQ(PlainFmt("J" + std::to_string(a + 2)), kCostFormat);
    EXPECT_EQ(linesA[14].Service, rrstrOthers.Ru);
    EXPECT_DOUBLE_EQ(linesA[14].Balance.AsFloat(), -124);
    auto linesB = Lines(s, b + 1, 15, "I", "J");
    ASSERT_EQ(linesB.size(), 15u);
    EXPECT_EQ(linesB[14].Service, rrstrOthers.Ru);
    EXPECT_TRUE(linesB[14].Balance.IsEmptyOrNull()) << "litres and pieces are not added";

    // The report's totals: services 11, 12 and 12 at a fixed price are folded, without a sum.
    int caption = FindRow(s, "B", "Итого по услугам:");
    auto total = Lines(s, caption, 15, "I", "J");
    ASSERT_EQ(total.size(), 15u);
    EXPECT_EQ(total[14].Service, rrstrOthers.Ru);
    EXPECT_TRUE(total[14].Balance.IsEmptyOrNull());
    EXPECT_DOUBLE_EQ(total[0].Balance.AsFloat(), -2);
}

TEST_F(TDebtorsTest, DebtorWithoutRowsSavesNothing) {
    TEXLDebtor* m = nullptr;
    auto ref = Create(m);
    m->BeginRange = -99999999;
    m->EndRange = -99999998;
    ref->Prepare();
    EXPECT_TRUE(ref->IsEmpty());
    std::string target = (*folder_ / "DebtorEmpty.xlsx").string();
    EXPECT_FALSE(ref->Save(target));
    EXPECT_FALSE(fs::exists(target));
}

// ---------------------------------------------------------------- Должники (card and client)

// Negative purses and accounts, by our own queries: id, name, balance.
const char* const kNegativePursesSql =
    "SELECT p.ID_SERVICE, s.NAME || CASE WHEN p.PURSE_KIND = 2 THEN ' (ЭКФЦ)' ELSE '' END, p.BALANCE "
    "FROM HUB.PURSES p JOIN HUB.SERVICES s ON s.ID_SERVICE = p.ID_SERVICE "
    "JOIN HUB.CARDS c ON c.ID_CARD = p.ID_CARD JOIN HUB.CLIENTS cl ON cl.ID_CLIENT = c.ID_CLIENT "
    "WHERE p.BALANCE < 0 ORDER BY cl.WHO, cl.ID_CLIENT, c.GRAF_NUM, p.ID_SERVICE";
const char* const kNegativeAccountsSql =
    "SELECT a.ID_SERVICE, s.NAME || CASE WHEN a.IS_FIXED_PRICE = 1 THEN ' (ФЦ)' ELSE '' END, a.BALANCE "
    "FROM HUB.ACCOUNTS a JOIN HUB.SERVICES s ON s.ID_SERVICE = a.ID_SERVICE "
    "JOIN HUB.CLIENTS cl ON cl.ID_CLIENT = a.ID_CLIENT "
    "WHERE a.BALANCE < 0 ORDER BY cl.WHO, cl.ID_CLIENT, a.ID_SERVICE, a.IS_FIXED_PRICE";

struct TDebtorCase {
    const char* Name;
    bool Cards;         // TEXLCardDebtor, else TEXLClientDebtor
    bool GroupByClient;
    bool ShowManager;
    const char* Sheet;
    // Columns of the built sheet: service, balance, manager ("" when deleted), client name in the
    // data rows ("" when in a header line).
    const char* ServiceCol;
    const char* BalanceCol;
    const char* ManagerCol;
    const char* ClientCol;
    const char* LastCol; // the last column of the sheet
};

class TDebtorPairTest : public TDebtorsTest, public testing::WithParamInterface<TDebtorCase> {};

TEST_P(TDebtorPairTest, RowsColumnsAndTotalsMatchTheNegativeBalances) {
    const TDebtorCase& c = GetParam();
    TReportModuleRef ref;
    TEXLBaseRedoRadeReportDM* m = nullptr;
    if (c.Cards) {
        TEXLCardDebtor* cd = nullptr;
        ref = Create(cd);
        cd->GroupByClient = c.GroupByClient;
        cd->ShowManager = c.ShowManager;
        m = cd;
    } else {
        TEXLClientDebtor* cl = nullptr;
        ref = Create(cl);
        cl->GroupByClient = c.GroupByClient;
        cl->ShowManager = c.ShowManager;
        m = cl;
    }
    ref->SetTitle("Должники");
    std::string path = PrepareAndSave(ref, std::string(c.Name) + ".xlsx");
    auto book = ReadBack(path, c.Sheet);
    auto& s = book->Sheet(0);
    TRows rows = Query(c.Cards ? kNegativePursesSql : kNegativeAccountsSql);
    ASSERT_GT(rows.size(), 10u);

    // The title suffix once, although the header is filled twice.
    std::string suffix = c.Cards ? ".По картам." : ".По клиентам.";
    EXPECT_EQ(Text(s, "B1"), "Должники" + suffix);
    // Captions over the remaining columns.
    EXPECT_EQ(Text(s, std::string(c.ServiceCol) + "7"), "Услуга");
    EXPECT_EQ(Text(s, std::string(c.BalanceCol) + "7"), "Остаток");
    if (*c.ManagerCol) {
        EXPECT_EQ(Text(s, std::string(c.ManagerCol) + "7"), "Менеджер");
    }
    if (*c.ClientCol) {
        EXPECT_EQ(Text(s, std::string(c.ClientCol) + "7"), "Клиент");
    }
    EXPECT_TRUE(Text(s, std::string(1, static_cast<char>(c.LastCol[0] + 1)) + "7").empty());

    // Data rows in the order of the rows, the money service in the cost format.
    int first = FindRow(s, c.ServiceCol, "Услуга") + 1;
    int caption = FindRow(s, "B", "Итого по услугам:");
    ASSERT_GT(caption, first);
    size_t i = 0;
    for (int r = first; r < caption; ++r) {
        std::string rs = std::to_string(r);
        if (Text(s, c.ServiceCol + rs).empty() || !Cell(s, c.BalanceCol, r).IsNumeric()) {
            // A group line: the client's name and manager when grouped by client.
            continue;
        }
        ASSERT_LT(i, rows.size());
        EXPECT_EQ(Text(s, c.ServiceCol + rs), rows[i][1].AsString()) << r;
        EXPECT_NEAR(Number(s, c.BalanceCol + rs), rows[i][2].AsFloat(), 1e-9) << r;
        EXPECT_EQ(Fmt(c.BalanceCol + rs), rows[i][1].AsString() == kMoney ? kCostFormat : kAmountFormat) << r;
        if (*c.ClientCol) {
            EXPECT_FALSE(Text(s, c.ClientCol + rs).empty()) << r;
        }
        if (*c.ManagerCol && c.GroupByClient) {
            EXPECT_TRUE(Text(s, c.ManagerCol + rs).empty()) << r;
        }
        ++i;
    }
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(m->DS.RecordCount(), static_cast<int>(rows.size()));
    ExpectLines(Lines(s, caption, 15, c.ServiceCol, c.BalanceCol), ExpectedTotals(rows));
    // The legend explains the emitent's number in the header, and nothing the sheet does not show.
    bool legend = false;
    for (int r = caption + 1; r <= s.RowCount(); ++r) {
        std::string notes = Text(s, "B" + std::to_string(r));
        legend |= notes.find(rrstr_smb_Emitent.Ru) != std::string::npos;
        EXPECT_EQ(notes.find(rrstr_smb_FilialOfEmitent.Ru), std::string::npos);
    }
    EXPECT_TRUE(legend);

    // A second build finds the columns and bands already reshaped and gives the same sheet.
    std::string again = PrepareAndSave(ref, std::string(c.Name) + "Again.xlsx");
    auto book2 = ReadBack(again, c.Sheet);
    auto& s2 = book2->Sheet(0);
    ASSERT_EQ(s2.RowCount(), s.RowCount());
    for (int r = 1; r <= s.RowCount(); ++r)
        for (int col = 1; col <= 11; ++col) {
            if (r == 4) continue; // the moment the sheet was made
            std::string a = Col(col) + std::to_string(r);
            EXPECT_EQ(Text(s2, a), Text(s, a)) << a;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Debtors, TDebtorPairTest,
    testing::Values(TDebtorCase{"CardDebtorByClient", true, true, false, "CardDebtor", "E", "F", "", "", "F"},
                    TDebtorCase{"CardDebtorFlat", true, false, true, "CardDebtor", "F", "G", "H", "C", "H"},
                    TDebtorCase{"ClientDebtorByClient", false, true, true, "ClientDebtor", "D", "E", "F", "", "F"},
                    TDebtorCase{"ClientDebtorFlat", false, false, false, "ClientDebtor", "D", "E", "", "C", "E"}),
    [](const testing::TestParamInfo<TDebtorCase>& info) { return std::string(info.param.Name); });

TEST_F(TDebtorsTest, ClientDebtorHeaderLineGrowsForALongClientName) {
    // A name of 255 characters (a Cyrillic letter takes two bytes).
    std::string name;
    for (int k = 0; k < 25; ++k) name += "Общество ";
    name += "Конец";
    auto chars = [](const std::string& t) { return std::count_if(t.begin(), t.end(), [](char ch) { return (ch & 0xC0) != 0x80; }); };
    while (chars(name) < 255) name += "!";
    ASSERT_EQ(chars(name), 255);
    Exec("UPDATE HUB.CLIENTS SET NAME = '" + name + "' WHERE ID_CLIENT = (SELECT MIN(a.ID_CLIENT) FROM HUB.ACCOUNTS a "
         "WHERE a.BALANCE < 0)");
    TEXLClientDebtor* m = nullptr;
    auto ref = Create(m);
    m->GroupByClient = true;
    std::string path = PrepareAndSave(ref, "ClientDebtorLongName.xlsx");
    auto book = ReadBack(path, "ClientDebtor");
    auto& s = book->Sheet(0);
    int row = FindRow(s, "B", name);
    ASSERT_GT(row, 0) << "the whole name is shown";
    EXPECT_GT(s.RowHeight(row), 40);
}

// ---------------------------------------------------------------- Остатки на счетах

TEST_F(TDebtorsTest, BalanceAccountRowsAndBothTotalsMatchTheAccounts) {
    TEXLBalanceAccount* m = nullptr;
    auto ref = Create(m);
    std::string path = PrepareAndSave(ref, "BalanceAccount.xlsx");
    auto book = ReadBack(path, "BalanceAccount");
    auto& s = book->Sheet(0);
    // Accounts without a balance and without an amount ever put on them are left out.
    TRows rows = Query(
        "SELECT a.ID_SERVICE, s.NAME || CASE WHEN a.IS_FIXED_PRICE = 1 THEN ' (ФЦ)' ELSE '' END, a.BALANCE, "
        "COALESCE(ROUND(a.LAST_SUM * 10000) / 10000, 0), COALESCE(strftime('%d.%m.%Y', a.LAST_SUM_DATE), '') "
        "FROM HUB.ACCOUNTS a JOIN HUB.SERVICES s ON s.ID_SERVICE = a.ID_SERVICE "
        "JOIN HUB.CLIENTS cl ON cl.ID_CLIENT = a.ID_CLIENT "
        "WHERE NOT (a.BALANCE = 0 AND COALESCE(a.LAST_SUM, 0) = 0) "
        "ORDER BY cl.WHO, cl.ID_CLIENT, a.ID_SERVICE, a.IS_FIXED_PRICE");
    TRows skipped = Query("SELECT COUNT(*) FROM HUB.ACCOUNTS WHERE BALANCE = 0 AND COALESCE(LAST_SUM, 0) = 0");
    ASSERT_GT(skipped[0][0].AsInt64(), 0) << "the test data should have an empty account";
    ASSERT_GT(rows.size(), 100u);

    int caption = FindRow(s, "B", "Итого по услугам:");
    ASSERT_GT(caption, 0);
    size_t i = 0;
    for (int r = 8; r < caption; ++r) {
        std::string rs = std::to_string(r);
        if (Text(s, "F" + rs).empty() || !Cell(s, "G", r).IsNumeric()) continue;
        ASSERT_LT(i, rows.size());
        EXPECT_EQ(Text(s, "F" + rs), rows[i][1].AsString()) << r;
        EXPECT_NEAR(Number(s, "G" + rs), rows[i][2].AsFloat(), 1e-9) << r;
        std::string fmt = rows[i][1].AsString() == kMoney ? kCostFormat : kAmountFormat;
        if (rows[i][3].AsFloat() == 0) {
            EXPECT_TRUE(Cell(s, "H", r).IsEmptyOrNull()) << r;
        } else {
            EXPECT_NEAR(Number(s, "H" + rs), rows[i][3].AsFloat(), 1e-9) << r;
            EXPECT_EQ(Fmt("H" + rs), fmt) << r;
        }
        EXPECT_EQ(Text(s, "I" + rs), rows[i][4].AsString()) << r;
        EXPECT_EQ(Fmt("G" + rs), fmt) << r;
        ++i;
    }
    EXPECT_EQ(i, rows.size());
    TRows totals;
    for (const auto& r : rows) totals.push_back({r[0], r[1], r[2], r[3]});
    auto want = ExpectedTotals(totals, true);
    ExpectLines(Lines(s, caption, 15, "F", "G", "H"), want);
    ASSERT_FALSE(want.empty());
    std::string money = std::to_string(caption + 1);
    EXPECT_EQ(Text(s, "F" + money), kMoney);
    EXPECT_EQ(Fmt("G" + money), std::string("+") + kCostFormat + ";-" + kCostFormat + ";" + kCostFormat);
    EXPECT_EQ(Fmt("H" + money), std::string("+") + kCostFormat + ";-" + kCostFormat + ";" + kCostFormat);
}

} // namespace
} // namespace hub
