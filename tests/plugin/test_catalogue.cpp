// The report catalogue and the plug-in's own rules: the console's table, version comparison, the
// short date format rewrite and the rights string.
#include <gtest/gtest.h>

#include <cstring>

#include "FormReposit/uBaseForm.h"
#include "FormReposit/uMainBaseForm.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "plugin/RepRedoRade_Hub.h"
#include "plugin/uReportCatalog.h"

using namespace hub;

// Each of the kReportCount records has a 36-character id. The record at index kReportCount has a
// null id, caption and description.
TEST(ReportCatalogue, TableEndsWithNullRecordAfterReport30) {
    const console::TReportRecord* table = ReportTable();
    for (int i = 0; i < kReportCount; ++i) {
        ASSERT_NE(table[i].Id, nullptr) << i;
        EXPECT_EQ(std::strlen(table[i].Id), 36u) << i;
    }
    EXPECT_EQ(table[kReportCount].Id, nullptr);
    EXPECT_EQ(table[kReportCount].Caption, nullptr);
    EXPECT_EQ(table[kReportCount].Description, nullptr);
}

// Texts are compared as stored bytes. Record 3's caption is checked against raw bytes, so no
// conversion helper takes part. Its description embeds CRLF followed by a space.
TEST(ReportCatalogue, TextsAreWindows1251ByteForByte) {
    const console::TReportRecord* table = ReportTable();
    // "Должники" in Windows-1251.
    EXPECT_EQ(std::string(table[3].Caption), "\xC4\xEE\xEB\xE6\xED\xE8\xEA\xE8");
    EXPECT_EQ(std::string(table[3].Description),
              Utf8ToCp1251("Должники\r\n (с учетом прав доступа персонала к клиентам)"));
    EXPECT_STREQ(table[30].Id, "D3644F2D-7E8F-43F3-B8B3-A562E0E2D485");
    EXPECT_EQ(Cp1251ToUtf8(table[30].Description),
              "Анализ непродуктивной частоты использования карт (повторные покупки)");
    EXPECT_EQ(Cp1251ToUtf8(table[26].Caption), "Карты с отрицательными остатками по кошелькам ЭК/ЭКФЦ");
}

// Each index is sorted by three flags: period hidden, date only, and marker equal to 1. The exact
// index lists are pinned, and no report is both hidden and date only.
TEST(ReportCatalogue, PeriodSetsAndMarkers) {
    std::vector<int> hidden, dateOnly, marked;
    for (int i = 0; i < kReportCount; ++i) {
        if (IsPeriodHidden(i))
            hidden.push_back(i);
        if (IsDateOnly(i))
            dateOnly.push_back(i);
        if (ReportMarkers()[i] == 1)
            marked.push_back(i);
    }
    EXPECT_EQ(hidden, (std::vector<int>{1, 3, 4, 6, 7, 8, 10, 15, 16, 17, 18, 19, 21, 23, 27, 28}));
    EXPECT_EQ(dateOnly, (std::vector<int>{22, 24}));
    EXPECT_EQ(marked, (std::vector<int>{1, 2, 3, 4, 7, 12, 14, 17, 23, 27, 28, 29}));
}

// DisplayName puts the position in square brackets, then a space, then the text.
TEST(ReportCatalogue, RunListDisplayName) {
    TRepCaptionItem item;
    item.Position = 1;
    item.Text = "Должники";
    EXPECT_EQ(item.DisplayName(), "[1] Должники");
}

struct TVersionCase {
    const char* Version;
    bool Ok;
};
class ConsoleVersion : public ::testing::TestWithParam<TVersionCase> {};
TEST_P(ConsoleVersion, ComparedNumerically) {
    EXPECT_EQ(CompareVersions("4.0.1.0", GetParam().Version) <= 0, GetParam().Ok) << GetParam().Version;
}
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleVersion,
                         ::testing::Values(TVersionCase{"4.0.1.0", true}, TVersionCase{"5.0.0.0", true},
                                           TVersionCase{"10.0.0.0", true}, TVersionCase{"4.0.1.10", true},
                                           TVersionCase{"4.0.0.9", false}, TVersionCase{"3.9.9.9", false},
                                           TVersionCase{"", false}, TVersionCase{"abc", false}));

struct TDateFormatCase {
    const char* Format;
    char Separator;
    const char* Expected;
};
class ShortDateFormat : public ::testing::TestWithParam<TDateFormatCase> {};
// The format is upper-cased and its first year field is widened to YYYY, while a later "y" stays
// one letter ("yy.mm.dd y" gives "YYYY.MM.DD Y"). An existing "yyyy" is not doubled. A format with
// no year gets the separator and YYYY appended ("M-D" gives "M-D-YYYY").
TEST_P(ShortDateFormat, WidenedToFourDigitYear) {
    EXPECT_EQ(RewriteShortDateFormat(GetParam().Format, GetParam().Separator), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, ShortDateFormat,
                         ::testing::Values(TDateFormatCase{"dd.mm.yy", '.', "DD.MM.YYYY"},
                                           TDateFormatCase{"d/m/y", '/', "D/M/YYYY"},
                                           TDateFormatCase{"M-D", '-', "M-D-YYYY"},
                                           TDateFormatCase{"yyyy-mm-dd", '-', "YYYY-MM-DD"},
                                           TDateFormatCase{"yy.mm.dd y", '.', "YYYY.MM.DD Y"}));

namespace {
// A form with three controlled functions and no session.
class TRightsForm : public TBaseForm {
public:
    // The schema argument has surrounding spaces, and SchemaName() is expected to return it
    // trimmed, as "HUB".
    TRightsForm() : TBaseForm("  HUB ", nullptr, "") {}
    std::vector<std::string> AccessControlledFunctions() const override { return {"A", "B", "C"}; }
};
} // namespace

// A rights string must be one character longer than the three functions; any other non-empty
// length is refused and leaves everything enabled. An empty string enables all. A leading '0'
// shows one box quoting FMode and changes nothing. Otherwise digit i+1 sets function i, so "1101"
// turns off only B.
TEST(AccessMode, RightsStringCases) {
    struct {
        const char* Mode;
        bool Refused;
        int Messages;
        std::vector<bool> Enabled;
    } cases[] = {
        {"", false, 0, {true, true, true}},     {"1101", false, 0, {true, false, true}},
        {"1000", false, 0, {false, false, false}}, {"110", true, 0, {true, true, true}},
        {"11011", true, 0, {true, true, true}},  {"0111", false, 1, {true, true, true}},
    };
    for (const auto& c : cases) {
        TMessageBoxesScope boxes;
        TRightsForm form;
        EXPECT_EQ(form.SchemaName(), "HUB");
        std::string refusal = form.ApplyAccessMode(c.Mode);
        EXPECT_EQ(!refusal.empty(), c.Refused) << c.Mode;
        EXPECT_EQ(static_cast<int>(boxes.Recorder.Entries.size()), c.Messages) << c.Mode;
        if (c.Messages == 1) {
            EXPECT_NE(boxes.Recorder.Entries[0].Text.find("FMode = \"0111\""), std::string::npos);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(form.IsFunctionEnabled(i), c.Enabled[i]) << c.Mode << " function " << i;
    }
}

TEST(CheckConsole, TextsByLanguage) {
    TConsoleInfo info;
    info.IsStandardConsole = false;
    SetInterfaceLanguage(TInterfaceLanguage::English);
    try {
        CheckConsole(info);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TMainBaseForm.CheckConsole: Check console version\r\n\"TMainBaseForm\" - is started "
                               "only from a standard console with the file version of not less than 4.0.1.0!");
    }
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
    info.IsStandardConsole = true;
    info.FileVerInfo.Items[2] = "4.0.0.9";
    info.FileVerInfo.Items[4] = "4.0";
    try {
        CheckConsole(info);
        FAIL();
    } catch (const Exception& e) {
        std::string text = e.Message();
        // rfind with position 0 is a starts-with check.
        EXPECT_EQ(text.rfind("TMainBaseForm.CheckConsole: ", 0), 0u) << text;
        EXPECT_NE(text.find("4.0.0.9"), std::string::npos) << text;
        EXPECT_NE(text.find("4.0.1.0"), std::string::npos) << text;
    }
    info.VersionOk = true;
    EXPECT_NO_THROW(CheckConsole(info));
}

// The test program does not provide GetServiceList, so GetServiceGUID is expected to raise
// EAssertionFailed with this exact text.
TEST(ServiceGuid, AProgramWithoutTheExportIsAnAssertion) {
    try {
        GetServiceGUID();
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "GetServiceGUID: @GetServiceList = nil!!!");
    }
}
