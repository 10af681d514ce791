// TMyParams / TMyParam: typing by the first value, read-only refusals, hooks, lookups, owned objects.
#include <gtest/gtest.h>

#include "ComUnits/uParams.h"
#include "TempFolder.h"

namespace hub {
namespace {

// One row of the typing table: name becomes the test's name suffix through the lambda at the
// instantiation, value is the first value written, and expected is the type that write must fix.
struct TTypingCase {
    const char* name;
    Variant value;
    TMyParamType expected;
};

class ParamTypingTest : public ::testing::TestWithParam<TTypingCase> {};

// A fresh parameter has no type yet, so the single SetValue here alone decides DataType.
TEST_P(ParamTypingTest, FirstValueFixesTheType) {
    TMyParam param("P");
    param.SetValue(GetParam().value);
    EXPECT_EQ(param.DataType(), GetParam().expected);
}

// Case names must be distinct identifiers because they name the generated tests. Note that
// varLongWord is expected to give ptFloat, not ptInteger. Empty, Null, Currency, Int64 and arrays
// are expected to leave the type ptUnknown.
INSTANTIATE_TEST_SUITE_P(
    Params, ParamTypingTest,
    ::testing::Values(TTypingCase{"Boolean", Variant(true), TMyParamType::ptBoolean},
                      TTypingCase{"Smallint", Variant::Typed(TVarType::varSmallint, int64_t{-3}), TMyParamType::ptInteger},
                      TTypingCase{"Integer", Variant(42), TMyParamType::ptInteger},
                      TTypingCase{"ShortInt", Variant::Typed(TVarType::varShortInt, int64_t{-1}), TMyParamType::ptInteger},
                      TTypingCase{"Byte", Variant::Typed(TVarType::varByte, int64_t{200}), TMyParamType::ptInteger},
                      TTypingCase{"Word", Variant::Typed(TVarType::varWord, int64_t{60000}), TMyParamType::ptInteger},
                      TTypingCase{"Single", Variant::Typed(TVarType::varSingle, 1.5), TMyParamType::ptFloat},
                      TTypingCase{"Double", Variant(1.5), TMyParamType::ptFloat},
                      TTypingCase{"LongWord", Variant::Typed(TVarType::varLongWord, int64_t{4000000000}), TMyParamType::ptFloat},
                      TTypingCase{"Date", Variant::Date(45000.5), TMyParamType::ptDateTime},
                      TTypingCase{"OleStr", Variant::Typed(TVarType::varOleStr, std::string("a")), TMyParamType::ptString},
                      TTypingCase{"String", Variant::Typed(TVarType::varString, std::string("a")), TMyParamType::ptString},
                      TTypingCase{"UString", Variant("a"), TMyParamType::ptString},
                      TTypingCase{"Empty", Variant(), TMyParamType::ptUnknown},
                      TTypingCase{"Null", Variant::Null(), TMyParamType::ptUnknown},
                      TTypingCase{"Currency", Variant::Typed(TVarType::varCurrency, 1.25), TMyParamType::ptUnknown},
                      TTypingCase{"Int64", Variant(int64_t{1}), TMyParamType::ptUnknown},
                      TTypingCase{"Array", Variant::Array({Variant(1)}), TMyParamType::ptUnknown}),
    [](const ::testing::TestParamInfo<TTypingCase>& info) { return std::string(info.param.name); });

TEST(ParamsTest, LaterValuesKeepTheFirstType) {
    TMyParam param("P");
    param.SetValue(Variant(5));
    // The text is accepted and read back as "five" even though the type stays ptInteger, so a
    // later value's kind is never checked against the fixed type.
    param.SetValue(Variant("five"));
    EXPECT_EQ(param.DataType(), TMyParamType::ptInteger);
    EXPECT_EQ(param.AsString(), "five");
    EXPECT_FALSE(param.IsEmpty());

    // Null fixes no type, so the type stays open and the next write, a string here, decides it.
    TMyParam unknown("U");
    unknown.SetValue(Variant::Null());
    unknown.SetValue(Variant("now a text"));
    EXPECT_EQ(unknown.DataType(), TMyParamType::ptString) << "a value that fixes no type leaves it open";
}

// After Null, the typed getters return zero values (0, "", false) instead of throwing.
TEST(ParamsTest, NullReadsAsEmpty) {
    TMyParam param("P");
    param.SetValue(Variant(5));
    param.SetValue(Variant::Null());
    EXPECT_TRUE(param.IsEmpty());
    EXPECT_EQ(param.AsInteger(), 0);
    EXPECT_EQ(param.AsString(), "");
    EXPECT_FALSE(param.AsBoolean());
}

// The boolean text is chosen by the language in force at read time, not at write time. Each
// TLanguageScope restores the previous language when it leaves scope.
TEST(ParamsTest, BooleanTextFollowsTheInterfaceLanguage) {
    TMyParam param("P");
    param.SetValue(Variant(true));
    {
        test::TLanguageScope russian(TInterfaceLanguage::Russian);
        EXPECT_EQ(param.AsString(), "Да");
    }
    test::TLanguageScope english(TInterfaceLanguage::English);
    EXPECT_EQ(param.AsString(), "Yes");
    param.SetValue(Variant(false));
    EXPECT_EQ(param.AsString(), "No");
}

// The English message carries both the parameter name and the offending text. AsBoolean on a
// non-boolean text throws too, and once a numeric text is written the same parameter converts
// (25).
TEST(ParamsTest, ConversionErrorsNameTheParameterAndValue) {
    test::TLanguageScope english(TInterfaceLanguage::English);
    TMyParam param("COM_SETTINGS&Port");
    param.SetValue(Variant("twenty-five"));
    try {
        param.AsInteger();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Parameter \"COM_SETTINGS&Port\": the value \"twenty-five\" is not an integer.");
    }
    EXPECT_THROW(param.AsBoolean(), Exception);
    param.SetValue(Variant("25"));
    EXPECT_EQ(param.AsInteger(), 25);
}

// Three flag combinations are checked. When FReadOnlyAlways is set, its message is the one
// reported, even if FReadOnly is set as well.
TEST(ParamsTest, ReadOnlyWritesAreRefusedAndTheValueKept) {
    struct TCase {
        bool readOnly;
        bool readOnlyAlways;
        std::string detail;
    };
    const TCase cases[] = {
        {true, false, "Parameter is ReadOnly (FReadOnly=True), for writing value execute SetReadOnLy(False)."},
        {false, true, "Parameter always is ReadOnly(FReadOnlyAlways=True)."},
        {true, true, "Parameter always is ReadOnly(FReadOnlyAlways=True)."},
    };
    for (const auto& c : cases) {
        // The value is written before any read-only flag is set, because afterwards the write
        // would be refused.
        TMyParam param("COM_SETTINGS&RepTmpltFldr");
        param.SetValue(Variant("/srv/templates"));
        int changes = 0;
        // The counter must stay 0: a refused write fires no OnAfterSetParam.
        param.OnAfterSetParam = [&](TMyParam&) { ++changes; };
        param.SetReadOnly(c.readOnly);
        param.SetReadOnlyAlways(c.readOnlyAlways);
        try {
            param.SetValue(Variant("/tmp"));
            ADD_FAILURE() << "write accepted";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(std::string(e.what()),
                      "uParams.TMyParam._ShowError (Error 2000) by operation \"COM_SETTINGS&RepTmpltFldr\" : parameter\n" +
                          c.detail);
        }
        EXPECT_EQ(param.AsString(), "/srv/templates");
        EXPECT_EQ(changes, 0);
    }
    // Clearing FReadOnly alone is enough to accept writes again.
    TMyParam param("P");
    param.SetReadOnly(true);
    EXPECT_THROW(param.SetValue(Variant(1)), EAssertionFailed);
    param.SetReadOnly(false);
    param.SetValue(Variant(1));
    EXPECT_EQ(param.AsInteger(), 1);
}

// The write hook multiplies by ten through SetValue, and that inner write does not fire the hook
// again: 4 is stored as 40 with afterSet at 1.
TEST(ParamsTest, HooksRunAroundReadsAndWritesOnce) {
    TMyParam param("P");
    int afterSet = 0, beforeGet = 0;
    param.OnAfterSetParam = [&](TMyParam& p) {
        ++afterSet;
        p.SetValue(Variant(p.Value().AsInteger() * 10)); // normalising inside the hook does not recurse
    };
    param.OnBeforeGetParam = [&](TMyParam&) { ++beforeGet; };
    param.SetValue(Variant(4));
    EXPECT_EQ(afterSet, 1);
    // The count is reset so that only the three reads below are counted: AsInteger, AsString and
    // Value each fire OnBeforeGetParam once, giving 3.
    beforeGet = 0;
    EXPECT_EQ(param.AsInteger(), 40);
    EXPECT_EQ(param.AsString(), "40");
    EXPECT_TRUE(param.Value().SameAs(Variant(40)));
    EXPECT_EQ(beforeGet, 3);

    // A computed parameter: the hook refreshes the value before every read.
    TMyParam clock("Clock");
    int tick = 0;
    // A value written inside OnBeforeGetParam is what that same read returns, so successive reads
    // give 1, then 2.
    clock.OnBeforeGetParam = [&](TMyParam& p) { p.SetValue(Variant(++tick)); };
    EXPECT_EQ(clock.AsInteger(), 1);
    EXPECT_EQ(clock.AsInteger(), 2);

    TMyParam pointer("Ptr");
    // Once the type is ptPointer, neither hook fires on SetValue or Value.
    pointer.SetDataType(TMyParamType::ptPointer);
    int hooks = 0;
    pointer.OnBeforeGetParam = [&](TMyParam&) { ++hooks; };
    pointer.OnAfterSetParam = [&](TMyParam&) { ++hooks; };
    pointer.SetValue(Variant(1));
    pointer.Value();
    EXPECT_EQ(hooks, 0) << "pointer parameters run no hooks on value access";
}

// After the move, the parameter holds the only strong reference. The weak_ptr expiring therefore
// proves that changing the type away from ptPersistent releases the object.
TEST(ParamsTest, PointerAndObjectValuesAndTypeChanges) {
    TMyParam param("Obj");
    param.SetDataType(TMyParamType::ptPersistent);
    EXPECT_TRUE(param.IsEmpty());
    auto object = std::make_shared<std::string>("owned");
    std::weak_ptr<std::string> watch = object;
    param.SetValueAsObject(std::move(object));
    EXPECT_FALSE(param.IsEmpty());
    param.SetDataType(TMyParamType::ptString);
    EXPECT_TRUE(watch.expired()) << "leaving ptPersistent frees the object";

    // A pointer value does not own its target. Changing the type from ptPointer clears it to
    // nullptr.
    int target = 0;
    TMyParam ptr("Ptr");
    ptr.SetDataType(TMyParamType::ptPointer);
    ptr.SetValueAsPointer(&target);
    EXPECT_FALSE(ptr.IsEmpty());
    ptr.SetDataType(TMyParamType::ptInteger);
    EXPECT_EQ(ptr.ValueAsPointer(), nullptr);
}

// Add accepts names that differ only in case, and FindParam returns the first one it finds. The
// lookup also ignores case for Cyrillic text ("ОТЧЁТ" matches "Отчёт").
TEST(ParamsTest, FindParamIgnoresCase) {
    TMyParams params;
    params.Add("COM_SETTINGS&RepTmpltFldr", Variant("/srv/templates"));
    params.Add("Отчёт", Variant(1));
    params.Add("com_settings&reptmpltfldr", Variant("second"));
    TMyParam* found = params.FindParam("com_settings&reptmpltfldr");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->AsString(), "/srv/templates") << "the first of the name";
    // Parameters added through Add point back to the collection that holds them.
    EXPECT_EQ(found->Collection(), &params);
    EXPECT_NE(params.FindParam("ОТЧЁТ"), nullptr);
    EXPECT_EQ(params.FindParam("E-MAIL&Srv"), nullptr);
    test::TLanguageScope english(TInterfaceLanguage::English);
    try {
        // For an unknown name, FindParam returns nullptr, whereas ParamByName throws an error that
        // names the parameter.
        params.ParamByName("E-MAIL&Srv");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Parameter \"E-MAIL&Srv\" is not found.");
    }
    // Deleting index 0 removes the first duplicate, so the lookup now reaches the second one.
    params.Delete(0);
    EXPECT_EQ(params.FindParam("COM_SETTINGS&RepTmpltFldr")->AsString(), "second");
}

} // namespace
} // namespace hub
