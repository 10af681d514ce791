// Card transactions by day and the transit reports end to end: each runs on a copy of the test
// database, saves its workbook, and the workbook is read back by our reader and by openpyxl and
// checked against queries over the base tables.
#include "tests/reports/ReportsFixture.h"

#include <cmath>
#include <set>

#include "outside/rtl/DateUtils.h"
#include "reports/EXLCardTrnDayRep.h"
#include "reports/EXLTranzitRep.h"
#include "reports/uEXLTranzitItog.h"

namespace hub {
namespace {

class TDayTransitTest : public TReportsTest {
protected:
    // The rows of a query over the base tables, each a list of values.
    static std::vector<std::vector<Variant>> Query(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session_);
        q.SetSQL(sql);
        q.Open();
        std::vector<std::vector<Variant>> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<Variant> row;
            for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).AsVariant());
            rows.push_back(std::move(row));
        }
        return rows;
    }
    static void Exec(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session_);
        q.SetSQL(sql);
        q.Execute();
        session_->Commit();
    }
    // Output rows whose cell in the column holds the text (a prefix of it with prefix set).
    static std::vector<int> RowsWith(xlsx::TWorksheet& s, const std::string& col, const std::string& text,
                                     int from, int to, bool prefix = false) {
        std::vector<int> rows;
        for (int r = from; r <= to; ++r) {
            std::string t = Text(s, col + std::to_string(r));
            if (prefix ? t.rfind(text, 0) == 0 : t == text) rows.push_back(r);
        }
        return rows;
    }
};

// Transactions of cards served more than 2 times a day at one point, sales only, as the report
// lists them: the threshold rule written out over TRANSACTIONS.
constexpr const char* kBusyCardsSql =
    "FROM (SELECT t.*, COUNT(*) OVER (PARTITION BY t.ID_CARD, substr(t.DATEOF, 1, 10), t.ID_POS) AS N "
    "      FROM HUB.TRANSACTIONS t WHERE t.ID_OPERATION = 1) x "
    "JOIN HUB.CARDS c ON c.ID_CARD = x.ID_CARD WHERE x.N > 2";

// ---------------------------------------------------------------- card transactions by day

TEST_F(TDayTransitTest, CardTrnDayListsTheBusyCardsGroupedByDayCardAndPoint) {
    TEXLCardTrnDay* m = nullptr;
    auto ref = Create(m);
    m->NumTrn = 2;
    m->Client = true;
    m->SetResOnly(false);
    std::string path = PrepareAndSave(ref, "CardTrnDay.xlsx");
    auto book = ReadBack(path, "CardTrnDay");
    auto& s = book->Sheet(0);

    auto expected = Query(std::string("SELECT COUNT(*), COUNT(DISTINCT substr(x.DATEOF, 1, 10) || '/' || c.GRAF_NUM), "
                                      "COUNT(DISTINCT substr(x.DATEOF, 1, 10)), ROUND(SUM(x.BEFORE_SUMPRICE), 6), "
                                      "ROUND(SUM(x.AFTER_DISCOUNT), 6), ROUND(SUM(x.AFTER_SUMPRICE), 6) ") +
                          kBusyCardsSql);
    const int rows = expected[0][0].AsInteger(), cardDays = expected[0][1].AsInteger(),
              days = expected[0][2].AsInteger();
    ASSERT_GT(rows, 10);
    EXPECT_EQ(m->DS.RecordCount(), rows);
    const int summary = m->LastBuiltRow2;

    // One data row per transaction: its date and time stands in column B.
    int dataRows = 0;
    for (int r = 8; r < summary; ++r)
        if (s.Range("B" + std::to_string(r)).Value().IsDate()) ++dataRows;
    EXPECT_EQ(dataRows, rows);
    // A footer per card and day and one per day; the report's money totals below the last one.
    EXPECT_EQ(RowsWith(s, "B", "Итого по карте ", 8, summary, true).size(), static_cast<size_t>(cardDays));
    EXPECT_EQ(RowsWith(s, "B", "Итого за ", 8, summary, true).size(), static_cast<size_t>(days));
    const std::string total = std::to_string(summary + 1);
    EXPECT_EQ(Text(s, "B" + total), "Итого по отчёту");
    EXPECT_NEAR(Number(s, "J" + total), expected[0][3].AsFloat(), 1e-6);
    EXPECT_NEAR(Number(s, "L" + total), expected[0][4].AsFloat(), 1e-6);
    EXPECT_NEAR(Number(s, "M" + total), expected[0][5].AsFloat(), 1e-6);
    EXPECT_TRUE(Text(s, "H" + total).empty()) << "quantities of different services are not added";
    // The number of services belongs to the totals-only mode: column N is gone.
    EXPECT_EQ(Text(s, "M7"), "Стоимость со скидкой");
    EXPECT_TRUE(Text(s, "N7").empty());
    EXPECT_EQ(Fmt("J" + total), "#,##0.000");
    // The legend explains the emitent numbers the sheet shows, and no balances it does not show.
    const std::string notes = Text(s, "B" + std::to_string(summary + 3));
    EXPECT_NE(notes.find("[0000]"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("задолженност"), std::string::npos) << notes;
}

// A case of the totals-only mode.
struct TResOnlyCase {
    bool Client;
};

class TCardTrnDayResOnlyTest : public TDayTransitTest, public testing::WithParamInterface<TResOnlyCase> {};

TEST_P(TCardTrnDayResOnlyTest, OneLinePerCardWithItsSumsAndServiceCount) {
    const bool client = GetParam().Client;
    TEXLCardTrnDay* m = nullptr;
    auto ref = Create(m);
    m->NumTrn = 2;
    m->Client = client;
    m->SetResOnly(true);
    std::string path = PrepareAndSave(ref, client ? "CardTrnDayTotals.xlsx" : "CardTrnDayTotalsNoClient.xlsx");
    auto book = ReadBack(path, "CardTrnDay");
    auto& s = book->Sheet(0);

    auto cards = Query(std::string("SELECT g.*, (SELECT NAME FROM HUB.CLIENTS WHERE ID_CLIENT = g.CLIENT) FROM ("
                                   "SELECT c.GRAF_NUM, COUNT(*), ROUND(SUM(x.BEFORE_SUMPRICE), 6), "
                                   "ROUND(SUM(x.AFTER_DISCOUNT), 6), ROUND(SUM(x.AFTER_SUMPRICE), 6), "
                                   "COUNT(DISTINCT x.ID_SERVICE), ROUND(SUM(x.AMOUNT), 6), MIN(x.ID_CLIENT) AS CLIENT ") +
                       kBusyCardsSql + " GROUP BY c.GRAF_NUM) g ORDER BY g.GRAF_NUM");
    ASSERT_GT(cards.size(), 3u);
    ASSERT_EQ(m->DS_2.RecordCount(), static_cast<int>(cards.size()));
    // The group rows are deleted: the card lines follow the captions (the template's spacer row 8
    // is no band's) and the summary follows them.
    EXPECT_EQ(m->LastBuiltRow2, 8 + static_cast<int>(cards.size()));
    double before = 0, discount = 0, after = 0;
    int count = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        const std::string r = std::to_string(8 + i);
        SCOPED_TRACE("row " + r);
        EXPECT_EQ(Number(s, "E" + r), cards[i][0].AsFloat());
        EXPECT_EQ(Number(s, "N" + r), cards[i][1].AsFloat());
        EXPECT_NEAR(Number(s, "J" + r), cards[i][2].AsFloat(), 1e-6);
        EXPECT_NEAR(Number(s, "L" + r), cards[i][3].AsFloat(), 1e-6);
        EXPECT_NEAR(Number(s, "M" + r), cards[i][4].AsFloat(), 1e-6);
        // A quantity only where the card took one service.
        if (cards[i][5].AsInteger() == 1)
            EXPECT_NEAR(Number(s, "H" + r), cards[i][6].AsFloat(), 1e-6);
        else
            EXPECT_TRUE(Text(s, "H" + r).empty());
        EXPECT_EQ(Text(s, "F" + r), client ? cards[i][8].AsString() : "");
        before += cards[i][2].AsFloat();
        discount += cards[i][3].AsFloat();
        after += cards[i][4].AsFloat();
        count += cards[i][1].AsInteger();
    }
    const std::string total = std::to_string(m->LastBuiltRow2);
    EXPECT_EQ(Text(s, "B" + total), "Итого по отчёту");
    EXPECT_NEAR(Number(s, "J" + total), before, 1e-6);
    EXPECT_NEAR(Number(s, "L" + total), discount, 1e-6);
    EXPECT_NEAR(Number(s, "M" + total), after, 1e-6);
    EXPECT_EQ(Number(s, "N" + total), count);
    EXPECT_TRUE(Text(s, "H" + total).empty());
    // The captions of the card line, and the count in the general format.
    EXPECT_TRUE(Text(s, "B7").empty()) << "no caption over the emptied time column";
    EXPECT_EQ(Text(s, "E7"), "Карта");
    EXPECT_EQ(Text(s, "F7"), "Клиент");
    EXPECT_EQ(Text(s, "G7"), "Держатель");
    EXPECT_EQ(Text(s, "N7"), "Количество обслуживаний");
    EXPECT_EQ(Fmt("N8"), "General");
    // The prices, the transaction's own columns, and the client without names, are hidden.
    for (const char* col : {"C", "D", "I", "K"})
        EXPECT_EQ(s.ColumnWidth(ColumnLetterToIndex(col)), 0) << col;
    EXPECT_EQ(s.ColumnWidth(ColumnLetterToIndex("F")) == 0, !client);
    // The template of this build holds the written expressions at the rows they moved to.
    auto& templ = m->EXLRptMain.TemplateSheet();
    EXPECT_EQ(templ.Text(9, 5), "#DS_2.GRAFNUM");
    EXPECT_EQ(templ.Text(9, 14), "#DS_2.SERVICE_COUNT");
    EXPECT_EQ(templ.Text(10, 13), "#SUM(DS_2.AFTER_SUMPRICE)");
    EXPECT_EQ(m->FindBand("MasterData")->Range(), "A9:N9");
    EXPECT_EQ(m->FindBand("Summary")->Range(), "A10:N20");
    EXPECT_EQ(m->FindBand("GroupHeader1"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Client, TCardTrnDayResOnlyTest, testing::Values(TResOnlyCase{true}, TResOnlyCase{false}),
                         [](const auto& info) { return info.param.Client ? "WithClient" : "WithoutClient"; });

TEST_F(TDayTransitTest, CardTrnDayAggregatesByCardWithoutAddingDifferentServices) {
    // Three transactions of one card (two services) and one of another, in mixed order.
    TEXLCardTrnDay* m = nullptr;
    auto ref = Create(m);
    ASSERT_TRUE(m->DS.Active());
    auto add = [&](double card, const char* service, double amount, double sum) {
        m->DS.AppendRecord({Variant(card), Variant("holder"), Variant::Date(0), Variant("point"), Variant(service),
                            Variant("sale"), Variant(amount), Variant(1.0), Variant(sum), Variant(1.0), Variant(0.5),
                            Variant(sum - 0.5), Variant::Date(0), Variant("client")});
    };
    add(200, "АИ-95", 10, 100);
    add(100, "АИ-95", 5, 50);
    add(100, "АИ-95", 7, 70);
    add(100, "ДТ", 9, 90);
    m->AggregateByCard();
    ASSERT_EQ(m->DS_2.RecordCount(), 2);
    struct {
        double Card, Sum;
        int Count;
        bool HasAmount;
    } const expected[] = {{100, 210, 3, false}, {200, 100, 1, true}};
    m->DS_2.First();
    for (const auto& e : expected) {
        EXPECT_EQ(m->DS_2.FieldByName("GRAFNUM").AsFloat(), e.Card);
        EXPECT_EQ(m->DS_2.FieldByName("BEFORE_SUMPRICE").AsFloat(), e.Sum);
        EXPECT_EQ(m->DS_2.FieldByName("AFTER_DISCOUNT").AsFloat(), 0.5 * e.Count);
        EXPECT_EQ(m->DS_2.FieldByName("SERVICE_COUNT").AsInteger(), e.Count);
        EXPECT_EQ(!m->DS_2.FieldByName("AMOUNT").IsNull(), e.HasAmount);
        m->DS_2.Next();
    }
}

TEST_F(TDayTransitTest, CardTrnDayWithoutRowsShowsTitleAndEmptyTotals) {
    TEXLCardTrnDay* m = nullptr;
    auto ref = Create(m);
    m->NumTrn = 1000;
    m->SetResOnly(true);
    ref->Prepare();
    EXPECT_TRUE(ref->IsEmpty());
    EXPECT_EQ(m->DS_2.RecordCount(), 0);
}

// ---------------------------------------------------------------- transit

// Own clients' cards at other emitents' points, as the transit reports count them.
constexpr const char* kTransitSql =
    "FROM HUB.TRANSACTIONS t JOIN HUB.POS p ON p.ID_POS = t.ID_POS JOIN HUB.CLIENTS cl ON cl.ID_CLIENT = t.ID_CLIENT "
    "WHERE t.CARD_EMITENT = 1 AND t.POS_EMITENT <> 1";

struct TTranzitCase {
    const char* Name;
    bool TotalEmit;
    bool ShowFilial;
};

class TTranzitTest : public TDayTransitTest, public testing::WithParamInterface<TTranzitCase> {};

TEST_P(TTranzitTest, RowsGroupsAndTotalsMatchTheTransactions) {
    const TTranzitCase& c = GetParam();
    TEXLTranzit* m = nullptr;
    auto ref = Create(m);
    m->SetTotalEmit(c.TotalEmit);
    m->ShowFilial = c.ShowFilial;
    std::string path = PrepareAndSave(ref, std::string("Tranzit") + c.Name + ".xlsx");
    auto book = ReadBack(path, "Tranzit");
    auto& s = book->Sheet(0);

    const std::string emitentKey = c.ShowFilial ? "p.ID_EMITENT || ', ' || p.ID_FILIAL" : "p.ID_EMITENT";
    auto expected = Query("SELECT COUNT(*), COUNT(DISTINCT t.ID_CLIENT), COUNT(DISTINCT t.ID_CLIENT || '/' || " +
                          emitentKey + "), ROUND(SUM(t.AFTER_SUMPRICE), 6), ROUND(SUM(t.AFTER_DISCOUNT), 6), " +
                          "COUNT(DISTINCT cl.WHO) " + kTransitSql);
    const int rows = expected[0][0].AsInteger();
    ASSERT_GT(rows, 10);
    EXPECT_EQ(m->DS.RecordCount(), rows);
    const int summary = m->LastBuiltRow2;
    int dataRows = 0;
    for (int r = 8; r < summary; ++r)
        if (s.Range("B" + std::to_string(r)).Value().IsDate()) ++dataRows;
    EXPECT_EQ(dataRows, rows);
    // Client footers always; the point-emitent footers only with their totals.
    EXPECT_EQ(RowsWith(s, "B", "Итого: Эмитент АЗС ", 8, summary, true).size(),
              c.TotalEmit ? static_cast<size_t>(expected[0][2].AsInteger()) : 0u);
    const auto emitentHeaders = RowsWith(s, "B", "Эмитент АЗС: ", 8, summary, true);
    EXPECT_EQ(emitentHeaders.size(), static_cast<size_t>(expected[0][2].AsInteger()));
    for (int r : emitentHeaders) {
        std::string text = Text(s, "B" + std::to_string(r)).substr(std::string("Эмитент АЗС: ").size());
        EXPECT_EQ(text.find(", ") != std::string::npos, c.ShowFilial) << text;
    }
    size_t clientFooters = 0;
    for (int r = 8; r < summary; ++r) {
        std::string t = Text(s, "B" + std::to_string(r));
        if (t.rfind("Итого: ", 0) == 0 && t.rfind("Итого: Эмитент АЗС ", 0) != 0) ++clientFooters;
    }
    EXPECT_EQ(clientFooters, static_cast<size_t>(expected[0][1].AsInteger()));
    // The categories of own clients: firms and private persons.
    EXPECT_EQ(RowsWith(s, "B", "Юридические лица", 8, summary).size() +
                  RowsWith(s, "B", "Физические лица", 8, summary).size(),
              static_cast<size_t>(expected[0][5].AsInteger()));
    const std::string total = std::to_string(summary);
    EXPECT_EQ(Text(s, "B" + total), "Итого по отчёту");
    EXPECT_NEAR(Number(s, "K" + total), expected[0][3].AsFloat(), 1e-6);
    EXPECT_NEAR(Number(s, "L" + total), expected[0][4].AsFloat(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Options, TTranzitTest,
                         testing::Values(TTranzitCase{"EmitentTotals", true, false},
                                         TTranzitCase{"NoEmitentTotals", false, false},
                                         TTranzitCase{"Filials", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TDayTransitTest, TranzitCategoryTexts) {
    const struct {
        int Who;
        const char* Text;
    } cases[] = {{2, "Юридические лица"}, {3, "Физические лица"}, {4, "Клиенты других эмитентов"}, {0, "Клиенты других эмитентов"}};
    for (const auto& c : cases) EXPECT_EQ(TranzitCategoryText(c.Who), c.Text) << c.Who;
}

struct TItogCase {
    const char* Name;
    bool ShowService;
};

class TTranzitItogTest : public TDayTransitTest, public testing::WithParamInterface<TItogCase> {};

TEST_P(TTranzitItogTest, RowsAndTotalsPerClientEmitentAndService) {
    const bool services = GetParam().ShowService;
    TEXLTranzitItog* m = nullptr;
    auto ref = Create(m);
    m->SetTotalEmit(true);
    m->ShowService = services;
    std::string path = PrepareAndSave(ref, std::string("TranzitItog") + GetParam().Name + ".xlsx");
    auto book = ReadBack(path, "TranzitItog");
    auto& s = book->Sheet(0);

    auto expected = Query(std::string("SELECT COUNT(DISTINCT t.ID_CLIENT || '/' || p.ID_EMITENT") +
                          (services ? " || '/' || t.ID_SERVICE" : "") +
                          "), COUNT(*), ROUND(SUM(t.AFTER_SUMPRICE), 6), COUNT(DISTINCT t.ID_CLIENT || '/' || "
                          "p.ID_EMITENT) " + kTransitSql);
    const int rows = expected[0][0].AsInteger();
    EXPECT_EQ(m->DS.RecordCount(), rows);
    const int summary = m->LastBuiltRow2;
    const std::string total = std::to_string(summary);
    EXPECT_EQ(Text(s, "B" + total), "Итого по отчёту");
    if (services) {
        // E service, F quantity, G count, H sum; one emitent footer per client and emitent.
        EXPECT_EQ(Text(s, "E7"), "Услуга");
        EXPECT_EQ(Number(s, "G" + total), expected[0][1].AsFloat());
        EXPECT_NEAR(Number(s, "H" + total), expected[0][2].AsFloat(), 1e-6);
        EXPECT_TRUE(Text(s, "F" + total).empty()) << "quantities of different services are not added";
        EXPECT_EQ(RowsWith(s, "B", "Итого: Эмитент АЗС ", 8, summary, true).size(),
                  static_cast<size_t>(expected[0][3].AsInteger()));
    } else {
        // Both service columns as drawn (E service, F quantity) are gone: the count moved to E,
        // the sum to F, and the emitent stands in each row's column D.
        EXPECT_EQ(Text(s, "E7"), "Количество транзакций");
        EXPECT_EQ(Text(s, "F7"), "Стоимость");
        EXPECT_EQ(Number(s, "E" + total), expected[0][1].AsFloat());
        EXPECT_NEAR(Number(s, "F" + total), expected[0][2].AsFloat(), 1e-6);
        EXPECT_TRUE(RowsWith(s, "B", "Итого: Эмитент АЗС ", 8, summary, true).empty());
        int dataRows = 0;
        for (int r = 8; r < summary; ++r)
            if (!Text(s, "D" + std::to_string(r)).empty() && s.Range("E" + std::to_string(r)).Value().IsNumeric())
                ++dataRows;
        EXPECT_EQ(dataRows, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Services, TTranzitItogTest,
                         testing::Values(TItogCase{"WithServices", true}, TItogCase{"WithoutServices", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TDayTransitTest, TransitEmitentAndFilialReadAsOneText) {
    // A sale of an own card at point of filial 3 of emitent 12, alone in its period; its client's
    // name holds quotes and a line break for the run.
    static std::string restore;
    restore.clear();
    struct TCleanUp {
        ~TCleanUp() {
            if (!restore.empty()) Exec(restore);
            Exec("DELETE FROM HUB.TRANSACTIONS WHERE ID_TRN = 990001");
            Exec("DELETE FROM HUB.POS WHERE ID_POS = 9012");
            Exec("DELETE FROM HUB.EMITENTS WHERE ID_EMITENT = 12");
        }
    } cleanUp;
    Exec("INSERT INTO HUB.EMITENTS SELECT 12, 'Двенадцатый', FIRM_NAME, 0, 0, INN, ADDRESS, PHONE "
         "FROM HUB.EMITENTS WHERE ID_EMITENT = 2");
    Exec("INSERT INTO HUB.POS SELECT 9012, 12, 3, 1, NAME, FULL_NAME, ADDRESS FROM HUB.POS LIMIT 1");
    Exec("INSERT INTO HUB.TRANSACTIONS SELECT 990001, '2027-06-15 10:00:00', '2027-06-15 10:01:00', ID_CARD, "
         "ID_CLIENT, 1, 12, 9012, ID_TERMINAL, ID_SHIFT, ID_SERVICE, 1, PURSE_KIND, ID_PAYMENT_TYPE, AMOUNT, MASS, "
         "BEFORE_PRICE, BEFORE_SUMPRICE, AFTER_PRICE, AFTER_SUMPRICE, AFTER_DISCOUNT FROM HUB.TRANSACTIONS "
         "WHERE CARD_EMITENT = 1 AND ID_CLIENT IS NOT NULL LIMIT 1");
    const auto client = Query("SELECT t.ID_CLIENT, c.NAME FROM HUB.TRANSACTIONS t JOIN HUB.CLIENTS c "
                              "ON c.ID_CLIENT = t.ID_CLIENT WHERE t.ID_TRN = 990001");
    ASSERT_EQ(client.size(), 1u);
    restore = "UPDATE HUB.CLIENTS SET NAME = '" + StringReplaceAll(client[0][1].AsString(), "'", "''") +
              "' WHERE ID_CLIENT = " + client[0][0].AsString();
    const std::string oddName = "ООО \"Кавычки\" 'и'\nвторая строка";
    Exec("UPDATE HUB.CLIENTS SET NAME = 'ООО \"Кавычки\" ''и''' || char(10) || 'вторая строка' WHERE ID_CLIENT = " +
         client[0][0].AsString());
    {
        TEXLTranzit* m = nullptr;
        auto ref = Create(m);
        ref->SetPeriod(EncodeDate(2027, 6, 15), EncodeDateTime(2027, 6, 15, 23, 59, 59));
        m->SetTotalEmit(true);
        m->ShowFilial = true;
        auto book = ReadBack(PrepareAndSave(ref, "TranzitFilial.xlsx"), "Tranzit");
        ASSERT_EQ(m->DS.RecordCount(), 1);
        EXPECT_EQ(m->DS.FieldByName("POS_EMITENT").AsString(), "12, 3");
        EXPECT_EQ(RowsWith(book->Sheet(0), "B", "Эмитент АЗС: 12, 3", 8, m->LastBuiltRow2).size(), 1u);
        EXPECT_EQ(RowsWith(book->Sheet(0), "B", "Итого: Эмитент АЗС 12, 3", 8, m->LastBuiltRow2).size(), 1u);
        EXPECT_EQ(RowsWith(book->Sheet(0), "B", "Клиент: " + oddName, 8, m->LastBuiltRow2).size(), 1u);
        EXPECT_EQ(RowsWith(book->Sheet(0), "B", "Итого: " + oddName, 8, m->LastBuiltRow2).size(), 1u);
    }
    {
        TEXLTranzitItog* m = nullptr;
        auto ref = Create(m);
        ref->SetPeriod(EncodeDate(2027, 6, 15), EncodeDateTime(2027, 6, 15, 23, 59, 59));
        m->SetTotalEmit(true);
        m->ShowFilial = true;
        m->ShowService = false;
        auto book = ReadBack(PrepareAndSave(ref, "TranzitItogFilial.xlsx"), "TranzitItog");
        ASSERT_EQ(m->DS.RecordCount(), 1);
        EXPECT_EQ(RowsWith(book->Sheet(0), "D", "12, 3", 8, m->LastBuiltRow2).size(), 1u);
    }
}

} // namespace
} // namespace hub
