// The runner: the checks before a run, the debounce, file names and the first free name, the
// delivery modes, the result lists and the summary, the period memory. Modules are stand-ins that
// record what the runner asks of them; one test runs the built-in modules on the test database.
#include <gtest/gtest.h>

#include <fstream>

#include "ComUnits/uComFormGFG.h"
#include "outside/texts/uResourcePack.h"
#include "tests/window/WindowFixture.h"

using namespace hub;
using namespace hub::testing_window;

namespace {

// A report module that writes a small file on Save and records the calls.
class TFakeModule : public IReportModule {
public:
    // When set, IsEmpty reports true, and the runner is expected to count the report as having no
    // data.
    bool Empty = false;
    bool PreparedFlag = true;
    // When false, Save writes nothing and returns false.
    bool SaveResult = true;
    // The last file written by Save. GetSavedFileName returns it.
    std::string Saved;
    // Counts the living instances, so a test can show that every module made during a run was
    // released.
    static int Alive;
    TFakeModule() { ++Alive; }
    ~TFakeModule() override { --Alive; }

    IReportModule* QueryInterface(const std::string&) override { return this; }
    int AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference is released. MakeFake takes the first
    // reference before handing the object to TReportModuleRef::Adopt.
    int Release() override {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return refs_;
    }
    void SetOwnerLink(void*, void*) override {}
    void SetPeriod(TDateTime, TDateTime) override {}
    int Reserved5() override { return 0; }
    int Reserved6() override { return 0; }
    void SetListDataSet(db::TDataSet*) override {}
    void SetMasterDataSet(db::TDataSet*) override {}
    void Reserved9() override {}
    void ReservedOperation() override {}
    void SetShowProgress(bool) override {}
    void SetSilent(bool) override {}
    void SetNoDeleteBeforeSave(bool) override {}
    std::string GetTitle() override { return "fake"; }
    void SetTitle(const std::string&) override {}
    bool IsEmpty() override { return Empty; }
    bool IsPrepared() override { return PreparedFlag; }
    std::string GetModuleName() override { return "TFakeModule"; }
    db::TDataSet* GetListDataSet() override { return nullptr; }
    void Prepare() override {}
    void Show() override {}
    void RunOnScreen() override {}
    void SetPrintParams(int, int) override {}
    // Save writes a real file, so the runner's checks on folders and free names see it on disk.
    bool Save(const std::string& fileName) override {
        if (!SaveResult) return false;
        std::ofstream(fileName) << "workbook";
        Saved = fileName;
        return true;
    }
    // Saving into a folder is refused, so a successful result can only come from Save with a file
    // name.
    bool SaveToFolder(const std::string&, const std::string&) override { return false; }
    std::string GetSavedFileName() override { return Saved; }
    TDBItemList* GetItemList() override { return nullptr; }

private:
    int refs_ = 0;
};
int TFakeModule::Alive = 0;

// setup runs before the reference is taken, so it can set the flags the runner will read.
TReportModuleRef MakeFake(std::function<void(TFakeModule&)> setup = {}) {
    auto* module = new TFakeModule;
    if (setup) setup(*module);
    module->AddRef();
    return TReportModuleRef::Adopt(module);
}

// A clock the test moves by seconds.
struct TClock {
    // Starts at a fixed moment, so the dated folders and the debounce timing are predictable.
    TDateTime Now = EncodeDateTime(2026, 12, 4, 10, 0, 0);
    // TDateTime counts days, so seconds are turned into a fraction of a day.
    void Advance(double seconds) { Now += seconds / kSecondsPerDay; }
};

void Tick(TRedoRade_Hub& window, std::initializer_list<int> reports) {
    // Takes report numbers and turns each into its list position before ticking it.
    for (int report : reports) window.SetListChecked(window.PositionOfReport(report), true);
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // The files are sorted because the order of a directory iteration is not specified.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Runner, ChecksBeforeARunStopItWithTheirMessages) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem&) { return MakeFake(); };
    TClock clock;
    w.Clock = [&] { return clock.Now; };

    // With nothing ticked there is exactly one message box: the not-selected text under the
    // check-parameters caption.
    w.RunReports(); // nothing ticked
    ASSERT_EQ(f.boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(f.boxes.Recorder.Entries[0].Text, TranslateAplText(rstr_msg_RepsIsNotSel));
    EXPECT_EQ(f.boxes.Recorder.Entries[0].Caption, TranslateAplText(rstrCheckParams));

    Tick(w, {0});
    std::ofstream(f.folder / "file") << "x";
    // A path below an ordinary file cannot be created, so the run stops with a warning that quotes
    // the path.
    w.ReportSettings1.FldrSavingRep = (f.folder / "file" / "sub").string(); // below a file: cannot be created
    // Each later run is moved two seconds on, so the debounce does not swallow it.
    clock.Advance(2);
    w.RunReports();
    ASSERT_EQ(f.boxes.Recorder.Entries.size(), 2u);
    EXPECT_EQ(f.boxes.Recorder.Entries[1].Kind, TMsgKind::Warning);
    EXPECT_NE(f.boxes.Recorder.Entries[1].Text.find(w.ReportSettings1.FldrSavingRep), std::string::npos);

    w.ReportSettings1.FldrSavingRep = (f.folder / "a" / "b").string(); // missing levels are created
    // The period ends before it starts.
    w.SetPeriod(EncodeDate(2026, 11, 30), EncodeDate(2026, 11, 1));
    // Clicking report 0 shows its page with the period. The reversed period then stops the run
    // before any module is asked for, although the folder has already been created.
    w.RepItemBoxClick(w.PositionOfReport(0));
    clock.Advance(2);
    w.RunReports(); // report 0 shows its period: a reversed one stops the run
    ASSERT_EQ(f.boxes.Recorder.Entries.size(), 3u);
    EXPECT_EQ(f.boxes.Recorder.Entries[2].Caption, TranslateAplText(rstrReports));
    EXPECT_EQ(w.FormReportCalls, 0);
    EXPECT_TRUE(fs::is_directory(f.folder / "a" / "b"));

    // With the period group hidden (report 1 selected last) the reversed period does not stop it.
    w.DisSelBtnClick();
    Tick(w, {1});
    clock.Advance(2);
    w.RunReports();
    // Report 1 shows no period group, so the reversed period is not checked and one module is
    // made.
    EXPECT_EQ(w.FormReportCalls, 1);
    EXPECT_FALSE(w.Running());
}

TEST(Runner, DebounceStartsOneRunAndTheWindowStaysClosable) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem&) { return MakeFake(); };
    TClock clock;
    w.Clock = [&] { return clock.Now; };
    Tick(w, {0});
    w.RunReports();
    EXPECT_EQ(w.FormReportCalls, 1);
    // Worked timeline: the press at 0 s runs. The press at 0.2 s is under 300 ms after it and is
    // ignored. The press at 0.7 s is past 300 ms but within a second of the run's end and is also
    // ignored. The press at 2.2 s passes both checks.
    clock.Advance(0.2); // a second press within 300 ms
    w.RunReports();
    EXPECT_EQ(w.FormReportCalls, 1);
    clock.Advance(0.5); // more than 300 ms after the last press, but within a second of the run's end
    w.RunReports();
    EXPECT_EQ(w.FormReportCalls, 1);
    EXPECT_FALSE(w.Running()) << "an ignored press leaves the window closable";
    clock.Advance(1.5);
    w.RunReports();
    EXPECT_EQ(w.FormReportCalls, 2);
}

TEST(Runner, FileNamesNeverOverwriteAndFollowTheExportType) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem&) { return MakeFake(); };
    TClock clock;
    w.Clock = [&] { return clock.Now; };
    Tick(w, {2});
    // Three runs of one report. The first file keeps its plain name, then 0 and then 1 are put
    // before the extension, so no file is overwritten.
    for (int run = 0; run < 3; ++run) {
        clock.Advance(2);
        w.RunReports();
    }
    EXPECT_EQ(FilesIn(f.folder / "out"), (std::vector<std::string>{"Транзит_за_период.xlsx", "Транзит_за_период0.xlsx",
                                                                    "Транзит_за_период1.xlsx"}));
    // The saved list holds only the last run: the caption, a tab, a space and the file in angle
    // brackets.
    EXPECT_EQ(w.LastResults(rlSaved),
              (std::vector<std::string>{"Транзит за период\t <" + (f.folder / "out" / "Транзит_за_период1.xlsx").string() +
                                        ">"}));

    // Overwriting keeps the name; export type 1 gives ".xlsm".
    w.ReportSettings1.IsNewFileName = false;
    // With new names turned off, the fourth run reuses a name that already exists, so there are
    // still three files.
    clock.Advance(2);
    w.RunReports();
    EXPECT_EQ(FilesIn(f.folder / "out").size(), 3u);
    // The settings file in the settings folder is read when the run starts. Export_Type 1 switches
    // the extension.
    std::ofstream(f.folder / "Settings.ini") << "[EXPORT_SETTINGS]\nExport_Type=1\n";
    clock.Advance(2);
    w.RunReports();
    EXPECT_TRUE(fs::exists(f.folder / "out" / "Транзит_за_период.xlsm"));
}

TEST(Runner, ResultListsAndTheSummaryInTheirOrder) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem& item) -> TReportModuleRef {
        // Each ticked report gets a different outcome: saved, empty, failed save, and for report 6
        // no module at all.
        switch (item.ReportIndex) {
        case 0: return MakeFake();
        case 1: return MakeFake([](TFakeModule& m) { m.Empty = true; });
        case 4: return MakeFake([](TFakeModule& m) { m.SaveResult = false; });
        default: return {}; // not created
        }
    };
    std::vector<std::string> shown;
    std::string shownTitle;
    w.OnShowFileList = [&](const std::vector<std::string>& lines, const std::string& title) {
        shown = lines;
        shownTitle = title;
    };
    Tick(w, {0, 1, 4, 6});
    w.RunReports();
    // A section heading is a space, 45 dots, two spaces and then the section title.
    const std::string sep = " " + std::string(45, '.') + "  ";
    const std::string out = (f.folder / "out").string();
    // Sections follow in this order: saved, not saved, no data, not created, each after a blank
    // line. A failed save is listed twice, under not saved with the file it aimed at and under not
    // created with no file, so the not-created count is two.
    std::vector<std::string> expected = {
        "",
        sep + "Сохраненные отчеты:",
        "Статистика по картам\t <" + out + "/Статистика_по_картам.xlsx>",
        "",
        sep + "Не сохранены:",
        "Карты в черном списке\t <" + out + "/Карты_в_черном_списке.xlsx>",
        "",
        sep + TranslateAplText(rstrNoDataOnReps) + ":",
        "Остатки на проблемных счетах\t ",
        "",
        sep + "Не сформированы:",
        "Карты в черном списке\t ",
        "Обязательства по счетам и кошелькам\t ",
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shownTitle, TranslateAplText(rstrReportsResult));
    EXPECT_EQ(FilesIn(f.folder / "out"), (std::vector<std::string>{"Статистика_по_картам.xlsx"})) << "no data: no file";
    EXPECT_EQ(TFakeModule::Alive, 0) << "every module is released";
    EXPECT_EQ(w.ResultCount(rlNotCreated), 2);
}

TEST(Runner, ShowModeOpensEachWorkbookAsNumberOfCount) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem&) { return MakeFake(); };
    TClock clock;
    w.Clock = [&] { return clock.Now; };
    // Output mode 0 with the last argument true switches the window to viewing, and the run
    // button's caption follows.
    w.SetOutput(0, "", true);
    EXPECT_EQ(w.RunButtonCaption(), "Просмотр");
    Tick(w, {0, 1, 4});
    w.RunReports();
    ASSERT_EQ(f.Viewed.size(), 3u);
    // Each viewed workbook gets its place in the run, counted from 1, and the run's total.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Viewed[i].Number, i + 1);
        EXPECT_EQ(f.Viewed[i].Count, 3);
        EXPECT_TRUE(fs::exists(f.Viewed[i].File));
    }
    EXPECT_FALSE(fs::exists(f.folder / "out")) << "showing saves nothing into the report folder";
    w.DisSelBtnClick();
    Tick(w, {0});
    clock.Advance(2);
    w.RunReports();
    ASSERT_EQ(f.Viewed.size(), 4u);
    EXPECT_EQ(f.Viewed[3].Number, 1);
    EXPECT_EQ(f.Viewed[3].Count, 1);
    EXPECT_NE(f.Viewed[3].File, f.Viewed[0].File) << "a workbook open in a viewer is not overwritten";
}

TEST(Runner, ViewerIsStartedWithoutAShell) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    // The file name holds a semicolon and a second command. Without a shell, touch gets the whole
    // name as one argument and creates exactly that file.
    fs::path marker = f.folder / "viewed; touch injected";
    w.SetViewer("touch");
    w.StartViewer(marker.string()); // a shell would run the second command
    // The viewer runs apart from the test, so its file is awaited up to 100 times at 20 ms, two
    // seconds in all.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) usleep(20000);
    EXPECT_TRUE(fs::exists(marker));
    // A file named injected would appear in the working directory only if the name had been split
    // into two commands.
    EXPECT_FALSE(fs::exists("injected"));
    w.SetViewer("/nonexistent/viewer");
    try {
        // A viewer that cannot be started makes StartViewer throw, with the program's path in the
        // message.
        w.StartViewer(marker.string());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/viewer"), std::string::npos) << e.what();
    }
}

TEST(Runner, CancellationEndsTheRunQuietlyWithWhatWasDone) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem& item) -> TReportModuleRef {
        // Throwing ETerminated for report 4 cancels the run midway. Report 0 is already saved and
        // report 6 is never asked for, so FormReport is called twice.
        if (item.ReportIndex == 4) throw ETerminated();
        return MakeFake();
    };
    Tick(w, {0, 4, 6});
    w.RunReports();
    // A cancelled run is marked as aborted, and its last message box is the abort text rather than
    // an error.
    EXPECT_TRUE(w.LastRunAborted());
    EXPECT_EQ(f.boxes.Recorder.Entries.back().Text, TranslateAplText(rstr_msg_AbortByUser));
    EXPECT_EQ(w.ResultCount(rlSaved), 1);
    EXPECT_EQ(w.FormReportCalls, 2);
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(TFakeModule::Alive, 0);
}

TEST(Runner, ListHandlingTicksOnlyEnabledItems) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    // List item 3 is disabled. Select-all, invert and a double click all pass it by, while item 4
    // follows each action.
    w.RepItemBox()[3].Enabled = false;
    w.SelBtnClick();
    EXPECT_FALSE(w.ListChecked(3));
    EXPECT_TRUE(w.ListChecked(4));
    w.InvertBtnClick();
    EXPECT_FALSE(w.ListChecked(4));
    w.RepItemBoxDblClick(3);
    EXPECT_FALSE(w.ListChecked(3));
    w.RepItemBoxDblClick(4);
    EXPECT_TRUE(w.ListChecked(4));
    w.DisSelBtnClick();
    // After everything is deselected, the run list is empty.
    EXPECT_TRUE(w.BuildRunList().empty());
}

TEST(Runner, PeriodIsRememberedForTheSchemaWhenTheWindowCloses) {
    TWindowFixture f;
    f.window->SetPeriod(EncodeDate(2026, 3, 1), EncodeDateTime(2026, 3, 31, 23, 59, 59));
    // Close frees the window itself, so the fixture's pointer gives up ownership first and does
    // not delete it a second time.
    f.window.release()->Close(); // closing frees the window
    // The period is stored under the schema name, along with today's date as the closing date.
    TReportPeriod stored = ReadPeriod("HUB");
    EXPECT_EQ(stored.DT1, EncodeDate(2026, 3, 1));
    EXPECT_EQ(stored.DT2, EncodeDateTime(2026, 3, 31, 23, 59, 59));
    EXPECT_EQ(ReadClosingDate("HUB"), Today());
}

TEST(Runner, BuiltInModulesSaveOnTheTestDatabase) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.SetPeriod(EncodeDate(2025, 12, 1), EncodeDateTime(2026, 11, 30, 23, 59, 59));
    Tick(w, {0, 6, 9, 2});
    w.RunReports();
    const bool transit = IsReportModuleRegistered("TEXLTranzit");
    // When the transit module is not registered, report 2 is not created, so only three reports
    // end up saved or without data.
    EXPECT_EQ(w.ResultCount(rlSaved) + w.ResultCount(rlNoData), transit ? 4 : 3);
    EXPECT_EQ(w.ResultCount(rlNotCreated), transit ? 0 : 1);
    for (const std::string& line : w.LastResults(rlSaved)) {
        // Takes the path between '<' and the closing '>'. The length is the line's size minus the
        // position of '<' minus two, which leaves out both brackets.
        std::string file = line.substr(line.find('<') + 1, line.size() - line.find('<') - 2);
        EXPECT_TRUE(fs::exists(file)) << file;
        // More than 1000 bytes shows that a real workbook was written, not an empty file.
        EXPECT_GT(fs::file_size(file), 1000u) << file;
    }
}

TEST(Runner, EMailModeChecksItsFoldersAndSavesIntoTheRecipientsDatedFolder) {
    TWindowFixture f;
    TTestWindow& w = *f.window;
    w.Make = [](TRepCaptionItem&) { return MakeFake(); };
    TClock clock;
    w.Clock = [&] { return clock.Now; };
    Tick(w, {0});
    // Output mode 2 is delivery by e-mail.
    w.SetOutput(2, "", true);
    w.ReportSettings1.FldrSendRep = (f.folder / "send").string();
    w.ReportSettings1.UseCurrentAddress = true; // a fixed address must be given
    // With a fixed address required and none given, the run stops with that message before any
    // module is asked for, although the send folder has already been created.
    w.RunReports();
    EXPECT_EQ(f.boxes.Recorder.Entries.back().Text, TranslateAplText(rstr_msg_ActionOnFixedAddress));
    EXPECT_EQ(w.FormReportCalls, 0);
    EXPECT_TRUE(fs::is_directory(f.folder / "send"));
    w.ReportSettings1.SetCurrentEmail("client@example.org");
    clock.Advance(2);
    w.RunReports();
    ASSERT_EQ(w.ResultCount(rlSaved), 1);
    // The saved file goes under the send folder, in a folder named after the recipient and then
    // one named by the clock's date in ISO form.
    EXPECT_NE(w.LastResults(rlSaved)[0].find((f.folder / "send" / "client@example.org" / "2026-12-04").string()),
              std::string::npos);
    // Each saved file is also queued in FilesForEMail. The test empties that queue afterwards.
    EXPECT_EQ(FilesForEMail().Count(), 1);
    FilesForEMail().Clear();
    EXPECT_EQ(TFakeModule::Alive, 0);
}
