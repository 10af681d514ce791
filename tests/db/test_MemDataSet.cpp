// The in-memory dataset: structure, editing, walking, locating, filters, indexes and calculated
// fields, with the filter language as a table of cases.
#include <gtest/gtest.h>

#include "outside/db/MemDataSet.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace hub::db {
namespace {

// A debtors-like dataset: TYPE_CLIENT, ID_GROUP, NAME, BALANCE, DATEOF, NOTE.
class MemDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // English is selected first, because the tests compare exact English error texts.
        SetInterfaceLanguage(TInterfaceLanguage::English);
        ds.FieldDefs().Add("TYPE_CLIENT", TFieldType::ftInteger);
        ds.FieldDefs().Add("ID_GROUP", TFieldType::ftFloat);
        ds.FieldDefs().Add("NAME", TFieldType::ftString, 10);
        ds.FieldDefs().Add("BALANCE", TFieldType::ftFloat);
        ds.FieldDefs().Add("DATEOF", TFieldType::ftDateTime);
        ds.FieldDefs().Add("NOTE", TFieldType::ftString);
        // The four records and their order are what every expected name list below relies on.
        // Record 2 (альфа) has a null NOTE, record 4 (АЛЬФА) an empty NOTE and record 3 (Бета) a
        // null DATEOF. альфа and АЛЬФА exercise case folding, and NAME holds at most 10
        // characters.
        ds.CreateDataSet();
        ds.AppendRecord({Variant(2), Variant(7.0), Variant("Волга"), Variant(-10.5), Variant::Date(EncodeDate(2024, 1, 5)), Variant("x")});
        ds.AppendRecord({Variant(3), Variant(7.0), Variant("альфа"), Variant(0.0), Variant::Date(EncodeDate(2024, 2, 1)), Variant::Null()});
        ds.AppendRecord({Variant(2), Variant(8.0), Variant("Бета"), Variant(100.0), Variant::Null(), Variant("it's")});
        ds.AppendRecord({Variant(2), Variant(7.0), Variant("АЛЬФА"), Variant(5.25), Variant::Date(EncodeDate(2023, 12, 31)), Variant("")});
    }
    // Names of the visible records in order.
    std::string Names()
    {
        std::string out;
        // Follows the current filter and index, and leaves the cursor at Eof, so callers
        // reposition before reading a field.
        for (ds.First(); !ds.Eof(); ds.Next())
            out += (out.empty() ? "" : ",") + ds.FieldByName("NAME").AsString();
        return out;
    }
    // No owner; "DS" is the name every error message quotes.
    TMemDataSet ds{nullptr, "DS"};
};

TEST_F(MemDataSetTest, AppendEditCancelDeleteAndTypedReads)
{
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.First();
    // FieldByName ignores case. A float reads as the text "-10.5" and 7.0 reads as the integer 7,
    // while a null NOTE below reads as "".
    EXPECT_EQ(ds.FieldByName("type_client").AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName("BALANCE").AsString(), "-10.5");
    EXPECT_EQ(ds.FieldByName("ID_GROUP").AsLargeInt(), 7);
    EXPECT_DOUBLE_EQ(ds.FieldByName("DATEOF").AsDateTime(), EncodeDate(2024, 1, 5));
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("NOTE").IsNull());
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "");

    ds.Edit();
    ds.FieldByName("BALANCE").SetAsFloat(1.5);
    ds.FieldByName("NAME").SetAsString("длинное имя клиента"); // cut to 10 characters
    ds.Post();
    // The cut counts characters, not UTF-8 bytes: the ten Cyrillic letters and the blank are kept
    // as "длинное им".
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "длинное им");
    EXPECT_DOUBLE_EQ(ds.FieldByName("BALANCE").AsFloat(), 1.5);

    ds.Edit();
    ds.FieldByName("BALANCE").SetAsFloat(99);
    ds.Cancel();
    // Cancel restores the values from before Edit, which is the 1.5 posted above.
    EXPECT_DOUBLE_EQ(ds.FieldByName("BALANCE").AsFloat(), 1.5);

    ds.Append();
    ds.FieldByName("NAME").SetAsString("new");
    ds.Cancel();
    // Cancelling an Append drops the unposted record, so the count stays 4.
    EXPECT_EQ(ds.RecordCount(), 4);

    // Record numbers start at 1: record 2 is the edited "длинное им", and deleting it leaves
    // Волга, Бета and АЛЬФА.
    ds.MoveTo(2);
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Бета"); // the next record becomes current
    EXPECT_EQ(Names(), "Волга,Бета,АЛЬФА");

    // Deleting from the second record to the end keeps the first.
    ds.MoveTo(2);
    // Each Delete makes the following record current, and deleting the last one leaves Eof. From
    // record 2 of three, that is two deletions.
    while (!ds.Eof())
        ds.Delete();
    EXPECT_EQ(Names(), "Волга");

    // Removes the records but keeps the fields, so the dataset can be filled again.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    ds.First();
    EXPECT_TRUE(ds.Eof());
}

TEST_F(MemDataSetTest, ErrorsNameTheDatasetAndField)
{
    // Yields the exception text, or "no error" when fn does not throw. Messages about the dataset
    // read "dataset "X": ...", while value errors read "dataset "X", field "F": ...".
    auto error = [](auto fn) {
        try {
            fn();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(error([&] { ds.FieldByName("MISSING"); }), "dataset \"DS\": field \"MISSING\" not found");
    EXPECT_EQ(error([&] { ds.FieldByName("NAME").SetAsString("x"); }),
              "dataset \"DS\": field \"NAME\" cannot be modified outside of Append or Edit");
    ds.First();
    ds.Edit();
    EXPECT_EQ(error([&] { ds.FieldByName("BALANCE").SetAsString("abc"); }),
              "dataset \"DS\", field \"BALANCE\": value \"abc\" is not a valid number");
    // Leaves edit mode, because the checks below expect the dataset to be browsing.
    ds.Cancel();
    EXPECT_EQ(error([&] { ds.SetIndexName("NoSuchIndex"); }), "dataset \"DS\": index \"NoSuchIndex\" not found");
    EXPECT_EQ(error([&] { ds.SetIndexFieldNames("NAME;NOPE"); }), "dataset \"DS\": field \"NOPE\" not found");
    // Seven values for six fields; the message gives both counts.
    EXPECT_EQ(error([&] { ds.AppendRecord(std::vector<Variant>(7, Variant(1))); }),
              "dataset \"DS\": more values than fields (7 > 6)");
    TMemDataSet req(nullptr, "REQ");
    // The fourth argument marks ID as required, so a null value there is refused.
    req.FieldDefs().Add("ID", TFieldType::ftFloat, 0, true);
    req.CreateDataSet();
    EXPECT_EQ(error([&] { req.AppendRecord({Variant::Null()}); }), "dataset \"REQ\": field \"ID\" must have a value");
    EXPECT_EQ(req.RecordCount(), 0); // the refused record is not left behind
}

struct TFilterCase {
    std::string filter;
    std::string expected; // names in order, or the start of the error text
};

class FilterLanguage : public MemDataSetTest, public ::testing::WithParamInterface<TFilterCase> {};

TEST_P(FilterLanguage, SelectsOrExplains)
{
    const TFilterCase& c = GetParam();
    // SetFilter is outside the try: with filtering off the text is only stored, and the parse
    // errors listed below come from SetFiltered(true).
    ds.SetFilter(c.filter);
    std::string got;
    try {
        ds.SetFiltered(true);
        got = Names();
    } catch (const Exception& e) {
        got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.filter;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterLanguage,
    ::testing::Values(
        TFilterCase{"TYPE_CLIENT = 2 and ID_GROUP = 7", "Волга,АЛЬФА"},
        TFilterCase{"type_client=2 AND id_group=7.0", "Волга,АЛЬФА"},
        TFilterCase{"TYPE_CLIENT = 3 or BALANCE > 50", "альфа,Бета"},
        TFilterCase{"not (TYPE_CLIENT = 2)", "альфа"},
        TFilterCase{"BALANCE <> 0 and (ID_GROUP = 8 or BALANCE < 0)", "Волга,Бета"},
        TFilterCase{"BALANCE >= -10.5 and BALANCE <= 5.25", "Волга,альфа,АЛЬФА"},
        TFilterCase{"NAME = 'Бета'", "Бета"},
        TFilterCase{"NAME = 'альфа'", "альфа"},
        TFilterCase{"NAME = 'Аль*'", ""},
        TFilterCase{"NAME = 'АЛ*'", "АЛЬФА"},
        TFilterCase{"NOTE = 'it''s'", "Бета"},
        TFilterCase{"NOTE is null", "альфа"},
        TFilterCase{"NOTE is not null and NOTE <> ''", "Волга,Бета"},
        TFilterCase{"NOTE = null", "альфа"},
        TFilterCase{"DATEOF < '2024-01-31'", "Волга,АЛЬФА"},
        TFilterCase{"[ID_GROUP] = '8'", "Бета"},
        TFilterCase{"2 = TYPE_CLIENT and 0 > BALANCE", "Волга"},
        TFilterCase{"ID_GROUP = TYPE_CLIENT", ""},
        TFilterCase{"", "Волга,альфа,Бета,АЛЬФА"},
        TFilterCase{"TYPE_CARD = 1", "dataset \"DS\": filter \"TYPE_CARD = 1\": field \"TYPE_CARD\" not found"},
        TFilterCase{"TYPE_CLIENT = ", "dataset \"DS\": filter \"TYPE_CLIENT = \" cannot be parsed at position 15: a value is expected"},
        TFilterCase{"TYPE_CLIENT = 2 and", "dataset \"DS\": filter \"TYPE_CLIENT = 2 and\" cannot be parsed at position 20: a field name is expected"},
        TFilterCase{"(TYPE_CLIENT = 2", "dataset \"DS\": filter \"(TYPE_CLIENT = 2\" cannot be parsed at position 17: \")\" is expected"},
        TFilterCase{"NAME = 'abc", "dataset \"DS\": filter \"NAME = 'abc\" cannot be parsed at position 8: the quoted text is not closed"},
        TFilterCase{"BALANCE = 'many'", "dataset \"DS\": filter \"BALANCE = 'many'\" cannot be parsed at position 11: value \"many\" is not a number for field \"BALANCE\""},
        TFilterCase{"TYPE_CLIENT 2", "dataset \"DS\": filter \"TYPE_CLIENT 2\" cannot be parsed at position 13: a comparison operator is expected"},
        TFilterCase{"TYPE_CLIENT = 2 ID_GROUP = 7", "dataset \"DS\": filter \"TYPE_CLIENT = 2 ID_GROUP = 7\" cannot be parsed at position 17: \"and\", \"or\" or the end is expected"},
        TFilterCase{"NAME ~ 1", "dataset \"DS\": filter \"NAME ~ 1\" cannot be parsed at position 6: unexpected character \"~\""}));

TEST_F(MemDataSetTest, FilterOffOnAndCaseInsensitiveOption)
{
    ds.SetFilter("NAME = 'альфа'");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
    // Changing the options of an active filter applies at once: both spellings of альфа now pass.
    ds.SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Names(), "альфа,АЛЬФА");
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);
    // A record appended under a filter it does not meet leaves the view.
    ds.SetFiltered(true);
    // Values left out (BALANCE, DATEOF, NOTE) stay null. Zeta does not meet the filter, so the
    // filtered count stays 2.
    ds.AppendRecord({Variant(9), Variant(1.0), Variant("Zeta")});
    EXPECT_EQ(ds.RecordCount(), 2);
    // A filter that fails to parse leaves the previous one in force.
    EXPECT_THROW(ds.SetFilter("NAME = "), Exception);
    EXPECT_EQ(ds.Filter(), "NAME = 'альфа'");
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(MemDataSetTest, IndexesByNameAndFieldList)
{
    ds.IndexDefs().Add("ByName", "NAME");
    ds.IndexDefs().Add("ByNameCI", "NAME", ixCaseInsensitive);
    ds.IndexDefs().Add("ByTypeGroupDesc", "TYPE_CLIENT;ID_GROUP", ixDescending);
    ds.SetIndexName("ByName");
    // Code-point order puts every capital Cyrillic letter before every small one, so "альфа" comes
    // last.
    EXPECT_EQ(Names(), "АЛЬФА,Бета,Волга,альфа"); // code-point order: upper case before lower case
    ds.SetIndexName("bynameci");
    // Records appended second and fourth compare equal here, so альфа stays before АЛЬФА.
    EXPECT_EQ(Names(), "альфа,АЛЬФА,Бета,Волга"); // equal keys keep their appending order
    ds.SetIndexName("ByTypeGroupDesc");
    // Descending applies to both fields: type 3 comes first, then type 2 with group 8 and group 7.
    // Волга and АЛЬФА tie and keep their appending order even in descending order.
    EXPECT_EQ(Names(), "альфа,Бета,Волга,АЛЬФА");
    ds.SetIndexFieldNames("TYPE_CLIENT;BALANCE");
    // Ascending on type, then balance: type 2 holds -10.5 Волга, 5.25 АЛЬФА and 100 Бета, and type
    // 3 holds альфа. Setting a field list clears IndexName.
    EXPECT_EQ(Names(), "Волга,АЛЬФА,Бета,альфа");
    EXPECT_EQ(ds.IndexName(), "");
    // Appended and edited records take their place in the order.
    ds.AppendRecord({Variant(1), Variant(1.0), Variant("First")});
    ds.Locate("NAME", Variant("Бета"));
    ds.Edit();
    ds.FieldByName("BALANCE").SetAsFloat(-100);
    ds.Post();
    // First has type 1 and goes to the front. Бета, edited to -100, moves ahead of Волга within
    // type 2.
    EXPECT_EQ(Names(), "First,Бета,Волга,АЛЬФА,альфа");
    ds.SetIndexFieldNames("");
    // An empty field list returns to appending order, with the new record last.
    EXPECT_EQ(Names(), "Волга,альфа,Бета,АЛЬФА,First");
}

TEST_F(MemDataSetTest, IndexChosenBeforeTheDatasetIsCreated)
{
    TMemDataSet d(nullptr, "D");
    d.FieldDefs().Add("K", TFieldType::ftString, 20);
    d.IndexDefs().Add("SortByK", "K", ixCaseInsensitive);
    // An index chosen before CreateDataSet is still in force for the records appended afterwards;
    // case folding gives a, b, C.
    d.SetIndexName("SortByK");
    d.CreateDataSet();
    for (const char* k : {"b", "C", "a"})
        d.AppendRecord({Variant(k)});
    std::string order;
    for (d.First(); !d.Eof(); d.Next())
        order += d.FieldByName("K").AsString();
    EXPECT_EQ(order, "abC");
}

TEST_F(MemDataSetTest, LocateByExactValuesOfSeveralFields)
{
    struct TCase {
        std::string fields;
        std::vector<Variant> values;
        int options;
        std::string found; // name, or "" when not found
    } cases[] = {
        {"TYPE_CLIENT;ID_GROUP", {Variant(2), Variant(8)}, 0, "Бета"},
        {"TYPE_CLIENT;ID_GROUP;NAME", {Variant("2"), Variant(7.0), Variant("Волга")}, 0, "Волга"},
        {"TYPE_CLIENT;ID_GROUP;NAME", {Variant(2), Variant(7), Variant("альфа")}, 0, ""},
        {"TYPE_CLIENT;ID_GROUP;NAME", {Variant(2), Variant(7), Variant("альфа")}, loCaseInsensitive, "АЛЬФА"},
        {"NAME", {Variant("Вол")}, 0, ""},
        {"NAME", {Variant("Вол")}, loPartialKey, "Волга"},
        {"NOTE", {Variant::Null()}, 0, "альфа"},
        {"BALANCE", {Variant(5.25)}, 0, "АЛЬФА"},
        {"ID_GROUP", {Variant(7.5)}, 0, ""},
        {"TYPE_CLIENT", {Variant("two")}, 0, ""},
        {"DATEOF", {Variant("2024-02-01")}, 0, "альфа"},
    };
    // Each case runs with and without an index on the searched fields, and both must give the same
    // answer.
    for (bool indexed : {false, true}) {
        ds.SetIndexFieldNames(indexed ? "TYPE_CLIENT;ID_GROUP;NAME" : "");
        for (const auto& c : cases) {
            ds.First();
            bool ok = ds.Locate(c.fields, c.values, c.options);
            EXPECT_EQ(ok, !c.found.empty()) << c.fields << " indexed=" << indexed;
            if (ok) {
                EXPECT_EQ(ds.FieldByName("NAME").AsString(), c.found) << c.fields << " indexed=" << indexed;
            }
        }
    }
    // Two field names with only one value is an error, not a failed search.
    EXPECT_THROW(ds.Locate("NAME;NOTE", {Variant("x")}), Exception);
}

TEST_F(MemDataSetTest, CalculatedFieldsFollowTheCurrentRecord)
{
    TMemDataSet d(nullptr, "DS_2");
    d.FieldDefs().Add("WHO", TFieldType::ftFloat);
    d.FieldDefs().AddCalculated("NAME_WHO", TFieldType::ftString, 100);
    int calls = 0;
    // The handler is the only place a calculated value is set; it counts its calls and derives
    // NAME_WHO from WHO.
    d.OnCalcFields = [&](TMemDataSet& x) {
        ++calls;
        int who = x.FieldByName("WHO").AsInteger();
        x.FieldByName("NAME_WHO").SetAsString(who == 2 ? "Firms" : who == 3 ? "Private persons" : "Others");
    };
    d.CreateDataSet();
    for (int w : {3, 2, 5})
        d.AppendRecord({Variant(w)});
    std::string names;
    for (d.First(); !d.Eof(); d.Next())
        names += d.FieldByName("NAME_WHO").AsString() + ";";
    EXPECT_EQ(names, "Private persons;Firms;Others;");
    d.SetFilter("NAME_WHO = 'Firms'");
    d.SetFiltered(true);
    EXPECT_EQ(d.RecordCount(), 1);
    d.SetFiltered(false);
    // Ordered by the calculated text, "Firms" sorts before "Others" and "Private persons".
    d.SetIndexFieldNames("NAME_WHO");
    d.First();
    EXPECT_EQ(d.FieldByName("NAME_WHO").AsString(), "Firms");
    EXPECT_TRUE(d.Locate("NAME_WHO", Variant("Others")));
    EXPECT_EQ(d.FieldByName("WHO").AsInteger(), 5);
    // Editing the source field recalculates.
    d.Edit();
    d.FieldByName("WHO").SetAsFloat(2);
    // The calculated field follows the edited value before Post.
    EXPECT_EQ(d.FieldByName("NAME_WHO").AsString(), "Firms");
    d.Post();
    EXPECT_GT(calls, 0);
    // A calculated field cannot be set from outside the handler.
    EXPECT_THROW(d.FieldByName("NAME_WHO").SetAsString("x"), Exception);
}

TEST_F(MemDataSetTest, RuntimeStructureAndBookmarks)
{
    // A report widens its dataset by definitions made at run time, then refills it.
    TMemDataSet d(nullptr, "DS");
    d.FieldDefs().Add("POS_ID", TFieldType::ftFloat);
    for (int id : {1, 7})
        for (const char* prefix : {"SRV_NAME", "SUMWDISC"})
            d.FieldDefs().Add(std::string(prefix) + IntToStr(id), prefix[0] == 'S' && prefix[1] == 'R' ? TFieldType::ftString : TFieldType::ftFloat, 40);
    d.CreateDataSet();
    EXPECT_EQ(d.FieldCount(), 5);
    // Fields counts from 0, so index 3 is the fourth field added, SRV_NAME7.
    EXPECT_EQ(d.Fields(3).FieldName(), "SRV_NAME7");
    EXPECT_EQ(d.FieldByName("srv_name7").Size(), 40);
    d.AppendRecord({Variant(10), Variant("Газ")});
    d.AppendRecord({Variant(11)});
    d.First();
    int64_t mark = d.GetBookmark();
    d.Last();
    EXPECT_EQ(d.RecNo(), 2);
    EXPECT_TRUE(d.GotoBookmark(mark));
    EXPECT_EQ(d.FieldByName("POS_ID").AsInteger(), 10);
    // RecNo counts from 1 and there are two records, so record 3 does not exist.
    EXPECT_FALSE(d.MoveTo(3));
    // In an order other than the appended one a bookmark still finds its record, at its new place.
    d.AppendRecord({Variant(5)});
    int64_t five = d.GetBookmark();
    // Ordered by POS_ID the records read 5, 10, 11: the bookmark for 10 now lands on record 2, and
    // the one for 5 on record 1.
    d.SetIndexFieldNames("POS_ID");
    EXPECT_TRUE(d.GotoBookmark(mark));
    EXPECT_EQ(d.FieldByName("POS_ID").AsInteger(), 10);
    EXPECT_EQ(d.RecNo(), 2);
    EXPECT_TRUE(d.GotoBookmark(five));
    EXPECT_EQ(d.RecNo(), 1);
    d.Delete();
    // A bookmark of a deleted record no longer finds anything.
    EXPECT_FALSE(d.GotoBookmark(five));
}

} // namespace
} // namespace hub::db

namespace hub::db {
namespace {

// Large datasets are sorted through encoded keys; the order must be the one the plain record
// comparison gives: nulls first, negative numbers, case-folded Cyrillic, descending, stable ties.
TEST(MemDataSetLargeSort, MatchesTheRecordComparison)
{
    SetInterfaceLanguage(TInterfaceLanguage::English);
    const char* const words[] = {"Ёлка", "ёж", "Яблоко", "яма", "Альфа", "альфа", "beta", "Beta", "", "zz", "Жук"};
    TMemDataSet big(nullptr, "BIG");
    big.FieldDefs().Add("N", TFieldType::ftInteger);
    big.FieldDefs().Add("F", TFieldType::ftFloat);
    big.FieldDefs().Add("S", TFieldType::ftString, 20);
    big.FieldDefs().Add("SEQ", TFieldType::ftInteger);
    // Two indexes: S then F case-insensitive, and N, S, F descending.
    big.IndexDefs().Add("CI", "S;F", ixCaseInsensitive);
    big.IndexDefs().Add("DESC", "N;S;F", ixDescending);
    big.CreateDataSet();
    uint32_t seed = 12345;
    // A fixed linear congruential sequence, so every run builds the same 600 records. Each value
    // takes bits from 8 upward, reduced modulo 1000.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000; };
    for (int i = 0; i < 600; ++i) {
        // The first draw decides null, about one in 7, and a second draw gives the value, here -2
        // to 2. F lies in -62.5 to 62.375, and S is one of the 11 words, the empty one included.
        Variant n = next() % 7 == 0 ? Variant::Null() : Variant(static_cast<int>(next() % 5) - 2);
        Variant f = next() % 9 == 0 ? Variant::Null() : Variant((static_cast<int>(next()) - 500) / 8.0);
        Variant s = next() % 11 == 0 ? Variant::Null() : Variant(words[next() % 11]);
        big.AppendRecord({n, f, s, Variant(i)});
    }
    for (const char* index : {"CI", "DESC"}) {
        big.SetIndexName(index);
        // The order of the view, and the same records ordered by the plain comparison on few rows:
        // each adjacent pair copied into a two-record dataset must stay in order there.
        std::vector<std::vector<Variant>> rows;
        for (big.First(); !big.Eof(); big.Next())
            rows.push_back({big.Fields(0).AsVariant(), big.Fields(1).AsVariant(), big.Fields(2).AsVariant(),
                            big.Fields(3).AsVariant()});
        ASSERT_EQ(rows.size(), 600u);
        // The pair copies the fields and indexes of the big dataset. Size 20 takes effect only for
        // S.
        TMemDataSet pair(nullptr, "PAIR");
        for (int i = 0; i < big.FieldDefs().Count(); ++i)
            pair.FieldDefs().Add(big.FieldDefs().Items(i).Name, big.FieldDefs().Items(i).DataType, 20);
        pair.IndexDefs().Add("CI", "S;F", ixCaseInsensitive);
        pair.IndexDefs().Add("DESC", "N;S;F", ixDescending);
        pair.SetIndexName(index);
        // Which of two records the plain comparison puts first, when appended in the given order.
        auto firstOf = [&](const std::vector<Variant>& a, const std::vector<Variant>& b) {
            pair.CreateDataSet();
            pair.AppendRecord(a);
            pair.AppendRecord(b);
            pair.First();
            return pair.FieldByName("SEQ").AsLargeInt();
        };
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            int64_t a = rows[i][3].AsInt64(), b = rows[i + 1][3].AsInt64();
            // Neighbours taken from the big view must come out in the same order when only they
            // are sorted.
            EXPECT_EQ(firstOf(rows[i], rows[i + 1]), a) << index << " at " << i;
            // If b still comes first after being appended first, the two keys tie. The big sort
            // must then have kept them in appending order, which means SEQ must rise.
            if (firstOf(rows[i + 1], rows[i]) == b) { // equal keys: appending order kept
                EXPECT_LT(a, b) << index << " at " << i;
            }
        }
    }
}

} // namespace
} // namespace hub::db
