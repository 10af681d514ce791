// The chain's rules that need neither a database nor a workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "FormReposit/uEXLRangeAddr.h"
#include "FormReposit/uEXLReportRules.h"
#include "FormReposit/uStdDictionary.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {
namespace {

// Sets an interface language for the rest of the scope and puts the earlier one back on
// destruction. When scopes nest in one test, they unwind in reverse order, so the test ends with
// the language it started with.
class TLanguageScope {
public:
    explicit TLanguageScope(TInterfaceLanguage language) : saved_(InterfaceLanguage()) { SetInterfaceLanguage(language); }
    ~TLanguageScope() { SetInterfaceLanguage(saved_); }

private:
    // The language in force at construction, which the destructor restores.
    TInterfaceLanguage saved_;
};

// A path given to SanitizeFileName and the exact text it must return.
struct TNameCase {
    const char* Path;
    const char* Expected;
};

// Only the part after the last slash changes: each character it rejects, including a space,
// becomes one underscore, while the folder part keeps its space. A backslash counts as a name
// character, so the third case gives nine underscores. A path ending in a slash has no name and
// comes back unchanged, and Cyrillic letters are kept.
TEST(SanitizeFileName, CleansOnlyTheNamePart) {
    const TNameCase cases[] = {
        {"/tmp/out/Report: 1?.xlsx", "/tmp/out/Report__1_.xlsx"},
        {"/tmp/my dir/a b.xlsx", "/tmp/my dir/a_b.xlsx"},
        {"x\"*<>|[]\\\r.xlsx", "x_________.xlsx"},
        {"plain.xlsx", "plain.xlsx"},
        {"/only/folder/", "/only/folder/"},
        {"Отчёт по картам.xlsx", "Отчёт_по_картам.xlsx"},
    };
    // Streaming the path names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(SanitizeFileName(c.Path), c.Expected) << c.Path;
}

// Column numbers start at 1 and count in base 26 with no zero digit. AA = 1*26+1 = 27, BA = 2*26+1
// = 53, and IV = 9*26+22 = 256.
TEST(ColumnLetters, BothDirections) {
    struct TCase {
        const char* Letters;
        int Index;
    };
    const TCase cases[] = {{"A", 1}, {"z", 26}, {"AA", 27}, {"AZ", 52}, {"BA", 53}, {"IV", 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnLetterToIndex(c.Letters), c.Index) << c.Letters;
        std::string upper = c.Letters;
        // Parsing accepts lower case, as "z" shows, but the reverse conversion returns upper case,
        // so the expected text is upper-cased first.
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_EQ(ColumnIndexToLetter(c.Index), upper) << c.Index;
    }
    // Past the 256 columns of the old sheet, three letters, digits and nothing are not columns.
    for (const char* bad : {"IW", "ZZ", "AAA", "", "1", "A1"}) EXPECT_EQ(ColumnLetterToIndex(bad), 0) << bad;
}

// Both counts are inclusive: rows 14..19 give 6. AC is 1*26+3 = 29. MoveCellAddr stops at row 1,
// so 5-10 gives row 1 rather than a negative row. MoveRangeEnd shifts only the end row, 10+3 = 13.
TEST(RangeAddr, SplitMoveAndWalk) {
    EXPECT_EQ(RangeRowsCount("A14:G19"), 6);
    EXPECT_EQ(RangeColumnsCount("B2:D2"), 3);
    EXPECT_EQ(RangeFirstColumnLetters("AB3:AC9"), "AB");
    EXPECT_EQ(RangeLastColumn("AB3:AC9"), 29);
    EXPECT_EQ(MoveCellAddr("C5", -10), "C1");
    EXPECT_EQ(MoveRangeEnd("A10:I10", 3), "A10:I13");
    EXPECT_EQ(RangeFirstRow("F7"), 7);

    // The walks keep their position in r and c, which start at zero before the first cell. Each
    // call returns the next cell and returns false after the last. The by-rows walk crosses a row
    // before going down; the by-columns walk goes down a column first.
    std::vector<std::string> byRows, byCols;
    int r = 0, c = 0;
    while (NextCellByRows("A1:B2", r, c)) byRows.push_back(ColumnIndexToLetter(c) + std::to_string(r));
    r = c = 0;
    while (NextCellByColumns("A1:B2", r, c)) byCols.push_back(ColumnIndexToLetter(c) + std::to_string(r));
    EXPECT_EQ(byRows, (std::vector<std::string>{"A1", "B1", "A2", "B2"}));
    EXPECT_EQ(byCols, (std::vector<std::string>{"A1", "A2", "B1", "B2"}));
}

// The separator is a thousands grouping, and the digit count gives the number of zeros after the
// point.
TEST(NumberFormat, DigitsGiveDecimalPlaces) {
    EXPECT_EQ(BuildNumberFormatCode(2), "#,##0.00");
    EXPECT_EQ(BuildNumberFormatCode(3), "#,##0.000");
    // No decimal places: no trailing separator either.
    EXPECT_EQ(BuildNumberFormatCode(0), "#,##0");
}

// Minutes are neither padded nor wrapped at 60, so an hour shows as 60. Seconds are not padded,
// and milliseconds always take three digits: 61234 becomes 1 min, 1 s, 234 ms.
TEST(ElapsedTime, MinutesSecondsMilliseconds) {
    const std::pair<long long, const char*> cases[] = {
        {61234, "1:1:234"}, {999, "0:0:999"}, {1000, "0:1:000"}, {1500, "0:1:500"}, {0, "0:0:000"}, {3600000, "60:0:000"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatElapsedTime(ms), text) << ms;
}

// Once stopped, Elapsed stays fixed. The second sleep checks that it no longer grows.
TEST(TickInfo, MeasuresWhileRunningAndFreezesAtStop) {
    TTickInfo tick;
    tick.Start();
    EXPECT_TRUE(tick.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    tick.Stop();
    long long elapsed = tick.Elapsed();
    EXPECT_GE(elapsed, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(tick.Elapsed(), elapsed);
}

// The number is zero-padded to four digits and longer numbers stay whole. The name follows the
// bracket with no space. The caption word follows the interface language.
TEST(EmitentCaption, NumberPaddedInBrackets) {
    TLanguageScope ru(TInterfaceLanguage::Russian);
    EXPECT_EQ(EmitentCaption(7, "X"), "Эмитент: [0007]X");
    EXPECT_EQ(EmitentCaption(0, ""), "Эмитент: [0000]");
    EXPECT_EQ(EmitentCaption(12345, "Нефть 100%"), "Эмитент: [12345]Нефть 100%");
    TLanguageScope en(TInterfaceLanguage::English);
    EXPECT_EQ(EmitentCaption(7, "X"), "Issuer: [0007]X");
}

struct TSummaryCase {
    const char* Title;
    TSummaryFlags Flags;
    int Mark;
    std::vector<std::string> Expected;
};

// A flag 3 line alone brings the symbols heading instead of the note heading. Mark 0 chooses the
// second signs line, and any other mark chooses the first. Note lines and legend lines keep a
// fixed order whatever the bits. Some lines carry no semicolon.
TEST(SummaryDataInfo, LinesForFlagCombinations) {
    TLanguageScope en(TInterfaceLanguage::English);
    // The legend heading is expected with a colon, and most lines with a trailing semicolon, which
    // is what semi appends.
    std::string note = rrstrNote.En, symbols = std::string(rrstrSymbols.En) + ":";
    auto semi = [](const TResString& t) { return std::string(t.En) + ";"; };
    const TSummaryCase cases[] = {
        {"no flags", 0, 0, {}},
        {"only flag 3 replaces the note heading", SummaryFlag(3), 0, {symbols, semi(rrstr_smb_Emitent)}},
        {"flag 0 with mark 0", SummaryFlag(0), 0, {note, semi(rrstr_smb_SignsOfValues2)}},
        {"flag 0 with mark", SummaryFlag(0), 1, {note, semi(rrstr_smb_SignsOfValues1)}},
        {"flags 0, 3, 4: note, then legend in order",
         SummaryFlag(0) | SummaryFlag(3) | SummaryFlag(4),
         5,
         {note, semi(rrstr_smb_SignsOfValues1), symbols, semi(rrstr_smb_Emitent), semi(rrstr_smb_FilialOfEmitent)}},
        {"notes in the order 0, 18, 1, 2, 13 whatever the flag numbers",
         SummaryFlag(13) | SummaryFlag(1) | SummaryFlag(18),
         0,
         {note, rrstrOnlineNotConfirmedInfo.En, rrstr_smb_DscntAsOperationPart.En, semi(rrstr_smb_CardDatasOfReportDate)}},
        {"legend order 3, 19, 17, 4 ... 12 and flag 7 without semicolon",
         SummaryFlag(12) | SummaryFlag(7) | SummaryFlag(19) | SummaryFlag(3),
         0,
         {symbols, semi(rrstr_smb_Emitent), semi(rrstr_smb_ClientGroup), rrstr_smb_long_Client.En,
          semi(rrstr_smb_POSOfEmitent)}},
        {"flag 16 adds the extra lines under the note", SummaryFlag(16), 0, {note, "first;", "second;"}},
    };
    // Every case gets the same two extra lines; only flag 16 makes them appear.
    for (const auto& c : cases)
        EXPECT_EQ(BuildSummaryDataInfo(c.Flags, c.Mark, {"first", "second"}), c.Expected) << c.Title;
}

// 0x000FFFFF sets bits 0 through 19, every flag at once, and the output is cut to twelve lines.
TEST(SummaryDataInfo, NeverMoreThanTwelveLines) {
    EXPECT_EQ(BuildSummaryDataInfo(0x000FFFFF, 1, {"a", "b", "c"}).size(), 12u);
}

// Groups 8, 9 and 10 act as modifiers. With group 4, group 8 adds the group variant and group 10
// the total one, and TotalPOSGroup needs both. Group 7 gets its total from either 9 or 10. Group 1
// has POSGrp on its own.
TEST(StdDictionary, GroupsAndModifiers) {
    auto has = [](TDictGroups groups, const std::string& name) {
        auto names = StdDictionaryNames(groups);
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    struct TCase {
        TDictGroups Groups;
        const char* Name;
        bool Present;
    };
    const TCase cases[] = {
        {DictGroup(4), "POS", true},
        {DictGroup(4), "POSGrp", false},
        {DictGroup(4), "TotalPOS", false},
        {DictGroup(4) | DictGroup(8), "POSGrp", true},
        {DictGroup(4) | DictGroup(10), "TotalPOS", true},
        {DictGroup(4) | DictGroup(10), "TotalPOSGroup", false},
        {DictGroup(4) | DictGroup(10) | DictGroup(8), "TotalPOSGroup", true},
        {DictGroup(7), "TotalService", false},
        {DictGroup(7) | DictGroup(9), "TotalService", true},
        {DictGroup(7) | DictGroup(10), "TotalService", true},
        {DictGroup(1), "POSGrp", true},
        {DictGroup(18), "Рhrase_0", true},
        {DictGroup(0) | DictGroup(8), "Title", false},
    };
    // Streaming the name and group mask identifies the failing case.
    for (const auto& c : cases) EXPECT_EQ(has(c.Groups, c.Name), c.Present) << c.Name << " in " << c.Groups;
}

// Counts the table rows of each group, so an entry added to or lost from a group shows up.
TEST(StdDictionary, EveryGroupHasItsEntryCount) {
    const std::pair<int, int> counts[] = {{1, 188}, {2, 69}, {3, 98}, {4, 48}, {11, 134}, {12, 165}, {13, 52}, {27, 18}};
    for (auto [group, count] : counts) {
        int n = 0;
        // The comparison adds 1 for each entry of the group.
        for (const auto& e : StdDictionaryTable()) n += e.Group == group;
        EXPECT_EQ(n, count) << "group " << group;
    }
}

// The name, not the text, decides the composition. VATRateWithPrcnt paired with rrstrVATRate adds
// ", %". Names marked small lower-case the first letter, and currency names append ", " and the
// given currency.
TEST(StdDictionary, CompositionRules) {
    TLanguageScope ru(TInterfaceLanguage::Russian);
    struct TCase {
        const char* Name;
        const TResString* Text;
        const char* Expected;
    };
    const TCase cases[] = {
        {"Card", &rrstrCard, "Карта"},
        {"TitleSmall", &rrstrTitleSmall, "название"},
        {"SettlAccntSml", &rrstrSettlAccntSml, "расчётный счёт"},
        {"smlAtEndOfPrd", &rrstrsmlAtEndOfPrd, "на конец периода"},
        {"smServicingCards", &rrstrsmServicingCards, "обслуженные карты"},
        {"CardsHolder", &rrstrCardsHolder, "держатель карты"},
        {"PrceRtlVATWithCurr", &rrstrPrceRtlVATWithCurr, "Розничная цена с НДС, руб"},
        {"CostWithOutDiscountCurr", &rrstrCostWithOutDiscountCurr, "Стоимость без скидки, руб"},
        {"CompensationCurrency", &rrstrCompensationCurrency, "Компенсация, руб"},
        {"VATRateWithPrcnt", &rrstrVATRate, "Ставка НДС, %"},
        {"shrCount", &rrstrshrCount, "Кол."},
    };
    for (const auto& c : cases) EXPECT_EQ(StdDictionaryValue(c.Name, *c.Text, "руб"), c.Expected) << c.Name;
    // The English text takes the same rules, with USD as the currency.
    TLanguageScope en(TInterfaceLanguage::English);
    EXPECT_EQ(StdDictionaryValue("TitleSmall", rrstrTitleSmall, "USD"), "title");
    EXPECT_EQ(StdDictionaryValue("SumOfVATWithCurr", rrstrSumOfVATWithCurr, "USD"), "VAT amount, USD");
}

} // namespace
} // namespace hub
