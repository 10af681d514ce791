// The report modules built into the library: one entry per module class, with the inputs the
// window hands it. A new module is added here with its class and its inputs; the runner and the
// window's FormReport need no change.
#include "plugin/uReportModuleFactory.h"

#include "reports/EXLAnswerRep.h"
#include "reports/EXLBlackListRep.h"
#include "reports/EXLFormRep.h"
#include "reports/EXLProblemScoresRep.h"
#include "reports/EXLStatCardRep.h"
#include "reports/EXLTrnAccountRep.h"
#include "reports/uCardService.h"
#include "reports/uEXLBonusInSystem.h"
#include "reports/uEXLCardsInBlackList.h"
#include "reports/uEXLClnMailOrNotTRNRep.h"
#include "reports/uEXLDebtOfClients.h"
#include "reports/EXLStatCardLocksRep.h"
#include "reports/EXLStatClientCardAmountOnDateRep.h"
#include "reports/EXLStatEmitentCardRep.h"
#include "reports/uEXLFirmsInStopList.h"
#include "reports/uEXLPaymentTypes.h"
#include "reports/EXLProblemScoresRep_2.h"
#include "reports/uEXLReportByContract.h"
#include "reports/uEXLStatTtrnBlncMinus.h"
#include "reports/uEXLTrnCorrect.h"
#include "reports/uEXLGetLostTrn.h"
#include "reports/uEXLSuspiciousTrns.h"
#include "reports/udmEXLOnlineTypesTurnover.h"
#include "reports/udmEXLOnlineCardHistroy.h"
// Debtors and balances.
#include "reports/EXLCardDebtorRep.h"
#include "reports/EXLClientDebtorRep.h"
#include "reports/uEXLBalanceAccountRep.h"
#include "reports/uEXLDebtorRep.h"
// Turnover by goods category and cards without transactions.
#include "reports/uEXLTurnoverByCategory.h"
#include "reports/uEXLCardWithoutTrn.h"
// Card transactions by day and the transit reports.
#include "reports/EXLCardTrnDayRep.h"
#include "reports/EXLTranzitRep.h"
#include "reports/uEXLTranzitItog.h"

namespace hub {

namespace {

// Registers class T with a step that sets its own inputs.
template <class T>
void Register(const char* moduleClass, std::function<void(T&, const TReportInputs&)> apply = {}) {
    // The creator keeps its own copy of apply and builds a fresh module on every call.
    RegisterReportModule(moduleClass, [apply](const TReportModuleArgs& args, const TReportInputs& inputs) {
        // The module is created on the schema, session and record source that the window passed
        // in.
        TReportModuleRef ref = CreateReportModule<T>(args.Schema, args.Session, args.RecordSource);
        // The step receives the module as T. A class registered without a step gets only the
        // generic inputs set by CreateReportModuleFromInputs, and any other input in its record is
        // reported as unconsumed.
        if (apply) apply(*ReportModuleAs<T>(ref), inputs);
        return ref;
    });
}

// The question picked in the question dialog, for the questionnaire reports.
template <class T>
void SetQuestion(T& m, const TReportInputs& in) {
    // IdForm and IdQuestion are read as floats. Each Get throws if its input is missing, so every
    // questionnaire report needs all three inputs in its record.
    m.IdForm = in.GetFloat("IdForm");
    m.IdQuestion = in.GetFloat("IdQuestion");
    m.QuestionText = in.GetString("QuestionText");
}

} // namespace

// Called once through EnsureBuiltIns. Each class string is the key that inputs.ModuleClass must
// match exactly, since the map lookup is case-sensitive while input names are not. Registering a
// name twice would keep only the later creator.
void RegisterBuiltInReportModules() {
    Register<TEXLStatCard>("TEXLStatCard", [](TEXLStatCard& m, const TReportInputs& in) {
        // GetInt also accepts a Boolean input and yields 0 or 1.
        m.FormatSelect = in.GetInt("FormatSelect");
    });
    Register<TEXLProblemScores>("TEXLProblemScores");
    Register<TEXLCardsInBlackList>("TEXLCardsInBlackList", [](TEXLCardsInBlackList& m, const TReportInputs& in) {
        m.Group = in.GetInt("Group");
    });
    Register<TEXLDebtOfClients>("TEXLDebtOfClients");
    Register<TEXLCardService>("TEXLCardService", [](TEXLCardService& m, const TReportInputs& in) {
        // Both dates come out of the Variant through AsDateTime. A missing input throws before
        // Group is read.
        m.DateOf = in.Get("DateOf").AsDateTime();
        m.DistributeDate = in.Get("DistributeDate").AsDateTime();
        m.Group = in.GetInt("Group");
    });
    Register<TEXLBlackList>("TEXLBlackList", [](TEXLBlackList& m, const TReportInputs& in) {
        m.DetailEmit = in.GetBool("DetailEmit");
    });
    Register<TEXLTrnAccount>("TEXLTrnAccount", [](TEXLTrnAccount& m, const TReportInputs& in) {
        // Read as an integer, so the window may pass either a number or a check box state.
        m.WithAccountCorrect = in.GetInt("WithAccountCorrect");
    });
    Register<TdmEXLBonusInSystem>("TdmEXLBonusInSystem");
    Register<TEXLForm>("TEXLForm", [](TEXLForm& m, const TReportInputs& in) {
        // The question inputs come first, then the chart switch.
        SetQuestion(m, in);
        m.ShowExcelChart = in.GetBool("ShowExcelChart");
    });
    Register<TEXLAnswer>("TEXLAnswer", [](TEXLAnswer& m, const TReportInputs& in) {
        SetQuestion(m, in);
        m.Order = in.GetInt("Order");
    });
    Register<TEXLClnMailOrNotTRN>("TEXLClnMailOrNotTRN", [](TEXLClnMailOrNotTRN& m, const TReportInputs& in) {
        SetQuestion(m, in);
        // The answer to filter on travels as text alongside the picked question.
        m.Answer = in.GetString("Answer");
    });
    Register<TdmEXLPaymentTypes>("TdmEXLPaymentTypes", [](TdmEXLPaymentTypes& m, const TReportInputs& in) {
        m.Mark = in.GetInt("Mark");
    });
    Register<TEXLStatLocksCard>("TEXLStatLocksCard");
    Register<TdmStatClientCardAmountOnDateRep>(
        "TdmStatClientCardAmountOnDateRep",
        [](TdmStatClientCardAmountOnDateRep& m, const TReportInputs& in) { m.Date = in.Get("Date").AsDateTime(); });
    Register<TEXLStatEmitentCard>("TEXLStatEmitentCard");
    Register<TdmexlFirmsInStopList>("TdmexlFirmsInStopList");
    Register<TEXLReportByContract>("TEXLReportByContract", [](TEXLReportByContract& m, const TReportInputs& in) {
        // The card action code and the two dates of the action period must all be present.
        m.ActionCard = in.GetInt("ActionCard");
        m.DateStartActCard = in.Get("DateStartActCard").AsDateTime();
        m.DateEndActCard = in.Get("DateEndActCard").AsDateTime();
    });
    Register<TEXLProblemScores_2>("TEXLProblemScores_2");
    Register<TEXLTrnCorrect>("TEXLTrnCorrect");
    Register<TfrmEXLStatTtrnBlncMinus>("TfrmEXLStatTtrnBlncMinus");
    Register<TEXLGETLOSTTrn>("TEXLGETLOSTTrn", [](TEXLGETLOSTTrn& m, const TReportInputs& in) {
        m.DateStart = in.Get("DateStart").AsDateTime();
        m.DateEnd = in.Get("DateEnd").AsDateTime();
        m.ShowINN = in.GetBool("ShowINN");
    });
    Register<TEXLSuspiciousTrns>("TEXLSuspiciousTrns", [](TEXLSuspiciousTrns& m, const TReportInputs& in) {
        // The query kind and the two hour counts are all integers. GetInt turns a Boolean into 0
        // or 1.
        m.QueryType = in.GetInt("QueryType");
        m.HoursSamePos = in.GetInt("HoursSamePos");
        m.HoursDiffPos = in.GetInt("HoursDiffPos");
    });
    Register<TdmEXLOnlineTypesTurnover>("TdmEXLOnlineTypesTurnover");
    Register<TEXLOnlineCardHistory>("TEXLOnlineCardHistory");
    // Debtors and balances.
    Register<TEXLCardDebtor>("TEXLCardDebtor", [](TEXLCardDebtor& m, const TReportInputs& in) {
        // TEXLCardDebtor and TEXLClientDebtor read the same two switches under the same names.
        m.ShowManager = in.GetBool("ShowManager");
        m.GroupByClient = in.GetBool("GroupByClient");
    });
    Register<TEXLClientDebtor>("TEXLClientDebtor", [](TEXLClientDebtor& m, const TReportInputs& in) {
        m.ShowManager = in.GetBool("ShowManager");
        m.GroupByClient = in.GetBool("GroupByClient");
    });
    Register<TEXLDebtor>("TEXLDebtor", [](TEXLDebtor& m, const TReportInputs& in) {
        // The range bounds are floats, and the ten switches after them are Booleans. All twelve
        // inputs must be in the record, because each Get throws on a missing name.
        m.BeginRange = in.GetFloat("BeginRange");
        m.EndRange = in.GetFloat("EndRange");
        m.FpBalances = in.GetBool("FpBalances");
        m.GroupCln = in.GetBool("GroupCln");
        m.SortByClientName = in.GetBool("SortByClientName");
        m.NoGroupByClients = in.GetBool("NoGroupByClients");
        m.NoShowNotWorkingClients = in.GetBool("NoShowNotWorkingClients");
        m.SeparateNotWorkClients = in.GetBool("SeparateNotWorkClients");
        m.ShowBlockedDate = in.GetBool("ShowBlockedDate");
        m.ShowManagerOfClients = in.GetBool("ShowManagerOfClients");
        m.ShowTotalByReport = in.GetBool("ShowTotalByReport");
        m.ShowCardStatus = in.GetBool("ShowCardStatus");
    });
    Register<TEXLBalanceAccount>("TEXLBalanceAccount");
    // Turnover by goods category and cards without transactions.
    Register<TEXLTurnoverByCategory>("TEXLTurnoverByCategory");
    Register<TEXLCardWithoutTrn>("TEXLCardWithoutTrn", [](TEXLCardWithoutTrn& m, const TReportInputs& in) {
        m.DateOf = in.Get("DateOf").AsDateTime();
        // DateBegin is read even when UseDateBegin is 0. PeriodLength and PeriodMeasurement are
        // read as a float and as text.
        m.DateBegin = in.Get("DateBegin").AsDateTime();
        m.PeriodLength = in.GetFloat("PeriodLength");
        m.PeriodMeasurement = in.GetString("PeriodMeasurement");
        m.UseDateBegin = in.GetInt("UseDateBegin");
    });
    // Card transactions by day: the totals-only switch comes last, after the other inputs.
    Register<TEXLCardTrnDay>("TEXLCardTrnDay", [](TEXLCardTrnDay& m, const TReportInputs& in) {
        m.NumTrn = in.GetInt("NumTrn");
        m.Return = in.GetBool("Return");
        m.Client = in.GetBool("Client");
        m.AllTrn = in.GetBool("AllTrn");
        m.ClientFilter = in.GetBool("ClientFilter");
        // ResOnly goes through a setter rather than a plain field assignment.
        m.SetResOnly(in.GetBool("ResOnly"));
    });
    // The transit reports: the per-emitent totals are set first.
    Register<TEXLTranzit>("TEXLTranzit", [](TEXLTranzit& m, const TReportInputs& in) {
        m.SetTotalEmit(in.GetBool("TotalEmit"));
        m.ShowAlienClient = in.GetBool("ShowAlienClient");
        m.ShowFilial = in.GetBool("ShowFilial");
    });
    Register<TEXLTranzitItog>("TEXLTranzitItog", [](TEXLTranzitItog& m, const TReportInputs& in) {
        // The same inputs as TEXLTranzit, plus ShowService.
        m.SetTotalEmit(in.GetBool("TotalEmit"));
        m.ShowAlienClient = in.GetBool("ShowAlienClient");
        m.ShowFilial = in.GetBool("ShowFilial");
        m.ShowService = in.GetBool("ShowService");
    });
}

} // namespace hub
