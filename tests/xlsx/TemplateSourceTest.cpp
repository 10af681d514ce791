// The template source format: the sample sheet builds, fills with the bands it documents, and
// source mistakes are reported with file and line.
#include <gtest/gtest.h>

#include "ReportTemplates/TemplateSource.h"
#include "outside/xlsx/EXLReport.h"
#include "tests/xlsx/VectorDataSet.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace hub::test {
namespace {

using namespace hub::xlsx;

// The sample sheet's source is turned into a workbook plus band notes carrying name, range and
// kind words. The report gets one band per note; the group header's break field and footer are set
// here by hand.
TEST(TemplateSource, SampleSheetBuildsAndFillsWithItsDocumentedBands) {
    TTempDir dir;
    std::vector<templates::TBandNote> notes;
    auto book =
        templates::BuildTemplateWorkbook({HUB_SOURCE_DIR "/ReportTemplates/sheets/00_Sample.txt"}, &notes);
    std::string tmpl = dir.File("RedoRadeHubRep.xlsx");
    book->SaveAs(tmpl);
    // The sample declares five bands.
    ASSERT_EQ(notes.size(), 5u);

    TVectorDataSet ds("DS", {{"CLIENT", TFieldType::ftString},
                             {"NAME", TFieldType::ftString},
                             {"AMOUNT", TFieldType::ftFloat},
                             {"DATE", TFieldType::ftDateTime}});
    ds.Append({"Alpha", "card 1", 100.0, Variant::Date(EncodeDate(2024, 1, 2))});
    ds.Append({"Alpha", "card 2", 50.5, Variant::Date(EncodeDate(2024, 1, 3))});
    ds.Append({"Beta", "card 3", 7.0, Variant::Date(EncodeDate(2024, 1, 4))});
    TEXLReport rep;
    rep.SetTemplate(tmpl);
    rep.SetTemplSheet("Sample");
    rep.SetDataSet(&ds);
    rep.Dictionary().Add("Title", "Sample report");
    rep.Dictionary().Add("DateCaption", "January");
    // Maps the source's kind words to band types; at() throws on any other word.
    const std::map<std::string, TEXLReportBandType> kinds = {{"title", xlrbtTitle},
                                                             {"group-header", xlrbtGroupHeader},
                                                             {"data", xlrbtMasterData},
                                                             {"group-footer", xlrbtGroupFooter},
                                                             {"summary", xlrbtSummary}};
    for (const auto &n : notes)
        rep.Bands().Add(n.Name, n.Range, kinds.at(n.Kind));
    rep.Bands().Find("GroupHeader1")->FieldName = "CLIENT";
    rep.Bands().Find("GroupHeader1")->SetFooter(rep.Bands().Find("GroupFooter1"));
    std::string out = dir.File("Sample.xlsx");
    rep.Show(out);
    TReadBack rb = ExpectSameReadBack(out);
    // Rows: Alpha's header at 4, its cards at 5-6, its footer at 7, Beta's header at 8, card 3 at
    // 9, its footer at 10 and the summary at 11, where 100 + 50.5 + 7 = 157.5.
    EXPECT_EQ(At(rb, "Sample", "A1"), "s\tSample report");
    EXPECT_EQ(At(rb, "Sample", "A4"), "s\tAlpha");
    EXPECT_EQ(At(rb, "Sample", "B6"), "n\t50.5");
    EXPECT_EQ(At(rb, "Sample", "D6"), "d\t2024-01-03T00:00:00");
    EXPECT_EQ(At(rb, "Sample", "A7"), "s\tTotal #: Alpha");
    EXPECT_EQ(At(rb, "Sample", "C7"), "f\tSUM(C5:C6)");
    EXPECT_EQ(At(rb, "Sample", "B11"), "n\t157.5");
    EXPECT_EQ(At(rb, "Sample", "C11"), "f\tSUM(C5:C6,C9:C9)");
    auto res = TWorkbook::Open(out);
    // The number format, bold title and column width come from the sample source itself.
    EXPECT_EQ(res->Sheet(0).Range("B5").NumberFormat(), "#,##0.00");
    EXPECT_TRUE(res->Sheet(0).Range("A1").Font().Bold);
    EXPECT_DOUBLE_EQ(res->Sheet(0).ColumnWidth(1), 28);
}

// Each message starts with the given file name and the 1-based line within its text, and any bad
// line makes the build throw.
TEST(TemplateSource, MistakesNameFileAndLine) {
    const std::pair<const char *, const char *> cases[] = {
        {"cell A1 \"x\"", "s.txt:1: \"sheet\" must come first"},
        {"sheet \"S\"\ncell A0 \"x\"", "s.txt:2: \"A0\" is not a cell"},
        {"sheet \"S\"\ncell A1 \"x\" style nope", "s.txt:2: style \"nope\" is not defined above"},
        {"sheet \"S\"\nstyle a colour red", "s.txt:2: unknown style setting \"colour\""},
        {"sheet \"S\"\nband T A1:B2 title\nband D A2:B2 data", "s.txt:3: band \"D\" overlaps band \"T\""},
        {"sheet \"S\"\ncell A1 \"open", "s.txt:2: unterminated quoted text"},
        {"sheet \"S\"\nfrobnicate", "s.txt:2: unknown line \"frobnicate\""},
    };
    for (const auto &[text, message] : cases) {
        try {
            templates::BuildTemplateWorkbookFromTexts({{"s.txt", text}});
            ADD_FAILURE() << text;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
}

} // namespace
} // namespace hub::test
