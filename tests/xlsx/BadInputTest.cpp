// Bad templates, bands, references and targets: each fails with a message naming what is wrong,
// and nothing is left at the target path.
#include <gtest/gtest.h>

#include <fstream>

#include "outside/xlsx/EXLReport.h"
#include "outside/xlsx/Zip.h"
#include "tests/xlsx/VectorDataSet.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace hub::test {
namespace {

using namespace hub::xlsx;

// Binary mode writes the bytes exactly as given, and empty data still leaves a file of length
// zero. The temporary stream is flushed and closed at the end of the statement, so the file is
// complete before any template load reads it.
void WriteFile(const std::string &path, const std::string &data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A valid template package with one part replaced (or dropped when the text is empty).
void RepackWith(const std::string &from, const std::string &to, const std::string &part,
                const std::string &text) {
    // Loads the whole valid package into memory so that each entry can be copied unchanged into
    // the new archive.
    std::ifstream in(from, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TZipReader zip(data, "t");
    TZipWriter w(to);
    // Every entry except the named part is copied in the reader's name order. The named part gets
    // the given text in place of its old content.
    for (const auto &n : zip.Names()) {
        if (n == part) {
            if (!text.empty())
                w.AddEntry(n, text);
        } else {
            w.AddEntry(n, zip.Read(n));
        }
    }
    // The archive must be closed to be complete before the report opens it as a template.
    w.Close();
}

// Returns the message of the first Exception thrown by fn. Other exception types pass through and
// fail the test. The sentinel "(no error)" contains none of the expected fragments, so a build
// that succeeds fails every fragment check and shows this text.
std::string ErrorOf(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const Exception &e) {
        return e.Message();
    }
    return "(no error)";
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The template holds the title key in A1, a field reference for DS in A2 and plain text in
        // A3, one cell for each of the three bands that Configure sets up.
        auto book = MakeTemplateBook("S", {{"A1", "#Title"}, {"A2", "#DS.N"}, {"A3", "end"}});
        SaveTemplate(*book, good_ = dir_.File("good.xlsx"));
        // A single record, so the master data band has data to print.
        ds_.Append({"x"});
        Configure(rep_);
        target_ = dir_.File("out.xlsx");
    }
    // This is shared by the fixture's report and by the fresh reports in the loops, so every case
    // starts from the same valid setup. The three band ranges cover rows 1, 2 and 3 and do not
    // overlap.
    void Configure(TEXLReport &r) {
        r.SetTemplate(good_);
        r.SetTemplSheet("S");
        r.SetDataSet(&ds_);
        r.Dictionary().Add("Title", "T");
        r.Bands().Add("Title", "A1:B1", xlrbtTitle);
        r.Bands().Add("MasterData", "A2:B2", xlrbtMasterData);
        r.Bands().Add("Summary", "A3:B3", xlrbtSummary);
    }
    // The build fails with a message holding every fragment, and the folder holds no output.
    void ExpectFailure(const std::vector<std::string> &fragments) { ExpectFailure(rep_, fragments); }
    void ExpectFailure(TEXLReport &rep, const std::vector<std::string> &fragments) {
        // Show is called only once, so the message and the directory check both reflect that one
        // attempt.
        std::string msg = ErrorOf([&] { rep.Show(target_); });
        for (const auto &f : fragments)
            EXPECT_NE(msg.find(f), std::string::npos) << "message: " << msg << "\nmissing: " << f;
        EXPECT_FALSE(fs::exists(target_));
        // A leftover is any file whose name starts with "out" or ".out". rfind(prefix, 0) returns
        // 0 only for such a prefix, so "good.xlsx" or a case's template file passes.
        for (const auto &e : fs::directory_iterator(dir_.Path()))
            EXPECT_TRUE(e.path().filename().string().rfind("out", 0) != 0 &&
                        e.path().filename().string().rfind(".out", 0) != 0)
                << e.path();
    }

    TTempDir dir_;
    std::string good_, target_;
    // Dataset "DS" with one string field "N". That field has the wrong type for the aggregate
    // case.
    TVectorDataSet ds_{"DS", {{"N", TFieldType::ftString}}};
    TEXLReport rep_;
};

TEST_F(BadInput, TemplatesThatAreNoWorkbook) {
    struct {
        const char *Name;
        std::function<void(const std::string &)> Make;
        std::vector<std::string> Fragments;
    } cases[] = {
        {"text.xlsx",
         [](const std::string &p) { WriteFile(p, "plain text, not a zip"); },
         {"text.xlsx", "not a zip archive"}},
        {"empty.xlsx", [](const std::string &p) { WriteFile(p, ""); }, {"empty.xlsx", "not a zip archive"}},
        {"other.xlsx",
         [](const std::string &p) {
             TZipWriter w(p);
             w.AddEntry("readme.txt", "hello");
             w.Close();
         },
         {"other.xlsx", "is not a workbook"}},
        {"broken.xlsx",
         [&](const std::string &p) {
             RepackWith(good_, p, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>");
         },
         {"broken.xlsx", "sheet \"S\"", "not well-formed XML"}},
        {"nosheet.xlsx",
         [&](const std::string &p) { RepackWith(good_, p, "xl/worksheets/sheet1.xml", ""); },
         {"nosheet.xlsx", "sheet \"S\" has no worksheet part"}},
        {"badstyles.xlsx",
         [&](const std::string &p) { RepackWith(good_, p, "xl/styles.xml", "<styleSheet><fonts>"); },
         {"badstyles.xlsx", "xl/styles.xml", "not well-formed"}},
        {"missing.xlsx", [](const std::string &) {}, {"cannot open template", "missing.xlsx"}},
    };
    for (const auto &c : cases) {
        std::string path = dir_.File(c.Name);
        // The case for missing.xlsx creates nothing, so its template path does not exist.
        c.Make(path);
        // rep_ is reused across cases. Each case only points it at a new template and sheet, while
        // the bands and the dictionary stay valid.
        rep_.SetTemplate(path);
        rep_.SetTemplSheet("S");
        SCOPED_TRACE(c.Name);
        ExpectFailure(c.Fragments);
    }
}

TEST_F(BadInput, SheetsBandsAndReferences) {
    struct {
        const char *What;
        std::function<void(TEXLReport &)> Spoil;
        std::vector<std::string> Fragments;
    } cases[] = {
        {"missing sheet",
         [](TEXLReport &r) { r.SetTemplSheet("Nope"); },
         {"good.xlsx", "sheet \"Nope\" not found"}},
        {"overlap",
         [](TEXLReport &r) { r.Bands().Find("Summary")->SetRange("A2:B3"); },
         {"band \"MasterData\"", "overlaps", "\"Summary\""}},
        {"group field",
         [](TEXLReport &r) { r.Bands().Add("GroupHeader1", "A5:B5", xlrbtGroupHeader, 1, "NOPE"); },
         {"GroupHeader1", "\"NOPE\"", "dataset \"DS\""}},
        {"footer name",
         [](TEXLReport &r) { r.Bands().Add("GroupHeader1", "A5:B5", xlrbtGroupHeader, 1, "N", "Footer9"); },
         {"GroupHeader1", "Footer9"}},
        {"dictionary",
         [](TEXLReport &r) { r.Dictionary().Remove("Title"); },
         {"cell A1", "unknown dictionary name \"Title\""}},
        {"field",
         [](TEXLReport &r) { r.TemplateSheet().SetString(2, 1, "#DS.NOFIELD"); },
         {"cell A2", "no field \"NOFIELD\""}},
        {"dataset",
         [](TEXLReport &r) { r.TemplateSheet().SetString(2, 1, "#XS.N"); },
         {"cell A2", "unknown dataset \"XS\""}},
        {"aggregate place",
         [](TEXLReport &r) { r.TemplateSheet().SetString(2, 1, "#Sum(DS.N)"); },
         {"cell A2", "group footers and the summary"}},
        {"aggregate type",
         [](TEXLReport &r) { r.TemplateSheet().SetString(3, 1, "#Sum(DS.N)"); },
         {"cell A3", "numeric field"}},
        {"two data bands",
         [](TEXLReport &r) { r.Bands().Add("Second", "A6:B6", xlrbtMasterData); },
         {"both data bands"}},
        {"target folder",
         [&](TEXLReport &) { target_ = dir_.File("no/such/folder/out.xlsx"); },
         {"no/such/folder", "does not exist"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh report for each case keeps one case's change from leaking into the next.
        TEXLReport rep;
        Configure(rep);
        // This is reset because the target folder case points target_ at a folder that does not
        // exist.
        target_ = dir_.File("out.xlsx");
        // SetString takes row first and then column, so (2, 1) is A2 in the master data band and
        // (3, 1) is A3 in the summary band, as the expected messages show.
        c.Spoil(rep);
        ExpectFailure(rep, c.Fragments);
    }
}

TEST_F(BadInput, MalformedBandRangeIsRefusedWhenSet) {
    // XFE is one column past XFD, the last column of a worksheet. The range is rejected by
    // SetRange itself, before any build.
    std::string msg = ErrorOf([&] { rep_.Bands().Find("Title")->SetRange("A1:XFE5"); });
    EXPECT_EQ(msg, "band \"Title\": \"A1:XFE5\" is not a cell range");
}

TEST_F(BadInput, FullDiskLeavesNothingAndKeepsTheOldTarget) {
    // Enough rows that the sheet goes through the compressing threads in several chunks.
    for (int i = 0; i < 60000; ++i)
        ds_.Append({Format("record %d with some text to fill the chunks", i)});
    // The write fault is injected at two byte counts. Each run starts from a target that already
    // holds the old text.
    for (int64_t faultAfter : {2000, 400000}) {
        SCOPED_TRACE(faultAfter);
        WriteFile(target_, "old report");
        TZipWriter::SetFaultAfterBytes(faultAfter);
        std::string msg = ErrorOf([&] { rep_.Show(target_); });
        // The fault limit is cleared right after the attempt, so later writes in the loop and
        // other tests run without it.
        TZipWriter::SetFaultAfterBytes(-1);
        EXPECT_NE(msg.find("No space left on device"), std::string::npos) << msg;
        EXPECT_NE(msg.find(target_), std::string::npos) << msg;
        std::ifstream in(target_);
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(old, "old report");
        int files = 0;
        for (const auto &e : fs::directory_iterator(dir_.Path()))
            files += e.path().filename().string().find("out.xlsx") != std::string::npos;
        EXPECT_EQ(files, 1);
    }
}

} // namespace
} // namespace hub::test
