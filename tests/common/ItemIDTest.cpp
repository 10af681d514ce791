// Item lists: duplicates (by values and by checksum), texts for stored selections, the CRC-32.
#include <gtest/gtest.h>

#include <cstring>

#include "ComUnits/uItemID.h"
#include "TempFolder.h"
#include "outside/rtl/Dialogs.h"

namespace hub {
namespace {

// Builds an item from an array of values and gives it a name; the list tests rely on items from
// arrays.
std::unique_ptr<TDBItem> Item(std::vector<Variant> values, const std::string& name = "") {
    auto item = std::make_unique<TDBItem>(Variant::Array(std::move(values)));
    item->Name = name;
    return item;
}

// Writes each byte as two lower-case hex digits, high nibble first.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// ---- checksum ----

TEST(CRC32Test, KnownVectorWithoutFinalInversion) {
    // Known check input "123456789": the function starts from 0xFFFFFFFF but skips the final
    // inversion, so its result is the bitwise complement of the usual check value.
    EXPECT_EQ(CRC32("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(~CRC32("123456789", 9), 0xCBF43926u) << "the standard CRC-32 is its inversion";
    EXPECT_EQ(ItemChecksum(Variant::Array({Variant::Typed(TVarType::varString, std::string("123456789"))})),
              0x340BC6D9u);
    EXPECT_EQ(ItemChecksum(Variant::Array({})), 0xFFFFFFFFu) << "no bytes leave the start value";
    // Null and Empty add no bytes, so the checksum stays at the start value.
    EXPECT_EQ(ItemChecksum(Variant::Array({Variant::Null(), Variant()})), 0xFFFFFFFFu);
}

struct TBytesCase {
    const char* name;
    Variant value;
    std::string hex;
};

class ItemBytesTest : public ::testing::TestWithParam<TBytesCase> {};

TEST_P(ItemBytesTest, StoredBytesOfEachType) {
    // Each value is wrapped in a one-element array, as ItemValueBytes expects item values.
    EXPECT_EQ(Hex(ItemValueBytes(Variant::Array({GetParam().value}))), GetParam().hex);
}

// The bytes are little-endian, as the Integer case shows (0x01020304 gives 04030201). Booleans
// take two bytes, with every bit set or clear. WideString and UnicodeString are stored as UTF-16,
// with the second symbol of the UnicodeString case as a surrogate pair. AnsiString keeps its raw
// bytes. Empty and Null store nothing.
INSTANTIATE_TEST_SUITE_P(
    ItemID, ItemBytesTest,
    ::testing::Values(
        TBytesCase{"Smallint", Variant::Typed(TVarType::varSmallint, int64_t{-2}), "feff"},
        TBytesCase{"Integer", Variant(0x01020304), "04030201"},
        TBytesCase{"Single", Variant::Typed(TVarType::varSingle, 1.0), "0000803f"},
        TBytesCase{"Double", Variant(1.0), "000000000000f03f"},
        TBytesCase{"Currency", Variant::Typed(TVarType::varCurrency, 1.5), "983a000000000000"},
        TBytesCase{"Date", Variant::Date(2.0), "0000000000000040"},
        TBytesCase{"BooleanTrue", Variant(true), "ffff"},
        TBytesCase{"BooleanFalse", Variant(false), "0000"},
        TBytesCase{"ShortInt", Variant::Typed(TVarType::varShortInt, int64_t{-1}), "ff"},
        TBytesCase{"Byte", Variant::Typed(TVarType::varByte, int64_t{200}), "c8"},
        TBytesCase{"Word", Variant::Typed(TVarType::varWord, int64_t{0x1234}), "3412"},
        TBytesCase{"LongWord", Variant::Typed(TVarType::varLongWord, int64_t{0xFFFFFFFE}), "feffffff"},
        TBytesCase{"Int64", Variant(int64_t{-2}), "feffffffffffffff"},
        TBytesCase{"WideString", Variant::Typed(TVarType::varOleStr, std::string("Aж")), "41003604"},
        TBytesCase{"UnicodeString", Variant("€𝄞"), "ac2034d81edd"},
        TBytesCase{"AnsiString", Variant::Typed(TVarType::varString, std::string("AB")), "4142"},
        TBytesCase{"Empty", Variant(), ""},
        TBytesCase{"Null", Variant::Null(), ""}),
    [](const ::testing::TestParamInfo<TBytesCase>& info) { return std::string(info.param.name); });

// ---- duplicates ----

TEST(ItemListExTest, SameValuesAreDuplicates) {
    TDBItemListEx list;
    // Add returns true when it refuses a duplicate and false when it adds the item.
    EXPECT_FALSE(list.Add(std::make_unique<TDBItem>(7, "Card 7")));
    auto again = std::make_unique<TDBItem>(7, "Card 7");
    // Passed as an lvalue, the refused pointer is not taken, so the caller still owns the item.
    EXPECT_TRUE(list.Add(again));
    EXPECT_NE(again, nullptr) << "a refused item stays with the caller";
    EXPECT_EQ(again->Owner(), nullptr);
    EXPECT_EQ(list.Count(), 1);
    // An added item gets the list as its owner.
    EXPECT_EQ(list.Items(0).Owner(), &list);

    EXPECT_FALSE(list.Add(Item({Variant(7), Variant("A")})));
    EXPECT_FALSE(list.Add(Item({Variant(7)}))) << "an integer 7 is stored differently from the float key 7";
    EXPECT_EQ(list.Count(), 3);
    // The list keeps one checksum entry for each item added.
    EXPECT_EQ(list.Checksums().Count(), 3);

    list.Clear();
    // Clear also empties the checksum list, so nothing from before counts as a duplicate.
    EXPECT_EQ(list.Checksums().Count(), 0);
    EXPECT_FALSE(list.Add(std::make_unique<TDBItem>(7, "Card 7"))) << "after Clear the item is new again";
}

TEST(ItemListExTest, ChecksumCollisionKeepsBothItems) {
    // Two 64-bit keys whose stored bytes share a CRC-32.
    Variant first = Variant::Array({Variant(int64_t{8707220088508893435})});
    Variant second = Variant::Array({Variant(int64_t{6952224888926477812})});
    // The assertions check the premise: equal checksums but different values.
    ASSERT_EQ(ItemChecksum(first), ItemChecksum(second));
    ASSERT_FALSE(first.SameAs(second));

    TDBItemListEx list;
    EXPECT_FALSE(list.Add(std::make_unique<TDBItem>(first)));
    EXPECT_FALSE(list.Add(std::make_unique<TDBItem>(second))) << "the operator's pick is not dropped";
    EXPECT_TRUE(list.Add(std::make_unique<TDBItem>(second))) << "the real duplicate is still refused";
    EXPECT_EQ(list.Count(), 2);
    // Both items are kept, but the sorted checksum list holds their shared checksum only once.
    EXPECT_EQ(list.Checksums().Count(), 1);
}

TEST(ItemListTest, DuplicateTestComparesWholeRowsByValue) {
    TDBItemList list;
    EXPECT_FALSE(list.Add(Item({Variant(5), Variant("A")})));
    // 5 and 5.0 compare equal, so the row counts as a duplicate even though the stored types
    // differ.
    EXPECT_TRUE(list.Add(Item({Variant(5.0), Variant("A")}))) << "numbers compare by value";
    EXPECT_FALSE(list.Add(Item({Variant(5)}))) << "a shorter row is another object";
    EXPECT_FALSE(list.Add(Item({Variant(5), Variant("A"), Variant(1)}))) << "so is a longer one";
    EXPECT_EQ(list.Count(), 3);
    // Clear also resets All to false.
    list.All = true;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.All);
}

// ---- texts ----

TEST(ItemListTest, ParamListAndKeyListUseAPointWhateverTheLocale) {
    test::TLocaleScope comma(',');
    TDBItemList list;
    EXPECT_EQ(list.GetsParamList(0), "");
    EXPECT_EQ(list.KeyList(), "");
    list.Add(Item({Variant(7), Variant(1.5)}));
    list.Add(Item({Variant(1.25), Variant("x")}));
    // Index 1 takes the second value of each row, joined with commas in the order of the list.
    EXPECT_EQ(list.GetsParamList(1), "1.5,x");
    EXPECT_EQ(list.GetsParamList(0), "7,1.25");
    // KeyList gives the same text as the first column.
    EXPECT_EQ(list.KeyList(), "7,1.25");
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',') << "the separator is restored";
}

TEST(ItemListTest, ParamListErrors) {
    test::TLocaleScope comma(',');
    TDBItemList list;
    list.Add(Item({Variant(1), Variant("a")}));
    try {
        // Row 0 has two values, so index 2 is out of range; the message starts with a line break.
        list.GetsParamList(2);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "\nTDBItemList.GetsParamList: Incorrect index ind = 2");
    }
    EXPECT_THROW(list.GetsParamList(-1), EAssertionFailed);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',') << "restored after an error too";

    TMessageBoxesScope boxes;
    // An item created from a value that is not an array; listing its parameters fails an
    // assertion.
    list.Add(std::make_unique<TDBItem>(Variant(3)));
    try {
        list.GetsParamList(0);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "TDBItemList.GetsParamList: Param is not VarArray");
    }

    test::TLanguageScope english(TInterfaceLanguage::English);
    TDBItemList names;
    names.Add(Item({Variant(1), Variant("Smith, John")}));
    try {
        names.GetsParamList(1);
        FAIL() << "a comma would split the value into two entries";
    } catch (const Exception& e) {
        // A value that holds a comma is refused, because the comma would split the joined list.
        EXPECT_STREQ(e.what(),
                     "The value \"Smith, John\" of item 0 holds a comma and cannot be part of a comma-separated list.");
    }
}

TEST(ItemTest, GetIDErrors) {
    TMessageBoxesScope boxes;
    struct TCase {
        Variant values;
        std::string expected;
    };
    // Empty, an empty array and a plain number each fail GetID with their own message.
    const TCase cases[] = {
        {Variant(), "TDBItem.GetID: \rVarIsEmpty"},
        {Variant::Array({}), "TDBItem.GetID: no elements in array"},
        {Variant(5), "TDBItem.GetID: Param is not array"},
    };
    for (const auto& c : cases) {
        TDBItem item(c.values);
        try {
            item.GetID();
            ADD_FAILURE() << c.expected;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
    // The two items created from values that are no array were reported once each.
    ASSERT_EQ(boxes.Recorder.Entries.size(), 2u);
    // Only Variant() and Variant(5) are not arrays, so the empty array creates no box.
    EXPECT_EQ(boxes.Recorder.Entries[0].Text, "TDBItem.Create(const mas: Variant): \r mas is not an array");
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Error);
    // An item made from a number and a name has that number as its ID, read back as a double.
    EXPECT_EQ(TDBItem(12, "N").GetID(), 12.0);
}

TEST(ItemTest, DisplayAndValuesTexts) {
    struct TCase {
        std::string caption;
        bool showKey;
        std::string expected;
    };
    // A caption that is not empty replaces the whole text; otherwise ShowKey chooses whether
    // "[key] " comes before the name.
    const TCase cases[] = {{"", true, "[7] N"}, {"", false, "N"}, {"Shown", true, "Shown"}};
    for (const auto& c : cases) {
        TDBItem item(7, "N");
        item.Caption = c.caption;
        item.ShowKey = c.showKey;
        EXPECT_EQ(item.DisplayText(), c.expected);
    }
    TDBItemList list;
    list.Add(Item({Variant(5), Variant("A")}, "N"));
    list.Add(Item({Variant(6)}, "M"));
    // Every value is followed by a blank inside the brackets, and the name follows the closing
    // bracket.
    EXPECT_EQ(list.Items(0).ValuesText(), "[5 A ] N");
    // The list joins the item texts with "; " and keeps the last separator too.
    EXPECT_EQ(list.ValuesText(), "[5 A ] N; [6 ] M; ");
    test::TLanguageScope english(TInterfaceLanguage::English);
    EXPECT_EQ(TDBItemList::AllText(), "All");
}

// ---- sorted checksum list ----

TEST(CardinalListTest, SortedUnsignedInsertAndGrowth) {
    TCardinalList list;
    struct TStep {
        uint32_t value;
        int index;
        bool found;
    };
    // Six adds with two repeats: a repeat returns Found with the index of the existing entry and
    // inserts nothing, so four values stay.
    const TStep steps[] = {{10, 0, false}, {0xFFFFFFFFu, 1, false}, {0, 0, false},
                           {10, 1, true},  {0x80000000u, 2, false}, {0xFFFFFFFFu, 3, true}};
    for (const auto& s : steps) {
        auto r = list.Add(s.value);
        EXPECT_EQ(r.Index, s.index) << s.value;
        EXPECT_EQ(r.Found, s.found) << s.value;
    }
    EXPECT_EQ(list.Count(), 4);
    // 0x80000000 sorts above 10 and below 0xFFFFFFFF, which holds only when values are compared as
    // unsigned.
    EXPECT_EQ(list.Items(2), 0x80000000u) << "compared as unsigned";

    list.Clear();
    std::vector<int> capacities;
    // For v below 120, v * 7919 stays below 2^32 and every product is distinct, so each add
    // inserts and the count reaches 120.
    for (uint32_t v = 0; v < 120; ++v) {
        list.Add(v * 7919u);
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // The expected capacities grow by 4 up to 12, by 16 up to 76, and then by a quarter: 76 + 19 =
    // 95, 95 + 23 = 118, 118 + 29 = 147.
    EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
}

} // namespace
} // namespace hub
