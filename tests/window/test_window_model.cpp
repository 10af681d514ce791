// The parameter window as a model: the controls of every page with their defaults, the enabling
// rules, the page-27 date rule, the inputs FormReport hands to the module factory for every report,
// the built-in modules receiving every input, and the selections stored in the database.
#include <gtest/gtest.h>

#include "outside/texts/uResourcePack.h"
#include "reports/EXLBlackListRep.h"
#include "reports/EXLStatCardRep.h"
#include "reports/uCardService.h"
#include "reports/uEXLDebtorRep.h"
#include "tests/window/WindowFixture.h"

using namespace hub;
using namespace hub::testing_window;

namespace {

// A control setting written as the batch front end writes it.
struct TSetting {
    const char* Name;
    const char* Value;
};

void Apply(TRedoRade_Hub& window, std::initializer_list<TSetting> settings) {
    // Goes through SetControl, so each value is checked and refused as a batch setting would be,
    // and the enabling rules fire in the order given.
    for (const TSetting& s : settings) window.SetControl(s.Name, s.Value);
}

// Builds the caption item FormReport would get for a report: its index, its list position and its
// caption from ReportInfo.
TRepCaptionItem ItemOf(TRedoRade_Hub& window, int report) {
    TRepCaptionItem item;
    item.ReportIndex = report;
    item.Position = window.PositionOfReport(report);
    item.Text = ReportInfo(report).Caption;
    return item;
}

} // namespace

// ---------------------------------------------------------------- defaults

TEST(WindowModel, PagesHoldTheirControlsWithDefaults) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    // Value is nullptr for a control whose default depends on the current date, so only its page
    // and its enabled state are checked.
    struct TCase {
        const char* Name;
        int Page;
        const char* Value;
        bool Enabled;
    } cases[] = {
        {"chbFormatSelect", 0, "0", true},          {"chkDetailServices", 2, "1", false},
        {"RadioGroupEmit", 2, "0", true},           {"edpEmit", 2, "Все", false},
        {"chbDebtorsGroupByClient", 3, "1", true},  {"EditNumTrn", 5, "0", true},
        {"chkShowExcelChart", 10, "1", true},       {"rgMark", 13, "2", true},
        {"nedBeginRange", 18, "0", true},           {"nedEndRange", 18, "99999999", true},
        {"edpClientGroupFull", 18, "Все", false},   {"chbDebitors2ShowCardStatus", 18, "0", false},
        {"edpnlTurnOverByCategoryPOSList", 22, "Все", true}, {"cbBeginCardPeriod", 24, "0", true},
        {"scrdtBeginCardPeriod", 24, nullptr, false}, {"rgCardOrClient", 25, "0", true},
        {"edpPOS", 25, "Все", true},                {"sedPeriodLength", 27, "6", true},
        {"cbxPeriodMeasurement", 27, "1", true},    {"chkUseDateBegin", 27, "1", true},
        {"rgQueryType", 30, "2", true},             {"seSamePos", 30, "1", true},
        {"seDifPos", 30, "4", true},                {"edpanClients", 30, "Все", true},
    };
    // Each control is looked up by name, and then the page list tells which page holds it.
    for (const TCase& c : cases) {
        controls::TControl* control = w.FindControl(c.Name);
        ASSERT_NE(control, nullptr) << c.Name;
        auto it = std::find_if(w.PageControls().begin(), w.PageControls().end(),
                               [&](const auto& pc) { return pc.Control == control; });
        EXPECT_EQ(it->Page, c.Page) << c.Name;
        if (c.Value) {
            EXPECT_EQ(control->ValueText(), c.Value) << c.Name;
        }
        EXPECT_EQ(control->Enabled, c.Enabled) << c.Name;
    }
    // The table checks a sample; the page list has 66 entries in all.
    EXPECT_EQ(w.PageControls().size(), 66u);
    EXPECT_EQ(w.rgOrder.Items, (std::vector<std::string>{"номеру клиента", "названию клиента", "ответу"}));
    // The dates the window sets when it is shown: six months back, the common period on page 12.
    EXPECT_NEAR(w.dtsDateNotService.Value(), IncMonth(Now(), -6), 1.0 / 24);
    // The distribution date copies that date with the time dropped.
    EXPECT_EQ(w.dtpDistributedDate.Value(), DateOf(w.dtsDateNotService.Value()));
    EXPECT_EQ(w.ScrollDateTime2.Begin(), w.GetPeriodStart());
    EXPECT_EQ(w.ScrollDateTime2.End(), w.GetPeriodEnd());
    EXPECT_TRUE(w.ClientGroupList.All);
    // The window starts in saving mode, which gives this caption.
    EXPECT_EQ(w.RunButtonCaption(), "Сохранить");
}

// ---------------------------------------------------------------- enabling rules

TEST(WindowModel, EnablingRules) {
    struct TExpect {
        const char* Name;
        bool Enabled;
        const char* Value; // nullptr: not checked
    };
    // Each case gets a fresh fixture, so one case's rules do not carry over into the next.
    struct TCase {
        const char* Title;
        std::vector<TSetting> Settings;
        std::vector<TExpect> Expect;
    } cases[] = {
        {"emitents chosen", {{"RadioGroupEmit", "1"}}, {{"edpEmit", true, nullptr}}},
        {"emitents back to all", {{"RadioGroupEmit", "1"}, {"RadioGroupEmit", "0"}}, {{"edpEmit", false, "Все"}}},
        {"totals only", {{"chkShowOnlyItog", "1"}},
         {{"CheckBoxTotalEmit", false, "1"}, {"chkDetailServices", true, nullptr}}},
        {"totals only off", {{"chkShowOnlyItog", "1"}, {"chkShowOnlyItog", "0"}},
         {{"CheckBoxTotalEmit", true, "1"}, {"chkDetailServices", false, nullptr}}},
        {"card day clients", {{"rgCardTrnDayClientFilter", "Клиенты"}}, {{"edpanCardTrnDayClient", true, nullptr}}},
        {"client groups", {{"chkGroupCln", "1"}}, {{"edpClientGroupFull", true, nullptr}}},
        {"not working hidden", {{"chbDebitors2SeparateNotWorkClients", "1"}, {"chbDebitors2SeparateNotWorkClients", "0"},
                                {"chbDebitors2NoShowNotWorkingClients", "1"}},
         {{"chbDebitors2SeparateNotWorkClients", false, "0"}}},
        {"not working apart", {{"chbDebitors2SeparateNotWorkClients", "1"}},
         {{"chbDebitors2NoShowNotWorkingClients", false, "0"}}},
        {"no grouping", {{"chbDebitors2NoGroupByClients", "1"}}, {{"chbDebitors2ShowCardStatus", true, nullptr}}},
        {"contract period", {{"cbBeginCardPeriod", "1"}}, {{"scrdtBeginCardPeriod", true, nullptr}}},
        {"correction cards", {{"rgCardOrClient", "1"}},
         {{"edpCardList", true, nullptr}, {"edpClienList", false, "Все"}}},
        {"correction clients", {{"rgCardOrClient", "2"}},
         {{"edpCardList", false, "Все"}, {"edpClienList", true, nullptr}}},
        {"online clients", {{"rgOnlCardHist", "2"}}, {{"edtOnlCards", false, nullptr}, {"edtOnlClients", true, nullptr}}},
        {"same point only", {{"rgQueryType", "0"}}, {{"seSamePos", true, nullptr}, {"seDifPos", false, nullptr}}},
        {"different points", {{"rgQueryType", "1"}}, {{"seSamePos", false, nullptr}, {"seDifPos", true, nullptr}}},
        {"no last-service limit", {{"chkUseDateBegin", "0"}}, {{"dtpDateBegin", false, nullptr}}},
    };
    // In the cases above, a setting can also change other controls. Returning emitents to all
    // greys out the panel and resets it to the all text. Totals only locks the total-emitents box
    // checked. Each of the two not-working boxes unticks and disables the other.
    for (const TCase& c : cases) {
        TWindowFixture f;
        for (const TSetting& s : c.Settings) f.window->SetControl(s.Name, s.Value);
        for (const TExpect& e : c.Expect) {
            controls::TControl* control = f.window->FindControl(e.Name);
            EXPECT_EQ(control->Enabled, e.Enabled) << c.Title << ": " << e.Name;
            if (e.Value) {
                EXPECT_EQ(control->ValueText(), e.Value) << c.Title << ": " << e.Name;
            }
        }
    }
}

TEST(WindowModel, BatchSettingRefusesUnknownAndDisabledControlsByName) {
    TWindowFixture f;
    try {
        // An unknown name is refused with the name quoted and the list of known controls, among
        // them nedBeginRange.
        f.window->SetControl("chkNoSuchBox", "1");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"chkNoSuchBox\""), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("nedBeginRange"), std::string::npos) << "lists the controls";
    }
    // A disabled control cannot be set from a batch either.
    EXPECT_THROW(f.window->SetControl("chkDetailServices", "0"), Exception); // disabled until totals only
    try {
        // Picking into a disabled panel is refused with the setting that would enable it.
        f.window->PickKeys("edpEmit", "1");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("--set RadioGroupEmit=1"), std::string::npos) << e.what();
    }
    f.window->SetControl("RadioGroupEmit", "1");
    try {
        // One unknown key refuses the whole pick. The message names 999, and the list stays empty
        // although key 1 exists.
        f.window->PickKeys("EmitentList", "1,999");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("999"), std::string::npos) << e.what();
    }
    EXPECT_EQ(f.window->EmitentList.Count(), 0) << "a refused pick changes nothing";
}

// ---------------------------------------------------------------- page 27

TEST(WindowModel, Page27DateRule) {
    // Unit is the index of cbxPeriodMeasurement and Length is the value of sedPeriodLength. The
    // last two fields are the expected start date and the latest start date allowed.
    struct TCase {
        int Unit;
        int Length;
        TDateTime Expected;
        TDateTime LatestAllowed;
    } cases[] = {
        {1, 6, EncodeDate(2026, 5, 4), EncodeDate(2026, 6, 4)},
        {0, 10, EncodeDate(2026, 10, 24), EncodeDate(2026, 11, 24)},
        {2, 1, EncodeDate(2025, 11, 4), EncodeDate(2025, 12, 4)},
        {1, 0 + 1, EncodeDate(2026, 10, 4), EncodeDate(2026, 11, 4)},
        {0, 1, EncodeDate(2026, 11, 3), EncodeDate(2026, 12, 3)},
    };
    // Worked rule, with the date of set to 2026-12-04. The latest allowed start is that date minus
    // Length, counted in days for unit 0, months for unit 1 and years for unit 2. The start itself
    // is one month earlier: 6 months gives 2026-06-04 and 2026-05-04, and 10 days gives 2026-11-24
    // and 2026-10-24.
    for (const TCase& c : cases) {
        TWindowFixture f;
        TRedoRade_Hub& w = *f.window;
        w.cbxPeriodMeasurement.SetItemIndex(c.Unit);
        w.sedPeriodLength.SetValue(c.Length);
        w.dtsDateOf.SetValue(EncodeDate(2026, 12, 4));
        EXPECT_EQ(w.dtpDateBegin.Value(), c.Expected) << c.Unit << " " << c.Length;
        EXPECT_EQ(w.dtpDateBegin.MaxDate(), c.LatestAllowed) << c.Unit << " " << c.Length;
    }
}

// ---------------------------------------------------------------- FormReport's inputs

TEST(WindowModel, InputsOfEveryReport) {
    struct TInput {
        const char* Name;
        // Compared with ==, which treats 5 and 5.0 as equal, so an input may come as an integer or
        // a floating value.
        Variant Value;
    };
    struct TCase {
        int Report;
        std::vector<TSetting> Settings;
        const char* ModuleClass;
        // In the cases below, the same report number can lead to a different module class: totals
        // only turns report 2 into TEXLTranzitItog, and debtor type 1 turns report 3 into
        // TEXLClientDebtor. For report 18 the two range edits become negated bounds with the
        // larger debt first, so 100 and 5, or 5 and 100, both give -100 and -5. For report 27,
        // unit 0 becomes "D".
        std::vector<TInput> Inputs;
    } cases[] = {
        {0, {{"chbFormatSelect", "1"}}, "TEXLStatCard", {{"FormatSelect", true}}},
        {1, {}, "TEXLProblemScores", {}},
        {2, {{"CheckBoxTotalEmit", "1"}, {"chkShowAlienClient", "1"}}, "TEXLTranzit",
         {{"TotalEmit", true}, {"AutoFitOn", true}, {"AutoFitColumn", "H"}, {"ShowAlienClient", true},
          {"ShowFilial", false}}},
        {2, {{"chkShowOnlyItog", "1"}, {"chkDetailServices", "0"}, {"chkShowFilial", "1"}}, "TEXLTranzitItog",
         {{"TotalEmit", true}, {"ShowFilial", true}, {"ShowService", false}}},
        {3, {{"chbDebtorsShowManager", "1"}}, "TEXLCardDebtor", {{"ShowManager", true}, {"GroupByClient", true}}},
        {3, {{"RadioGroupDebtor", "1"}, {"chbDebtorsGroupByClient", "0"}}, "TEXLClientDebtor",
         {{"GroupByClient", false}}},
        {4, {{"CheckBoxGroup", "1"}}, "TEXLCardsInBlackList", {{"Group", true}}},
        {5, {{"EditNumTrn", "7"}, {"CheckBoxReturn", "1"}, {"rgCardTrnDayClientFilter", "1"}, {"CheckBoxResOnly", "1"}},
         "TEXLCardTrnDay",
         {{"NumTrn", 7}, {"Return", true}, {"Client", false}, {"AutoFitOn", true}, {"AutoFitColumn", "G"},
          {"AllTrn", false}, {"ClientFilter", true}, {"ResOnly", true}}},
        {6, {}, "TEXLDebtOfClients", {}},
        {7, {{"dtsDateNotService", "2026-05-04 10:20:30"}, {"dtpDistributedDate", "2026-04-01"}, {"CheckBoxGroupClient", "1"}},
         "TEXLCardService",
         {{"DateOf", Variant::Date(EncodeDateTime(2026, 5, 4, 10, 20, 30))},
          {"DistributeDate", Variant::Date(EncodeDate(2026, 4, 1))}, {"Group", true}}},
        {8, {{"CheckBoxDetailEmit", "1"}}, "TEXLBlackList", {{"DetailEmit", true}}},
        {9, {{"chkWithAccountCorrect", "1"}}, "TEXLTrnAccount", {{"WithAccountCorrect", true}}},
        {11, {}, "TdmEXLBonusInSystem", {}},
        {12, {{"ScrollDateTime2", "2026-10-01..2026-10-31"}, {"CheckBoxINN", "1"}}, "TEXLGETLOSTTrn",
         {{"DateStart", Variant::Date(EncodeDate(2026, 10, 1))},
          {"DateEnd", Variant::Date(EncodeDateTime(2026, 10, 31, 23, 59, 59))}, {"ShowINN", true}}},
        {13, {{"rgMark", "Списания"}}, "TdmEXLPaymentTypes", {{"Mark", 1}}},
        {14, {}, "TEXLStatLocksCard", {}},
        {15, {{"dtsOnDate", "2026-03-02 12:00:00"}}, "TdmStatClientCardAmountOnDateRep",
         {{"Date", Variant::Date(EncodeDateTime(2026, 3, 2, 12, 0, 0))}}},
        {16, {}, "TEXLStatEmitentCard", {}},
        {18, {{"nedBeginRange", "100"}, {"nedEndRange", "5"}, {"chbDebitors2ShowBlockedDate", "1"}, {"chkGroupCln", "1"}},
         "TEXLDebtor",
         {{"BeginRange", -100.0}, {"EndRange", -5.0}, {"ShowBlockedDate", true}, {"GroupCln", true},
          {"SortByClientName", false}, {"FpBalances", false}}},
        {18, {{"nedBeginRange", "5"}, {"nedEndRange", "100"}}, "TEXLDebtor", {{"BeginRange", -100.0}, {"EndRange", -5.0}}},
        {19, {}, "TEXLBalanceAccount", {}},
        {20, {{"edClnNotRepAnswer", "да"}}, "TEXLClnMailOrNotTRN",
         {{"IdForm", 0.0}, {"IdQuestion", 0.0}, {"QuestionText", ""}, {"Answer", "да"}}},
        {21, {}, "TdmexlFirmsInStopList", {}},
        {22, {}, "TEXLTurnoverByCategory", {}},
        {23, {}, "TEXLProblemScores_2", {}},
        {24, {{"cbBeginCardPeriod", "1"}, {"scrdtBeginCardPeriod", "2026-01-01..2026-02-01"}}, "TEXLReportByContract",
         {{"ActionCard", true}, {"DateStartActCard", Variant::Date(EncodeDate(2026, 1, 1))},
          {"DateEndActCard", Variant::Date(EncodeDate(2026, 2, 1))}}},
        {25, {}, "TEXLTrnCorrect", {}},
        {26, {}, "TfrmEXLStatTtrnBlncMinus", {}},
        {27, {{"dtsDateOf", "2026-12-04"}, {"cbxPeriodMeasurement", "0"}, {"sedPeriodLength", "10"}, {"chkUseDateBegin", "0"}},
         "TEXLCardWithoutTrn",
         {{"DateOf", Variant::Date(EncodeDate(2026, 12, 4))}, {"DateBegin", Variant::Date(EncodeDate(2026, 10, 24))},
          {"PeriodLength", 10.0}, {"PeriodMeasurement", "D"}, {"UseDateBegin", 0}}},
        {28, {}, "TEXLOnlineCardHistory", {}},
        {29, {}, "TdmEXLOnlineTypesTurnover", {}},
        {30, {{"rgQueryType", "1"}, {"seDifPos", "9"}}, "TEXLSuspiciousTrns",
         {{"QueryType", 1}, {"HoursSamePos", 1}, {"HoursDiffPos", 9}}},
    };
    for (const TCase& c : cases) {
        TWindowFixture f;
        for (const TSetting& s : c.Settings) f.window->SetControl(s.Name, s.Value);
        TReportInputs inputs;
        // MakeReportInputs fills the module class and the named inputs and returns true when the
        // report can be made.
        ASSERT_TRUE(f.window->MakeReportInputs(ItemOf(*f.window, c.Report), inputs)) << c.Report;
        EXPECT_EQ(inputs.ModuleClass, c.ModuleClass) << c.Report;
        for (const TInput& in : c.Inputs) {
            ASSERT_TRUE(inputs.Has(in.Name)) << c.Report << ": " << in.Name;
            EXPECT_TRUE(inputs.Get(in.Name) == in.Value)
                << c.Report << ": " << in.Name << " = " << inputs.Get(in.Name).AsString() << ", expected "
                << in.Value.AsString();
        }
    }
}

TEST(WindowModel, ReportTwoInputsComeFirstTotalEmitAndPlainTransitUnticksServices) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    TReportInputs inputs;
    ASSERT_TRUE(w.MakeReportInputs(ItemOf(w, 2), inputs));
    // The inputs keep their order, and TotalEmit comes first for report 2.
    EXPECT_EQ(inputs.Values.front().first, "TotalEmit");
    TRepCaptionItem item = ItemOf(w, 2);
    EXPECT_TRUE(w.chkDetailServices.Checked());
    // Making plain transit unticks chkDetailServices as a side effect.
    TReportModuleRef module = w.FormReport(item);
    EXPECT_FALSE(w.chkDetailServices.Checked());
    // When the transit module is not registered, FormReport returns an empty reference and shows
    // the not-implemented text with the report number in brackets in front of the caption.
    if (!IsReportModuleRegistered("TEXLTranzit")) {
        EXPECT_FALSE(module);
        ASSERT_FALSE(f.boxes.Recorder.Entries.empty());
        EXPECT_EQ(f.boxes.Recorder.Entries.back().Text,
                  Format(TranslateAplText(rstr_rep_not_reliaz).c_str(), ("[2] " + item.Text).c_str()));
    }
}

TEST(WindowModel, QuestionReportsNeedAQuestionAndReport3NeedsAType) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    // Without a chosen question, reports 10 and 17 are refused with exactly one information box,
    // and it names the report.
    for (int report : {10, 17}) {
        TReportInputs inputs;
        f.boxes.Recorder.Entries.clear();
        EXPECT_FALSE(w.MakeReportInputs(ItemOf(w, report), inputs)) << report;
        ASSERT_EQ(f.boxes.Recorder.Entries.size(), 1u);
        EXPECT_EQ(f.boxes.Recorder.Entries[0].Kind, TMsgKind::Information);
        EXPECT_NE(f.boxes.Recorder.Entries[0].Text.find(ReportInfo(report).Caption), std::string::npos);
    }
    // The chosen pair sets both IdForm and IdQuestion to 1. The panel shows both numbers in
    // brackets, followed by the question text.
    w.PickQuestion(10, "1:1");
    TReportInputs inputs;
    ASSERT_TRUE(w.MakeReportInputs(ItemOf(w, 10), inputs));
    EXPECT_EQ(inputs.GetFloat("IdQuestion"), 1);
    EXPECT_EQ(inputs.GetFloat("IdForm"), 1);
    EXPECT_FALSE(inputs.GetString("QuestionText").empty());
    EXPECT_EQ(w.edtpnlFormQuestion.Text(), "[1, 1] " + inputs.GetString("QuestionText"));
    // A pair that does not exist is refused, and so is a question for report 5, which takes none.
    EXPECT_THROW(w.PickQuestion(10, "999:999"), Exception);
    EXPECT_THROW(w.PickQuestion(5, "1"), Exception);

    // A third debtor type has no module class. The inputs are still made, with an empty class.
    w.RadioGroupDebtor.Items.push_back("третий");
    w.RadioGroupDebtor.SetItemIndex(2);
    ASSERT_TRUE(w.MakeReportInputs(ItemOf(w, 3), inputs));
    EXPECT_EQ(inputs.ModuleClass, "");
}

TEST(WindowModel, QuestionDialogPreselectsCancelsAndConfirmsOnDoubleClick) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    std::vector<double> opened;
    // The handler acts as the user. It picks the last row and double-clicks it, and the double
    // click confirms the dialog, whose ModalResult is returned.
    w.OnShowQuestionDialog = [&](TfrmFormQuestion& d) {
        opened.push_back(d.CurrentRow().IdQuestion);
        EXPECT_EQ(d.Caption(), "Выбор вопроса");
        d.SetCurrent(static_cast<int>(d.Rows().size()) - 1);
        d.DBGrid1DblClick();
        return d.ModalResult;
    };
    w.QuestionPanelClick(17);
    TQuestionSelection chosen = w.Question(17);
    EXPECT_NE(chosen.IdQuestion, 0);
    EXPECT_TRUE(w.Question(10).IdQuestion == 0) << "each report keeps its own question";
    w.OnShowQuestionDialog = [&](TfrmFormQuestion& d) {
        opened.push_back(d.CurrentRow().IdQuestion);
        d.SetCurrent(0);
        return TModalResult::mrCancel;
    };
    std::string panelText = w.edpAnswerQuestion.Text();
    w.QuestionPanelClick(17);
    EXPECT_EQ(opened.back(), chosen.IdQuestion) << "the held question is current when the dialog opens";
    EXPECT_EQ(w.Question(17).IdQuestion, chosen.IdQuestion) << "cancel keeps the question";
    EXPECT_EQ(w.edpAnswerQuestion.Text(), panelText);
    // Calling the panel's delete handler clears report 20's question.
    w.edpClnNotRepQuestion.OnDelete(w.edpClnNotRepQuestion);
    EXPECT_EQ(w.Question(20).IdQuestion, 0);
}

// ---------------------------------------------------------------- the built-in modules

TEST(WindowModel, EveryInputOfABuiltInModuleReachesIt) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    // Settings spread over many reports, so each of those modules has inputs that differ from
    // their defaults.
    Apply(w, {{"chbFormatSelect", "1"}, {"CheckBoxGroup", "1"}, {"CheckBoxDetailEmit", "1"}, {"chkWithAccountCorrect", "1"},
              {"dtsDateNotService", "2026-05-04 10:20:30"}, {"CheckBoxGroupClient", "1"}});
    Apply(w, {{"nedBeginRange", "5"}, {"nedEndRange", "100"}, {"chbDebitors2NoGroupByClients", "1"},
              {"chbDebitors2ShowCardStatus", "1"}});
    int created = 0;
    for (int report = 0; report < kReportCount; ++report) {
        TReportInputs inputs;
        // Reports whose inputs are refused, or whose module class is not registered, are skipped.
        if (!w.MakeReportInputs(ItemOf(w, report), inputs) || !IsReportModuleRegistered(inputs.ModuleClass)) continue;
        std::vector<std::string> unconsumed;
        // Names of inputs that no property of the module took are collected in unconsumed.
        TReportModuleRef module = CreateReportModuleFromInputs({"HUB", f.session.get(), &w.OraQuery1}, inputs, &unconsumed);
        ASSERT_TRUE(module) << report;
        ++created;
        // Google Test builds the streamed message only when the check fails, so front() is read
        // only when the list is not empty.
        EXPECT_TRUE(unconsumed.empty()) << "report " << report << ": " << unconsumed.front() << " never reached "
                                        << inputs.ModuleClass;
        if (auto* m = ReportModuleAs<TEXLStatCard>(module)) {
            EXPECT_EQ(m->FormatSelect, 1);
        }
        if (auto* m = ReportModuleAs<TEXLBlackList>(module)) {
            EXPECT_TRUE(m->DetailEmit);
        }
        if (auto* m = ReportModuleAs<TEXLCardService>(module)) {
            EXPECT_EQ(m->DateOf, EncodeDateTime(2026, 5, 4, 10, 20, 30));
            EXPECT_EQ(m->Group, 1);
        }
        if (auto* m = ReportModuleAs<TEXLDebtor>(module)) {
            // The swapped, negated range from the inputs reaches the module as it is.
            EXPECT_EQ(m->BeginRange, -100);
            EXPECT_EQ(m->EndRange, -5);
            EXPECT_TRUE(m->NoGroupByClients);
            EXPECT_TRUE(m->ShowCardStatus);
        }
    }
    // At least eight of the reports must have a registered module for this test to mean anything.
    EXPECT_GE(created, 8);
}

// ---------------------------------------------------------------- stored selections

TEST(WindowModel, StoreSelectionWritesRowsByMode) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    // Each item is one array Variant built from the given values, and columns are picked from it
    // by index.
    auto add = [](TDBItemList& list, std::vector<Variant> values) {
        list.Add(std::make_unique<TDBItem>(Variant(std::move(values))));
    };
    add(w.SuspiciousClientList, {10, 1});
    add(w.SuspiciousClientList, {11, 0});
    w.StoreSelection(w.SuspiciousClientList, 0, 1, "C$_SUSPICIOUS_TRNS", 0);
    EXPECT_EQ(f.Rows("SELECT ID, SECONDARY_ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'SUSPICIOUS_TRNS' "
                     "AND LOGIN = 'ADMIN' ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"10", "1"}, {"11", "0"}}));
    // Mode 0 with column -1 contributes 0; a new store replaces the old rows.
    w.StoreSelection(w.SuspiciousClientList, 0, -1, "C$_SUSPICIOUS_TRNS", 0);
    EXPECT_EQ(f.Rows("SELECT ID, SECONDARY_ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'SUSPICIOUS_TRNS' ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"10", "0"}, {"11", "0"}}));
    // Mode 1: single keys; mode 2: clients with kind code 2 (firm) or 3 and a blank name.
    w.StoreSelection(w.SuspiciousClientList, 0, 1, "c$_rep_stat_onl_card_hist_crd", 1);
    EXPECT_EQ(f.Rows("SELECT ID FROM HUB.X$TEMP_ID WHERE SEL_KEY = 'REP_STAT_ONL_CARD_HIST_CRD' ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"10"}, {"11"}}));
    // In mode 2, a column value of 1 is stored as kind code 2 and 0 as kind code 3, each with a
    // name of one blank.
    w.StoreSelection(w.SuspiciousClientList, 0, 1, "c$_rep_stat_onl_card_hist_cln", 2);
    EXPECT_EQ(f.Rows("SELECT ID, TYPE_CODE, NAME FROM HUB.X$TEMP_CLIENT_NAME WHERE SEL_KEY = 'REP_STAT_ONL_CARD_HIST_CLN' "
                     "ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"10", "2", " "}, {"11", "3", " "}}));
    // An item without the asked column is a programming error naming the list.
    try {
        // Column 5 does not exist in these two-value items, so the store fails with an assertion
        // that names the list.
        w.StoreSelection(w.SuspiciousClientList, 0, 5, "C$_SUSPICIOUS_TRNS", 0);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("SuspiciousClientList"), std::string::npos) << e.what();
    }
}

TEST(WindowModel, ReportSelectionsStoredBeforeTheModule) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    // A leftover row shows that a store first clears its key for the user.
    f.Execute("INSERT INTO HUB.X$TEMP_SECONDARY_ID VALUES ('ADMIN', 'REP_STAT_CAT_TOLIST', 77, 0)");
    // Report 22 with the all text stores nothing but clears its key.
    w.StoreReportSelections(22);
    EXPECT_TRUE(f.Rows("SELECT ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'REP_STAT_CAT_TOLIST'").empty());
    w.PickKeys("edpnlTurnOverByCategoryPOSList", "3,4");
    w.StoreReportSelections(22);
    EXPECT_EQ(f.Rows("SELECT ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'REP_STAT_CAT_TOLIST' ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"3"}, {"4"}}));
    // Report 18: every group of V_GROUP while the list restricts nothing, the picked ones otherwise.
    w.SetControl("chkGroupCln", "1");
    w.StoreReportSelections(18);
    auto groups = f.Rows("SELECT ID, WHO FROM HUB.V_GROUP ORDER BY ID");
    EXPECT_EQ(f.Rows("SELECT ID, SECONDARY_ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'REP_STAT_ID_GROUP' ORDER BY ID"),
              groups);
    // Picks the first group of V_GROUP by its ID.
    w.PickKeys("ClientGroupList", std::string(groups[0][0]).c_str());
    w.StoreReportSelections(18);
    EXPECT_EQ(f.Rows("SELECT ID, SECONDARY_ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'REP_STAT_ID_GROUP'"),
              (std::vector<std::vector<std::string>>{groups[0]}));
    w.SetControl("chkGroupCln", "0");
    w.StoreReportSelections(18);
    EXPECT_TRUE(f.Rows("SELECT ID FROM HUB.X$TEMP_SECONDARY_ID WHERE SEL_KEY = 'REP_STAT_ID_GROUP'").empty());
    // Report 28 always stores both selections, also when they restrict nothing.
    f.Execute("INSERT INTO HUB.X$TEMP_ID VALUES ('ADMIN', 'REP_STAT_ONL_CARD_HIST_CRD', 5, NULL)");
    w.StoreReportSelections(28);
    EXPECT_TRUE(f.Rows("SELECT ID FROM HUB.X$TEMP_ID WHERE SEL_KEY = 'REP_STAT_ONL_CARD_HIST_CRD'").empty());
    // Report 2: the chosen emitents under REP_STAT_EMT.
    w.SetControl("RadioGroupEmit", "1");
    w.PickKeys("edpEmit", "2,3");
    // Once keys are picked, the panel no longer shows the all text.
    EXPECT_EQ(w.edpEmit.Text().find("Все"), std::string::npos);
    EXPECT_TRUE(w.edpEmit.DeleteButtonVisible());
    w.StoreReportSelections(2);
    // For emitents, each key is stored as both ID and VALUE.
    EXPECT_EQ(f.Rows("SELECT ID, VALUE FROM HUB.X$TEMP_ID WHERE SEL_KEY = 'REP_STAT_EMT' ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"2", "2"}, {"3", "3"}}));
}

TEST(WindowModel, OnlineCardRuleGreysOutReport28) {
    TWindowFixture f;
    int position = f.window->PositionOfReport(28);
    ASSERT_GE(position, 0);
    f.window->SetListChecked(position, true);
    // The online-card flag is turned off for the rule and back on right after. The item stays
    // greyed out and unticked, so the rule keeps its result and does not read the flag again.
    f.Execute("UPDATE HUB.SYS_PARAMS SET VALUE = '0' WHERE NAME = 'ONLINE_CARDS'");
    f.window->ApplyOnlineCardRule();
    f.Execute("UPDATE HUB.SYS_PARAMS SET VALUE = '1' WHERE NAME = 'ONLINE_CARDS'");
    EXPECT_FALSE(f.window->ListEnabled(position));
    EXPECT_FALSE(f.window->ListChecked(position));
    // Ticking a disabled item is refused.
    EXPECT_THROW(f.window->SetListChecked(position, true), Exception);
}

TEST(WindowModel, DialogButtonsCentreAroundTheGapOrStandAloneInMode1) {
    struct TCase {
        int ClientWidth;
        bool KeepButtons;
        int Mode;
        int OkLeft, CancelLeft;
        // For mode 0 at width 306, half the width is 153. Ok is placed at 153 - 20 - 75 = 58 and
        // Cancel at 153 + 20 = 173, with the gap of 40 split around the middle.
        bool CancelVisible, OkAnchoredRight;
    } cases[] = {
        {306, false, 0, 58, 173, true, false},  // 153 - 20 - 75 and 153 + 20
        {306, true, 0, 0, 0, true, false},      // kept where the design put them
        {180, false, 0, 0, 0, true, false},     // too narrow: 110 + 75 does not fit
        {306, false, 1, 116, 0, false, false},  // single button centred
        {150, false, 1, 65, 0, false, true},    // narrower than 2.5 buttons: 10 from the right edge
    };
    for (const TCase& c : cases) {
        TDlgBaseForm dialog(nullptr, "HUB", c.KeepButtons, c.Mode);
        dialog.ClientWidth = c.ClientWidth;
        dialog.FormShow();
        // The gap is 40 in every case.
        EXPECT_EQ(dialog.ButtonGap(), 40);
        EXPECT_EQ(dialog.OkBtn.Left, c.OkLeft) << c.ClientWidth << " mode " << c.Mode;
        EXPECT_EQ(dialog.CancelBtn.Left, c.CancelLeft) << c.ClientWidth << " mode " << c.Mode;
        EXPECT_EQ(dialog.CancelBtn.Visible, c.CancelVisible);
        // Only the narrow single-button case anchors Ok to the right edge, at 150 - 75 - 10 = 65.
        EXPECT_EQ(dialog.OkBtn.AnchorRight, c.OkAnchoredRight);
        EXPECT_EQ(dialog.OkBtn.Caption, "Применить");
        EXPECT_EQ(dialog.CancelBtn.Caption, "Отменить");
    }
}

// ---------------------------------------------------------------- what a view follows

TEST(WindowModel, ListenersFollowRuleDrivenChangesAndTheLanguageSwitch) {
    TWindowFixture f;
    TRedoRade_Hub& w = *f.window;
    w.SetCaption(kServiceName);
    int first = 0, second = 0;
    // Add returns an id, which is later used to remove that listener.
    w.Listeners.Add([&] { ++first; });
    int id = w.Listeners.Add([&] { ++second; });
    // The rule of the radio group enables the panel; both views hear of it.
    w.SetControl("RadioGroupEmit", "1");
    EXPECT_TRUE(w.edpEmit.Enabled);
    EXPECT_GE(first, 1);
    // A change made by a rule reaches every listener, and both counts rise together.
    EXPECT_EQ(first, second);
    w.Listeners.Remove(id);
    const int firstBefore = first, secondBefore = second;
    ASSERT_TRUE(w.TickItem(0, true));
    // After its removal, the second listener no longer hears changes, while the first still does.
    EXPECT_EQ(second, secondBefore);
    EXPECT_GT(first, firstBefore);

    // The language switch: captions, descriptions and the all text follow; values stay.
    w.SetControl("chbFormatSelect", "1");
    w.RepItemBoxClick(w.PositionOfReport(2));
    // The language switch changes captions, descriptions and the all text but keeps values, such
    // as the ticked item and the checked box.
    w.SwitchLanguage(TInterfaceLanguage::English);
    EXPECT_EQ(std::string(w.ListCaption(w.PositionOfReport(2))), "Transit for the period");
    // The group caption is padded with one space on each side.
    EXPECT_EQ(w.PageGroupCaption(), " Transit for the period ");
    EXPECT_EQ(w.edpanClients.Text(), "All");
    EXPECT_EQ(w.chkShowFilial.DisplayCaption(), "Split by branch");
    EXPECT_EQ(w.RunButtonCaption(), "Save");
    EXPECT_EQ(w.WindowCaption(), "Statistical reports");
    EXPECT_TRUE(w.ListChecked(0));
    EXPECT_TRUE(w.chbFormatSelect.Checked());
    w.SwitchLanguage(TInterfaceLanguage::Russian);
    // Switching back restores the captions from ReportInfo and the Russian all text.
    EXPECT_EQ(std::string(w.ListCaption(w.PositionOfReport(2))), ReportInfo(2).Caption);
    EXPECT_EQ(w.edpanClients.Text(), "Все");
}
