// ComFormGFG.INI: the initial report period, generic settings, sort orders, report settings.
#include <gtest/gtest.h>

#include <optional>

#include "ComUnits/uComFormGFG.h"
#include "SettingsFixture.h"
#include "outside/rtl/Dialogs.h"

namespace hub {
namespace {

// Fixture for the ComFormGFG.INI tests; the settings-file helpers and `dir` come from
// TSettingsFixture, and Ini() opens the file that the unit under test reads and writes.
class ComFormGFGTest : public test::TSettingsFixture {
protected:
    TIniFile Ini() const { return ComFormGFGIni(); }
    // The key "Schema_A" is stored upper-cased in the section name, so a test that passes
    // "Schema_A" reads the section "SCHEMA_A/<module>/Period".
    std::string PeriodSection() const { return "SCHEMA_A/" + ModuleFileName() + "/Period"; }
};

// ---- initial report period ----

struct TPeriodCase {
    const char* name;
    std::string settings;                   // Settings.ini
    // std::nullopt writes neither STARTING nor ENDING, so the code sees no stored period at all.
    std::optional<TReportPeriod> stored;    // STARTING / ENDING under the key
    // Zero doubles as "no closing date": Rules then skips writing CLOSING.
    TDateTime closing;                      // CLOSING under the key (0: none)
    TDateTime now;
    // Both bounds are compared: DT1 at midnight, DT2 at 23:59:59 of the last day.
    TReportPeriod expected;
};

// 2024 is a leap year, so the previous month of kNow ends on 29 February (kFebruary), not the
// 28th.
const TDateTime kNow = EncodeDateTime(2024, 3, 15, 10, 20, 30);
const TReportPeriod kFebruary{EncodeDate(2024, 2, 1), EncodeDateTime(2024, 2, 29, 23, 59, 59)};
const TReportPeriod kMarch{EncodeDate(2024, 3, 1), EncodeDateTime(2024, 3, 31, 23, 59, 59)};
// A week in a different year, so a result equal to kStored can only come from the file and never
// from a computed month.
const TReportPeriod kStored{EncodeDateTime(2023, 7, 3, 8, 0, 0), EncodeDateTime(2023, 7, 9, 23, 59, 59)};

class InitialPeriodTest : public ComFormGFGTest, public ::testing::WithParamInterface<TPeriodCase> {};

TEST_P(InitialPeriodTest, Rules) {
    const TPeriodCase& c = GetParam();
    // The settings are written before the period file so that InitialReportPeriod sees both on its
    // first read.
    WriteSettings(c.settings);
    TIniFile ini = Ini();
    if (c.stored) {
        ini.WriteDateTime(PeriodSection(), "STARTING", c.stored->DT1);
        ini.WriteDateTime(PeriodSection(), "ENDING", c.stored->DT2);
    }
    // CLOSING is written with WriteDate, which keeps only the day, matching what WritePeriod
    // stores.
    if (c.closing != 0)
        ini.WriteDate(PeriodSection(), "CLOSING", c.closing);
    // The scope records message boxes instead of showing them; every case here must finish without
    // one.
    TMessageBoxesScope boxes;
    TReportPeriod period = InitialReportPeriod("Schema_A", c.now);
    EXPECT_EQ(DateTimeToIso(period.DT1), DateTimeToIso(c.expected.DT1));
    EXPECT_EQ(DateTimeToIso(period.DT2), DateTimeToIso(c.expected.DT2));
    // The ISO text compares only to the second, so this raw comparison checks that no fraction of
    // a second is left over.
    EXPECT_EQ(period.DT2, c.expected.DT2) << "the end is exactly the last second";
    EXPECT_TRUE(boxes.Recorder.Entries.empty());
}

// Only the day of CLOSING matters: kToday is the day of kNow, and kYesterday is one day earlier,
// which makes the stored period stale.
const TDateTime kToday = EncodeDate(2024, 3, 15);
const TDateTime kYesterday = EncodeDate(2024, 3, 14);

// Cases in order: the default is the previous month; DefRepPeriod=1 chooses the current month and
// 5 falls back to the previous one; in January the previous month is December of the year before.
// A stored period is used only with CurrDay=1 when it was closed today and has a start. With
// Apply, CAN and LastPeriod set, the stored period wins even when it was closed yesterday. Without
// CAN the debug rule does nothing. Without LastPeriod the CurrDay rule still applies.
INSTANTIATE_TEST_SUITE_P(
    ComFormGFG, InitialPeriodTest,
    ::testing::Values(
        TPeriodCase{"NoSettingsPreviousMonth", "", std::nullopt, 0, kNow, kFebruary},
        TPeriodCase{"CurrentMonth", "[COM_SETTINGS]\nDefRepPeriod=1\n", std::nullopt, 0, kNow, kMarch},
        TPeriodCase{"UnknownDefaultIsPreviousMonth", "[COM_SETTINGS]\nDefRepPeriod=5\n", std::nullopt, 0, kNow,
                    kFebruary},
        TPeriodCase{"JanuaryGoesBackAYear", "", std::nullopt, 0, EncodeDateTime(2024, 1, 31, 23, 0, 0),
                    {EncodeDate(2023, 12, 1), EncodeDateTime(2023, 12, 31, 23, 59, 59)}},
        TPeriodCase{"StoredIgnoredWithoutCurrDay", "", kStored, kToday, kNow, kFebruary},
        TPeriodCase{"CurrDayClosedToday", "[COM_SETTINGS]\nCurrDay=1\n", kStored, kToday, kNow, kStored},
        TPeriodCase{"CurrDayClosedYesterday", "[COM_SETTINGS]\nCurrDay=1\nDefRepPeriod=1\n", kStored, kYesterday,
                    kNow, kMarch},
        TPeriodCase{"CurrDayStartNotStored", "[COM_SETTINGS]\nCurrDay=1\n",
                    TReportPeriod{0, EncodeDate(2024, 3, 10)}, kToday, kNow, kFebruary},
        TPeriodCase{"DebugRuleLastPeriod", "[DBG_SETTINGS]\nApply=1\nCAN=1\nLastPeriod=1\n", kStored, kYesterday,
                    kNow, kStored},
        TPeriodCase{"DebugRuleNeedsCan", "[DBG_SETTINGS]\nApply=1\nLastPeriod=1\n", kStored, kYesterday, kNow,
                    kFebruary},
        TPeriodCase{"DebugRuleWithoutLastPeriodFallsToCurrDay",
                    "[COM_SETTINGS]\nCurrDay=1\n[DBG_SETTINGS]\nApply=1\nCAN=1\n", kStored, kToday, kNow, kStored}),
    [](const ::testing::TestParamInfo<TPeriodCase>& info) { return std::string(info.param.name); });

// The file is written by hand so that STARTING cannot be parsed; CurrDay=1 and CLOSING=today would
// otherwise make the stored period apply.
TEST_F(ComFormGFGTest, UnreadableStoredPeriodWarnsAndUsesTheDefault) {
    WriteSettings("[COM_SETTINGS]\nCurrDay=1\n");
    dir.WriteFile("ComFormGFG.INI", "[" + PeriodSection() + "]\nSTARTING=garbage\nENDING=2024-03-10 00:00:00\nCLOSING=2024-03-15\n");
    TMessageBoxesScope boxes;
    TReportPeriod period = InitialReportPeriod("Schema_A", kNow);
    // The read error is turned into one warning and the default previous month, not into an
    // exception.
    EXPECT_EQ(period.DT1, kFebruary.DT1);
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Warning);
    // The warning names the key in quotes and repeats the bad value, so the operator can find the
    // line in the file.
    EXPECT_NE(boxes.Recorder.Entries[0].Text.find("\"STARTING\""), std::string::npos) << boxes.Recorder.Entries[0].Text;
    EXPECT_NE(boxes.Recorder.Entries[0].Text.find("garbage"), std::string::npos);
}

// The closing moment is 17:45, but only its day is stored; the key is given in three spellings to
// show that lookups ignore case.
TEST_F(ComFormGFGTest, WritePeriodStoresAllThreeValuesUnderTheKey) {
    WritePeriod("Schema_A", kFebruary, EncodeDateTime(2024, 3, 15, 17, 45, 0));
    TReportPeriod back = ReadPeriod("schema_a");
    EXPECT_EQ(back.DT1, kFebruary.DT1);
    EXPECT_EQ(back.DT2, kFebruary.DT2);
    EXPECT_EQ(ReadClosingDate("SCHEMA_A"), kToday);
    // IsClosedToday compares only days: any moment on 15 March is true, and one second past the
    // next midnight is false.
    EXPECT_TRUE(IsClosedToday("Schema_A", kNow));
    EXPECT_FALSE(IsClosedToday("Schema_A", EncodeDateTime(2024, 3, 16, 0, 0, 1)));
    // The exact file text fixes the order of the keys, the ISO formats and the section naming in
    // one check.
    EXPECT_EQ(dir.ReadFile("ComFormGFG.INI"), "[" + PeriodSection() +
                                                  "]\nSTARTING=2024-02-01 00:00:00\nENDING=2024-02-29 23:59:59\n"
                                                  "CLOSING=2024-03-15\n");
}

// ---- generic settings ----

TEST_F(ComFormGFGTest, SetSettingWritesEachTypeAndAPointWithACommaLocale) {
    // With a comma as the decimal separator, floats must still be written with a point so that the
    // file reads the same under any locale.
    test::TLocaleScope comma(',');
    struct TCase {
        const char* key;
        Variant value;
        std::string stored;
        Variant readDefault;
        Variant readBack;
    };
    // Each case gives the written value, the text expected in the file, the default that chooses
    // the read type, and the value expected back. Booleans are stored as "1". A Single comes back
    // as a double because the default is a double. Text with a comma is kept whole.
    const TCase cases[] = {
        {"Half", Variant(2.5), "2.5", Variant(0.0), Variant(2.5)},
        {"Count", Variant(7), "7", Variant(0), Variant(7)},
        {"Big", Variant(int64_t{5000000000}), "5000000000", Variant(0), Variant(int64_t{5000000000})},
        {"Single", Variant::Typed(TVarType::varSingle, 0.25), "0.25", Variant(0.0), Variant(0.25)},
        {"Flag", Variant(true), "1", Variant(false), Variant(true)},
        {"Text", Variant("Отчёт, 2024"), "Отчёт, 2024", Variant(""), Variant("Отчёт, 2024")},
        {"When", Variant::Date(EncodeDateTime(2024, 3, 15, 10, 20, 30)), "2024-03-15 10:20:30",
         Variant::Date(0), Variant::Date(EncodeDateTime(2024, 3, 15, 10, 20, 30))},
    };
    // The form name "frmStat" is upper-cased in the section, while the module name
    // "RepRedoRade_Hub" keeps its case.
    std::string section = "FRMSTAT/RepRedoRade_Hub/Settings";
    for (const auto& c : cases) {
        SetSetting("frmStat", "RepRedoRade_Hub", c.key, c.value);
        EXPECT_EQ(Ini().ReadString(section, c.key, "<absent>"), c.stored) << c.key;
        // The form name is read back in another spelling to show that the section lookup ignores
        // case.
        Variant back = GetSetting("FrmStat", "RepRedoRade_Hub", c.key, c.readDefault);
        EXPECT_TRUE(back.SameAs(c.readBack)) << c.key << ": " << back.AsString() << " " << VarTypeName(back.VarType());
    }
    EXPECT_EQ(GetSetting("frmStat", "RepRedoRade_Hub", "Half", Variant(0)).AsFloat(), 2.5)
        << "an integer default still reads a fraction";
    // A key that is missing returns the default unchanged, with its integer type.
    EXPECT_TRUE(GetSetting("frmStat", "RepRedoRade_Hub", "Missing", Variant(3)).SameAs(Variant(3)));
}

TEST_F(ComFormGFGTest, UnsupportedTypesAreReportedAndNothingIsWritten) {
    TMessageBoxesScope boxes;
    // An empty module argument falls back to ModuleFileName() in the section name, as the expected
    // error texts show.
    std::string section = "FRMSTAT/" + ModuleFileName() + "/Settings";
    SetSetting("frmStat", "", "Key", Variant::Null());
    SetSetting("frmStat", "", "Key", Variant::Array({Variant(1)}));
    // Both refused writes leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "ComFormGFG.INI"));
    // An Empty default has no type to read into, so GetSetting reports the third box and returns
    // Empty.
    Variant back = GetSetting("frmStat", "", "Key", Variant());
    EXPECT_TRUE(back.IsEmpty());
    // Two boxes come from the refused writes and the third from the read; the read's text and
    // caption are fixed in Russian, unlike the write's English ones.
    ASSERT_EQ(boxes.Recorder.Entries.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(boxes.Recorder.Entries[i].Kind, TMsgKind::Error);
        EXPECT_EQ(boxes.Recorder.Entries[i].Text, "uComFormGFG.SetSetting:\r\nSection: " + section +
                                                      "\r\nKey: Key\r\nIncorrect type of written value");
        EXPECT_EQ(boxes.Recorder.Entries[i].Caption, "Error");
    }
    EXPECT_EQ(boxes.Recorder.Entries[2].Text, "uComFormGFG.GetSetting\nсекция: " + section +
                                                  "\nключ: Key\nНеверный тип считываемого значения: <Empty>");
    EXPECT_EQ(boxes.Recorder.Entries[2].Caption, "Ошибка:");
}

// ---- sort orders and report settings ----

TEST_F(ComFormGFGTest, SortOrders) {
    // Starts from a stale value to show that a failed read clears it, not that it leaves it
    // unchanged.
    std::string value = "stale";
    EXPECT_FALSE(ReadOrderBy("frmStat", "Grid1", value));
    EXPECT_EQ(value, "") << "a missing key leaves the value empty";
    WriteOrderBy("frmStat", "Grid1", "NAME DESC");
    WriteOrderByDef("frmStat", "Grid1", "ID");
    // The form and grid names are read back in other spellings; both lookups ignore case.
    EXPECT_TRUE(ReadOrderBy("FRMSTAT", "grid1", value));
    EXPECT_EQ(value, "NAME DESC");
    EXPECT_TRUE(ReadOrderByDef("frmStat", "Grid1", value));
    EXPECT_EQ(value, "ID");
    // The default order is stored under the grid name with "_def" appended, in the same OrderBy
    // section as the current order.
    EXPECT_TRUE(Ini().ValueExists("FRMSTAT/" + ModuleFileName() + "/OrderBy", "Grid1_def"));
    DeleteOrderByDef("frmStat", "Grid1");
    // Deleting the default leaves the current order of the same grid in place.
    EXPECT_FALSE(ReadOrderByDef("frmStat", "Grid1", value));
    EXPECT_TRUE(ReadOrderBy("frmStat", "Grid1", value));

    // With nothing stored, saving sort orders is on; turning it off writes SAVE to a separate
    // FRMSTAT_ORDERBY section.
    EXPECT_TRUE(GetSaveOrderBy("frmStat"));
    SetSaveOrderBy("frmStat", false);
    EXPECT_FALSE(GetSaveOrderBy("frmStat"));
    EXPECT_TRUE(Ini().ValueExists("FRMSTAT_ORDERBY", "SAVE"));
}

TEST_F(ComFormGFGTest, ReportSettingsDropOptionsThatAreOff) {
    // The fields are ELst, EInd, Shrt, AtAdr and a fifth option; nullopt means the option is off
    // and is not written.
    SaveReportSettings("frmStat", {"a@b.c;d@e.f", "1", "short", "addr", std::nullopt});
    TReportSettingsValues back = LoadReportSettings("frmStat");
    EXPECT_EQ(back.ELst, "a@b.c;d@e.f");
    EXPECT_EQ(back.EInd, "1");
    EXPECT_EQ(back.Shrt, "short");
    EXPECT_EQ(back.AtAdr, "addr");

    // The second save turns Shrt and AtAdr off, and loading shows that the values from the first
    // save were removed, not kept.
    SaveReportSettings("frmStat", {"x@y.z", "0", std::nullopt, std::nullopt, std::nullopt});
    back = LoadReportSettings("frmStat");
    EXPECT_EQ(back.ELst, "x@y.z");
    EXPECT_FALSE(back.Shrt.has_value());
    EXPECT_FALSE(back.AtAdr.has_value());
}

} // namespace
} // namespace hub
