// The report module chain on the test database: saving and its refusals, the period check,
// template errors that leave nothing behind, GetRowInReport around the build, the standard
// dictionary's group changes and format entries, the system parameters, reference counting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "ComUnits/uINIConfig.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "outside/xlsx/Workbook.h"
#include "reports/EXLStatCardRep.h"
#include "outside/formlibs/uComFormLibs.h"
#include "reports/uCardService.h"

namespace fs = std::filesystem;

namespace hub {
namespace {

// A StatCard module that counts its destructions and lets a test look at the build.
class TStatCardProbe : public TEXLStatCard {
public:
    using TEXLStatCard::TEXLStatCard;
    // Destroyed is a static counter shared by every probe, including subclasses, so a test that
    // counts destructions must reset it first.
    ~TStatCardProbe() override { ++Destroyed; }
    static inline int Destroyed = 0;
};

class TChainTest : public testing::Test {
protected:
    // Russian is set first because many expectations compare Russian texts and an earlier test may
    // have switched to English. The folder name joins the process id and the test name, so each
    // test gets its own directory.
    void SetUp() override {
        SetInterfaceLanguage(TInterfaceLanguage::Russian);
        folder_ = fs::temp_directory_path() / ("hubchain-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        dbPath_ = (folder_ / "hub.sqlite").string();
        // Every test writes to its own copy of the database, so Exec and SetFolderParam never
        // change HUB_TEST_DB.
        fs::copy_file(HUB_TEST_DB, dbPath_, fs::copy_options::overwrite_existing);
        session_ = db::OpenSession({"sqlite", dbPath_, "HUB", "ADMIN"});
        // Settings go into the test folder, and the tests look for the module's ReportTemp build
        // folder under it.
        SetSettingsFolder(folder_.string());
    }
    void TearDown() override {
        // The session is closed before the folder is removed, so the database file is no longer
        // open when it is deleted. Clearing the settings folder stops anything from pointing at
        // the removed path.
        session_.reset();
        SetSettingsFolder("");
        fs::remove_all(folder_);
    }

    void Exec(const std::string& sql) {
        db::TOraQuery q;
        q.SetSession(session_.get());
        q.SetSQL(sql);
        q.Execute();
        // Each statement is committed at once, so a module created afterwards on this session
        // reads the change.
        session_->Commit();
    }

    // The template folder parameter (its name holds "&", so it travels bound, not in the text).
    void SetFolderParam(const std::string& folder, bool insert) {
        db::TOraQuery q;
        q.SetSession(session_.get());
        // The first call inserts the row with an empty LOGIN and type STRING. Later calls only
        // replace VALUE.
        q.SetSQL(insert ? "INSERT INTO HUB.SYS_PARAMS (NAME, LOGIN, DATA_TYPE, VALUE) VALUES (:N, '', 'STRING', :V)"
                        : "UPDATE HUB.SYS_PARAMS SET VALUE = :V WHERE NAME = :N");
        q.ParamByName("N").SetAsString(kTemplateFolderParam);
        q.ParamByName("V").SetAsString(folder);
        q.Execute();
        session_->Commit();
    }

    template <class T = TStatCardProbe>
    TReportModuleRef Create(T*& module) {
        // The module is owned by the reference-counted ref, and the typed raw pointer in module is
        // valid only while some reference lives.
        TReportModuleRef ref = CreateReportModule<T>("HUB", session_.get());
        module = ReportModuleAs<T>(ref);
        ref->SetShowProgress(false);
        // The period runs from 1 Jan 2020 to 31 Dec 2030. The header test reads its start back as
        // DT1.
        ref->SetPeriod(EncodeDate(2020, 1, 1), EncodeDate(2030, 12, 31));
        return ref;
    }

    // Files left in a folder (the temporary build folder must end empty).
    static std::vector<std::string> FilesIn(const fs::path& folder) {
        std::vector<std::string> files;
        std::error_code ec;
        // Errors go into ec instead of throwing, so a missing folder yields an empty list, which
        // the tests read as nothing left behind.
        for (const auto& e : fs::directory_iterator(folder, ec)) files.push_back(e.path().filename().string());
        return files;
    }

    fs::path folder_;
    std::string dbPath_;
    std::unique_ptr<db::TOraSession> session_;
};

TEST_F(TChainTest, SaveCleansTheFileNameAndMovesTheWholeWorkbook) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    ref->SetSilent(true);
    ref->Prepare();
    // Each of ':', ' ' and '?' becomes '_', so "Cards: state?.xlsx" turns into
    // "Cards__state_.xlsx".
    ASSERT_TRUE(ref->Save((folder_ / "Cards: state?.xlsx").string()));
    EXPECT_EQ(ref->GetSavedFileName(), (folder_ / "Cards__state_.xlsx").string());
    EXPECT_TRUE(fs::exists(folder_ / "Cards__state_.xlsx"));
    // The build folder ends empty, so the workbook was moved out, not copied.
    EXPECT_TRUE(FilesIn(folder_ / "ReportTemp").empty());
    // SaveToFolder cleans the whole name, slashes included.
    ASSERT_TRUE(ref->SaveToFolder(folder_.string() + "/", "a/b.xlsm"));
    EXPECT_EQ(ref->GetSavedFileName(), (folder_ / "a_b.xlsm").string());
}

TEST_F(TChainTest, SaveRefusals) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    // The scope records message boxes instead of showing them, and the checks below read them from
    // Recorder.
    TMessageBoxesScope boxes;
    ref->Prepare();
    // A name that cleans to nothing before the extension.
    for (const char* bad : {".xlsx", "", "/tmp/"}) {
        try {
            ref->Save(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            // The exception quotes the name exactly as given. "/tmp/" fails because it has no file
            // part.
            EXPECT_EQ(e.Message(), Format("EXLRptMain.Save: \"%s\" file is not define", bad));
        }
    }
    // A folder that does not exist: a message naming it, no file.
    std::string missing = (folder_ / "no-such-folder" / "r.xlsx").string();
    // A missing folder is not an exception: Save returns false after one message box that names
    // the folder.
    EXPECT_FALSE(ref->Save(missing));
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_NE(boxes.Recorder.Entries[0].Text.find((folder_ / "no-such-folder").string()), std::string::npos);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(TChainTest, NoDataGivesTheMessageAndNoFile) {
    TEXLCardService* m = nullptr;
    auto ref = Create(m);
    m->DateOf = EncodeDate(2025, 1, 1);
    // The report date is 2025, but no card was given out before 1990, so the query returns no
    // rows.
    m->DistributeDate = EncodeDate(1990, 1, 1); // no card was given out before
    TMessageBoxesScope boxes;
    ref->SetTitle("Карты без обслуживания");
    ref->Prepare();
    EXPECT_TRUE(ref->IsEmpty());
    std::string target = (folder_ / "empty.xlsx").string();
    // With no data, Save returns false, writes no file, leaves the saved name empty and shows one
    // information box titled with the report's title.
    EXPECT_FALSE(ref->Save(target));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ref->GetSavedFileName(), "");
    ASSERT_EQ(boxes.Recorder.Entries.size(), 1u);
    EXPECT_EQ(boxes.Recorder.Entries[0].Kind, TMsgKind::Information);
    EXPECT_EQ(boxes.Recorder.Entries[0].Text, rstrNoDataOnReps.Ru);
    EXPECT_EQ(boxes.Recorder.Entries[0].Caption, "Карты без обслуживания");
}

TEST_F(TChainTest, PeriodCheck) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    TDateTime day = EncodeDateTime(2025, 3, 1, 10, 0, 0);
    EXPECT_NO_THROW(ref->SetPeriod(day, day));
    try {
        // 1.0 / kSecondsPerDay is one second as a fraction of a day. Equal bounds pass, but a
        // start one second later is refused, and the message shows both moments to the second.
        ref->SetPeriod(day + 1.0 / kSecondsPerDay, day);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Неверный период: начало 01.03.2025 10:00:01 позже окончания 01.03.2025 10:00:00.");
    }
    // The refused call leaves the earlier period in place.
    EXPECT_EQ(m->DT1, day);
}

TEST_F(TChainTest, TemplateErrorsLeaveNothingBehind) {
    struct TCase {
        const char* Title;
        std::function<void(TStatCardProbe&)> Break;
        const char* Expected; // part of the message
    };
    const TCase cases[] = {
        {"missing sheet", [](TStatCardProbe& m) { m.EXLRptMain.SetTemplSheet("NoSuchSheet"); }, "NoSuchSheet"},
        {"missing workbook", [](TStatCardProbe& m) { m.TemplateFolder = "/nonexistent/"; m.SetTemplateName("RedoRadeHubRep.xlsx"); },
         "/nonexistent/RedoRadeHubRep.xlsx"},
        {"band overlapping the data band", [](TStatCardProbe& m) { m.EXLRptMain.Bands().Find("Summary")->SetRange("A11:I12"); },
         "Summary"},
        {"band over whole columns", [](TStatCardProbe& m) { m.EXLRptMain.Bands().Find("Summary")->SetRange("J1:J1048576"); },
         "lies outside the sheet"},
        {"unknown dictionary name", [](TStatCardProbe& m) { m.DelFieldToDict("CaptionItog"); }, "CaptionItog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        TStatCardProbe* m = nullptr;
        auto ref = Create(m);
        ref->SetSilent(true);
        ref->Prepare();
        // Each break is applied after Prepare, so the error comes up inside Save. The loop then
        // checks that the message names the cause, no target file exists and ReportTemp is empty.
        c.Break(*m);
        std::string target = (folder_ / "broken.xlsx").string();
        try {
            ref->Save(target);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(FilesIn(folder_ / "ReportTemp").empty());
    }
}

TEST_F(TChainTest, GetRowInReportBeforeAndAfterTheBuild) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    TMessageBoxesScope boxes;
    ref->Prepare();
    auto* summary = m->FindBand("Summary");
    auto* data = m->FindBand("MasterData");
    ASSERT_TRUE(summary && data);
    // Before the build, both calls return -1, and each shows a message, which gives the two
    // recorded entries. A null band is an assertion failure rather than -1.
    EXPECT_EQ(m->GetRowInReport(15, summary), -1); // before the build
    EXPECT_EQ(m->GetRowInReport(11, data), -1);    // not a summary band
    EXPECT_EQ(boxes.Recorder.Entries.size(), 2u);
    EXPECT_THROW(m->GetRowInReport(15, nullptr), EAssertionFailed);
    int during = 0;
    ASSERT_TRUE(ref->Save((folder_ / "rows.xlsx").string()));
    // Read once Save has returned, while LastBuiltRow and LastBuiltRow2 still hold the built
    // positions.
    during = m->GetRowInReport(15, summary);
    // The summary's first template row (15) is the first built summary row; its last row (16) the
    // last built row.
    EXPECT_EQ(during, m->LastBuiltRow - 1);
    EXPECT_EQ(m->GetRowInReport(16, summary), m->LastBuiltRow);
    EXPECT_EQ(during, m->LastBuiltRow2);
}

TEST_F(TChainTest, StandardDictionaryGroupChanges) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    // Every standard entry is looked up with the "res" prefix, so has("Client") checks resClient.
    auto has = [&](const char* name) { return m->EXLRptMain.Dictionary().FindField(std::string("res") + name) != nullptr; };
    // The mask is the complete wanted set. Each call replaces the previous set, and DictGroups
    // records it, instead of adding to it.
    m->AddStandardDictionary(DictGroup(1) | DictGroup(2) | DictGroup(14));
    EXPECT_TRUE(has("ClientNumber"));
    EXPECT_TRUE(has("Executor"));
    EXPECT_FALSE(has("CardNum"));
    // {1, 2, 14} -> {1, 3}: entries of 2 and 14 that 1 and 3 do not hold go, group 3 comes.
    m->AddStandardDictionary(DictGroup(1) | DictGroup(3));
    EXPECT_EQ(m->DictGroups, DictGroup(1) | DictGroup(3));
    EXPECT_FALSE(has("ClientNumber"));
    EXPECT_FALSE(has("Executor"));
    EXPECT_TRUE(has("Client"));    // in group 1 too
    EXPECT_TRUE(has("SealHere"));  // group 14 and group 1
    EXPECT_TRUE(has("CardNum"));
    // Modifiers: group 10 switches the totals of groups 1 and 3 on, and off again.
    EXPECT_FALSE(has("TotalCard"));
    m->AddStandardDictionary(DictGroup(1) | DictGroup(3) | DictGroup(10));
    // Group 10 adds both the total entry and its fmt entry. Replacing 10 by 8 below removes the
    // totals and brings in the group entry CardGrp.
    EXPECT_TRUE(has("TotalCard"));
    EXPECT_TRUE(has("fmtTotal_Card"));
    EXPECT_FALSE(has("CardGrp"));
    m->AddStandardDictionary(DictGroup(1) | DictGroup(3) | DictGroup(8));
    EXPECT_FALSE(has("TotalCard"));
    EXPECT_TRUE(has("CardGrp"));
    // Group 4 without 8 and 10.
    m->AddStandardDictionary(DictGroup(4));
    EXPECT_TRUE(has("POS"));
    EXPECT_FALSE(has("POSGrp"));
    EXPECT_FALSE(has("TotalPOS"));
    // The interface language decides the texts.
    SetInterfaceLanguage(TInterfaceLanguage::English);
    // The same mask is applied again after the language change, and it rewrites the existing texts
    // in the current language.
    m->AddStandardDictionary(DictGroup(4));
    EXPECT_EQ(m->EXLRptMain.Dictionary().FieldByName("resPOS").Value, rrstrPOS.En);
}

TEST_F(TChainTest, FormatEntriesTakeTheirSourceField) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    auto& dict = m->EXLRptMain.Dictionary();
    struct TCase {
        const char* Entry;
        const char* Value;
        const char* Source;   // expected field, "" for none
        const char* Copied;   // expected entry value afterwards
    };
    // This plain entry exists before the loop, which decides the third case.
    m->AddFieldToDict("resTotal_Terminal", "Итого по терминалу");
    const TCase cases[] = {
        {"resfmtTotal_CARDTYPE", "Итого по типу %s", "CARDTYPE", "Итого по типу %s"},
        {"resfmt_STATE", "Состояние %s", "STATE", "Состояние %s"},
        {"resfmtTotal_Terminal", "Итого по терминалу %s", "", "Итого по терминалу"},
        {"resfmtTotal_Client", "Итого по клиенту %s", "", "Итого по клиенту %s"},
    };
    for (const auto& c : cases) {
        auto& item = dict.Add(c.Entry, c.Value);
        // Case by case: CARDTYPE and STATE are fields, so a source comes back and the text is
        // kept. Terminal is no field, but resTotal_Terminal exists, so its text without "%s" is
        // copied in. Client is neither, so the result is null and the text is unchanged.
        db::TField* source = m->MakeFormatSource(item);
        if (*c.Source) {
            ASSERT_NE(source, nullptr) << c.Entry;
            EXPECT_EQ(source->FieldName(), c.Source);
        } else {
            EXPECT_EQ(source, nullptr) << c.Entry;
        }
        EXPECT_EQ(dict.FieldByName(c.Entry).Value, c.Copied) << c.Entry;
    }
}

// A second run hooks the dictionary values once: a hook wrapped around itself would call itself for
// ever as soon as a formatted entry is written.
TEST_F(TChainTest, SecondRunKeepsOneDictionaryValueHook) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    ref->SetSilent(true);
    m->AddFieldToDict("resfmt_STATE", "Состояние %s");
    ref->Prepare();
    // Two Prepare calls on one module. Calling the hook once must then return, with the formatted
    // text, rather than recurse.
    ref->Prepare();
    ASSERT_TRUE(m->EXLRptMain.OnDictionaryValue);
    Variant value("x");
    m->EXLRptMain.OnDictionaryValue(m->EXLRptMain, "resfmt_STATE", value);
    // rfind with position 0 tests that the value starts with "Состояние ".
    EXPECT_EQ(value.AsString().rfind("Состояние ", 0), 0u) << value.AsString();
}

TEST_F(TChainTest, HeaderAndSystemParameters) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    ref->SetSilent(true);
    ref->Prepare();
    auto& dict = m->EXLRptMain.Dictionary();
    // UserName is the session login, and DT1 is the period start formatted as day.month.year with
    // time to the second.
    EXPECT_EQ(dict.FieldByName("UserName").Value, "ADMIN");
    EXPECT_EQ(dict.FieldByName("Emitent").Value, EmitentCaption(m->EmitentNumber, m->EmitentName));
    EXPECT_FALSE(m->EmitentName.empty());
    EXPECT_EQ(dict.FieldByName("DT1").Value, "01.01.2020 00:00:00");
    EXPECT_EQ(dict.FieldByName("SummaryDataInfo1").Value, rrstrNote.Ru);
    EXPECT_EQ(dict.FieldByName("SummaryDataInfo3").Value, std::string(rrstrSymbols.Ru) + ":");
    EXPECT_EQ(dict.FieldByName("SummaryDataInfo6").Value, "");
    // The expected digits are read straight from the PARAM_PACK package variables, so the module
    // must agree with the database.
    db::TOraPackage pack;
    pack.SetSession(session_.get());
    pack.SetPackageName("HUB.PARAM_PACK");
    EXPECT_EQ(m->DigitsAmount, pack.GetVariable("DIGITS_AFTER_POINT_AMOUNT").AsInteger());
    EXPECT_EQ(m->DigitsCost, pack.GetVariable("DIGITS_AFTER_POINT_COST").AsInteger());
    EXPECT_FALSE(m->DefaultCurrency.empty());
}

TEST_F(TChainTest, WithoutParamPackDigitsStayZeroAndCurrencyFallsBack) {
    Exec("DELETE FROM HUB.SYS_ROUTINES WHERE PACKAGE IN ('PARAM_PACK', 'PC_PARAM_PACK') AND NAME <> 'INF_EMITENT'");
    Exec("DELETE FROM HUB.SYS_PACKAGE_VARS WHERE PACKAGE = 'PARAM_PACK'");
    // INF_EMITENT keeps PARAM_PACK known to REQUEST; drop it too for the "not available" branch.
    Exec("DELETE FROM HUB.SYS_ROUTINES WHERE PACKAGE = 'PARAM_PACK'");
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    // With the package gone, every digit count stays 0 and the currency falls back to "руб".
    EXPECT_EQ(m->DigitsAmount, 0);
    EXPECT_EQ(m->DigitsCurrency, 0);
    EXPECT_EQ(m->DigitsCost, 0);
    EXPECT_EQ(m->DefaultCurrency, "руб");
    // Zero digits give a number format with no decimal part.
    EXPECT_EQ(m->BuildNumberFormat(m->DigitsAmount), "#,##0");
    m->AddStandardDictionary(DictGroup(11));
    // Group 11 appends the fallback currency to the price caption.
    EXPECT_EQ(m->EXLRptMain.Dictionary().FieldByName("resPrceRtlVATWithCurr").Value, "Розничная цена с НДС, руб");
}

TEST_F(TChainTest, ReferenceCountingFreesAtTheLastRelease) {
    // The counter is static, so it is reset before counting.
    TStatCardProbe::Destroyed = 0;
    {
        TStatCardProbe* m = nullptr;
        auto ref = Create(m);
        // The ref returned by Create holds the only reference. Copying it raises the count to 2,
        // and the copy's scope end brings it back to 1.
        EXPECT_EQ(m->RefCount(), 1);
        // Asking for the module's own interface id returns the same object the ref points to.
        EXPECT_EQ(ref->QueryInterface(kReportModuleIID), ref.Get());
        EXPECT_EQ(ref->QueryInterface("{00000000-0000-0000-0000-000000000000}"), nullptr);
        {
            TReportModuleRef second = ref;
            EXPECT_EQ(m->RefCount(), 2);
        }
        EXPECT_EQ(m->RefCount(), 1);
        EXPECT_EQ(TStatCardProbe::Destroyed, 0);
        EXPECT_EQ(ref->GetModuleName(), "EXLStatCard");
    }
    // The destructor runs once, when the last reference leaves its scope.
    EXPECT_EQ(TStatCardProbe::Destroyed, 1);
}

TEST_F(TChainTest, AssertionsOfTheDictionaryAndBands) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    // Only EAssertionFailed with exactly this text passes. Any other exception escapes the lambda
    // and fails the test.
    auto expectAssert = [](const std::function<void()>& fn, const std::string& text) {
        try {
            fn();
            ADD_FAILURE() << text;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), text);
        }
    };
    expectAssert([&] { m->AddFieldToDict("", "x"); }, "TEXLBaseReportDM.AddFieldToDict: FieldName is not defined");
    expectAssert([&] { m->AddFieldToDict(nullptr, "A", "x"); }, "TEXLBaseReportDM.AddFieldToDict: exlRep = nil");
    expectAssert([&] { m->DelFieldToDict(""); }, "TEXLBaseReportDM.DelFieldToDict: FieldName is not defined");
    // Unlike the others, DeleteBand's text has no method prefix and ends in CRLF.
    expectAssert([&] { m->DeleteBand("Nope"); }, "\"Nope\" band is not found\r\n");
    expectAssert([&] { m->DeleteGroup("Nope"); }, "TEXLBaseReportDM.DeleteGroup: \"Nope\" is not exists");
    // Deleting a group by name removes both its header and footer bands and leaves the data band.
    m->DeleteGroup("GroupHeader1");
    EXPECT_EQ(m->FindBand("GroupHeader1"), nullptr);
    EXPECT_EQ(m->FindBand("GroupFooter1"), nullptr);
    EXPECT_NE(m->FindBand("MasterData"), nullptr);
}

// A list of objects as the window's grids hold them: ID, NAME and the tick mark RCHECK.
std::unique_ptr<db::TMemDataSet> MakeList(const std::string& name, const std::vector<std::pair<int, const char*>>& rows) {
    auto ds = std::make_unique<db::TMemDataSet>(nullptr, name);
    ds->FieldDefs().Add("ID", db::TFieldType::ftInteger);
    ds->FieldDefs().Add("NAME", db::TFieldType::ftString, 40);
    ds->FieldDefs().Add("RCHECK", db::TFieldType::ftString, 1);
    ds->CreateDataSet();
    // "+" in RCHECK marks a ticked row, and an empty value an unticked one. Each NAME is "item
    // <id>".
    for (auto [id, check] : rows) ds->AppendRecord({Variant(id), Variant("item " + std::to_string(id)), Variant(check)});
    // The cursor is left on the first record.
    ds->First();
    return ds;
}

// A module whose items are made from the list (the statistical reports make none).
class TListProbe : public TStatCardProbe {
public:
    using TStatCardProbe::TStatCardProbe;
    std::unique_ptr<TDBItem> CreateItem(db::TDataSet* master, db::TDataSet* list) override {
        // Forwards to the list-based item creation of TEXLBasePDComReportDM, so FillList and
        // CountData have items to walk.
        return TEXLBasePDComReportDM::CreateItem(master, list);
    }
};

TEST_F(TChainTest, FillListTakesTickedRecordsOrEveryRecordUnderTickedMasters) {
    TListProbe* m = nullptr;
    auto ref = Create(m);
    auto list = MakeList("List", {{1, "+"}, {2, ""}, {3, "+"}});
    // The cursor is moved to the second record, so the test can tell whether FillList restores it.
    list->MoveTo(2);
    ref->SetListDataSet(list.get());
    TDBItemListEx items;
    // Only the ticked records, ids 1 and 3, become items.
    m->FillList(items);
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Items(0).GetID(), 1);
    EXPECT_EQ(items.Items(1).GetID(), 3);
    EXPECT_EQ(list->RecNo(), 2); // the list's position is kept

    // Under a master: each ticked master record contributes every list record (duplicates refused).
    auto master = MakeList("Master", {{10, "+"}, {11, ""}});
    // Setting a master switches UseMasterList on, and clearing it switches it off again. Master 10
    // is ticked and 11 is not, so the three list records under 10 give 3 items.
    ref->SetMasterDataSet(master.get());
    EXPECT_TRUE(m->UseMasterList);
    TDBItemListEx underMaster;
    m->FillList(underMaster);
    EXPECT_EQ(underMaster.Count(), 3);
    ref->SetMasterDataSet(nullptr);
    EXPECT_FALSE(m->UseMasterList);
}

TEST_F(TChainTest, CountDataWalksTheItemsAndACancelIsAUserBreak) {
    TListProbe* m = nullptr;
    auto ref = Create(m);
    auto list = MakeList("List", {{1, "+"}, {2, "+"}, {3, "+"}});
    ref->SetListDataSet(list.get());
    m->OpenMode = 0; // count without running the procedure
    std::vector<double> counted;
    // The hook records the id of every item the count opens.
    m->AfterOpenHook = [&](TDBItem* item, db::TCustomOraQuery*) { counted.push_back(item->GetID()); };
    std::shared_ptr<TSilentProgress> progress;
    // The factory is swapped so progress windows stay silent. The old factory is kept in previous
    // and restored at the end.
    TProgressFactory previous = SetProgressFactory([&](const std::string&, int position, int maximum, int) {
        progress = std::make_shared<TSilentProgress>(position, maximum);
        return progress;
    });
    ref->SetShowProgress(true);
    m->CountData();
    EXPECT_EQ(counted, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(m->CountedItems, 3);
    EXPECT_EQ(m->GetItemList()->Count(), 3);
    EXPECT_EQ(m->FIProgress, nullptr); // dropped at the end

    // The pending cancel stops the second run. CountedItems is not reset between runs, so it reads
    // 3 + 1 = 4, and FIProgress is dropped on this path too.
    RequestProgressCancel();
    try {
        m->CountData();
        ADD_FAILURE() << "no cancel";
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsCancellation(e));
        EXPECT_STREQ(e.what(), "user break");
    }
    // The cancel request is cleared before the factory is restored.
    ClearProgressCancel();
    EXPECT_EQ(m->FIProgress, nullptr);
    EXPECT_EQ(m->CountedItems, 4); // the first item of the second run, then the stop
    SetProgressFactory(previous);
}

// A module in formula mode: IF formulas in cell values take the spreadsheet's local name.
class TFormulaProbe : public TStatCardProbe {
public:
    TFormulaProbe(const std::string& schema, db::TOraSession* session) : TStatCardProbe(schema, session) {
        // FormulaMode is on from construction, before Create sets the period and before any
        // Prepare.
        FormulaMode = true;
    }
};

TEST_F(TChainTest, FormulaModeLearnsTheLocalIfName) {
    TFormulaProbe* m = nullptr;
    auto ref = Create(m);
    m->EXLRptMain.SetTemplSheet("StatCard");
    // The handler sets LocalIFName and leaves A1 of the template sheet empty.
    m->BeforeBuildHandler(m->EXLRptMain);
    EXPECT_EQ(m->LocalIFName, "IF");
    EXPECT_TRUE(m->EXLRptMain.TemplateSheet().Range("A1").Value().IsEmptyOrNull());
    Variant value("=if(A1>0;1;2)");
    auto& band = m->EXLRptMain.Bands().Items(0);
    // The function name becomes the local name in capitals, and each ';' becomes the locale's list
    // separator. With ',' as separator, "=if(A1>0;1;2)" becomes "=IF(A1>0,1,2)".
    m->CellValueHandler(m->EXLRptMain, value, m->EXLRptMain.TemplateSheet(), band, 1, 1, 1);
    EXPECT_EQ(value.AsString(), std::string("=IF(A1>0") + FormatSettings().ListSeparator + "1" +
                                    FormatSettings().ListSeparator + "2)");
}

TEST_F(TChainTest, EnglishInterfaceGivesEnglishCaptions) {
    SetInterfaceLanguage(TInterfaceLanguage::English);
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    ref->SetSilent(true);
    ref->Prepare();
    ASSERT_TRUE(ref->Save((folder_ / "en.xlsx").string()));
    // The saved file is reopened so the check covers what was written to disk, not what is in
    // memory.
    auto book = xlsx::TWorkbook::Open((folder_ / "en.xlsx").string());
    auto& s = book->Sheet(0);
    EXPECT_EQ(s.Range("B6").Value().AsString(), rrstrState.En);
    EXPECT_EQ(s.Range("H6").Value().AsString(), rrstrAllCard.En);
    EXPECT_EQ(s.Range("A3").Value().AsString().rfind("Issuer: [", 0), 0u);
    // Russian is restored for the tests that follow.
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
}

TEST_F(TChainTest, TemplateFolderComesFromTheSystemParameter) {
    fs::path own = folder_ / "templates";
    fs::create_directories(own);
    fs::copy_file(ExeFolder() + "/ReportTemplates/RedoRadeHubRep.xlsx", own / "RedoRadeHubRep.xlsx");
    // The template is copied into the test's own folder, and the parameter points there. Template
    // is that folder joined with the file name.
    SetFolderParam(own.string(), true);
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    ASSERT_NE(m->TemplateFolderParam, nullptr);
    EXPECT_EQ(m->EXLRptMain.Template(), (own / "RedoRadeHubRep.xlsx").string());
    EXPECT_EQ(m->EXLRptMain.TemplSheet(), "StatCard");
    ref->SetSilent(true);
    ref->Prepare();
    EXPECT_TRUE(ref->Save((folder_ / "own.xlsx").string()));

    // A folder that has no template: the error names the file the module looked for.
    SetFolderParam("/nonexistent/tpl", false);
    // The updated parameter is read when this second module is created. m now points into ref2,
    // while ref still holds the first module.
    auto ref2 = Create(m);
    ref2->SetSilent(true);
    ref2->Prepare();
    try {
        ref2->Save((folder_ / "none.xlsx").string());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("/nonexistent/tpl/RedoRadeHubRep.xlsx"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(fs::exists(folder_ / "none.xlsx"));
}

TEST_F(TChainTest, ShowBuildsOnScreenAndAutoFitsTheColumn) {
    TStatCardProbe* m = nullptr;
    auto ref = Create(m);
    ref->SetSilent(true);
    // Column B is auto-fitted on the result sheet, so its width there differs from the template's.
    m->AutoFitOn = true;
    m->AutoFitColumn = "B";
    ref->Prepare();
    double templateWidth = m->EXLRptMain.TemplateSheet().ColumnWidth(2);
    // Building on screen sets Built and ReportTimeFixed and leaves the result sheet's active cell
    // at A1.
    ref->RunOnScreen();
    EXPECT_TRUE(m->Built);
    EXPECT_TRUE(m->ReportTimeFixed);
    ASSERT_NE(m->EXLRptMain.ResultSheet(), nullptr);
    EXPECT_EQ(m->EXLRptMain.ResultSheet()->ActiveCell(), "A1");
    EXPECT_NE(m->EXLRptMain.ResultSheet()->ColumnWidth(2), templateWidth);
}

} // namespace
} // namespace hub
