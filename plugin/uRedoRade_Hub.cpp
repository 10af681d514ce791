/*
 * Implements the statistics-report window: it registers each page's controls and selection panels,
 * wires the rules that enable and clear them, fills the report list by the user's rights and turns
 * a chosen report into a report module. FormReport follows a fixed path. MakeReportInputs reads
 * the page's controls, StoreReportSelections writes the picked keys into the schema's temporary
 * tables, and CreateReportModuleFromInputs builds the module. A batch front end drives the same
 * window without dialogs: it sets controls by name, picks keys through TDBKeyPicker, chooses
 * questions by key and returns text held in textBuffer_. Most host-facing members run through
 * Guarded.
 */
#include "plugin/uRedoRade_Hub.h"

#include <cmath>

#include "ComUnits/uINIConfig.h"
#include "outside/db/OraComponents.h"
#include "outside/formlibs/uComFormLibs.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "plugin/uDBPickers.h"

namespace hub {

namespace {
// The functions of the window that the console's rights string controls.
const char* const kControlledFunctions[] = {"RunReports", "SendReportsByEMail"};

// Only exception types of the shared run-time library leave the window towards the host: a type
// whose code lives in this library would vanish with it when the host unloads the library.
template <class F>
auto Guarded(F&& f) -> decltype(f()) {
    // Cancellations and assertion failures pass through unchanged. Any other standard exception is
    // rethrown with only its message kept, as ETerminated when IsCancellation recognises it and as
    // Exception otherwise. The two rethrow handlers come before the std::exception one because
    // catch clauses match in order.
    try {
        return f();
    } catch (const ETerminated&) {
        throw;
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const std::exception& e) {
        if (IsCancellation(e)) throw ETerminated(e.what());
        throw Exception(e.what());
    }
}

// Example: position 3 with the text "Debtors" gives "[3] Debtors".
std::string DisplayName(const TRepCaptionItem& item) { return Format("[%d] %s", item.Position, item.Text.c_str()); }

// The integer of a value column of an item; -1 gives 0.
long long ColumnValue(const TDBItem& item, int column, const std::string& listName) {
    // Column -1 stands for an absent second column, which StoreSelection then stores as 0; report
    // 22 uses this because its list has only column 2.
    if (column < 0) return 0;
    const Variant& values = item.Values();
    // An item without a values array, or with too few columns, is an internal inconsistency. It
    // raises an assertion naming the item and the list rather than a user error.
    if (!values.IsArray() || column > values.HighBound())
        throw EAssertionFailed("TRedoRade_Hub.StoreSelection: item \"" + item.Name + "\" of the list " + listName +
                               " has no value column " + std::to_string(column));
    const Variant& v = values.Elements()[column];
    // Values may come back as floating numbers. llround takes the nearest integer, so 11.9999
    // gives 12; an empty or null value stores 0.
    return v.IsEmptyOrNull() ? 0 : static_cast<long long>(std::llround(v.AsFloat()));
}

} // namespace

// RegisterControls fills selections_ and pageControls_, which WireRules and the listener loop then
// read, so these steps cannot change order.
TRedoRade_Hub::TRedoRade_Hub(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                             const std::string& serviceId, const std::string& iconName)
    : THub_DecorBaseForm(accessMode, consoleCallback, serviceId, iconName) {
    RegisterControls();
    WireRules();
    // Views follow every control through the window, rule-driven changes included.
    for (const TPageControl& pc : pageControls_) pc.Control->Listeners.Add([this] { Listeners.Notify(); });
    ScrollDateTime.Listeners.Add([this] { Listeners.Notify(); });
    CompleteConstruction();
}

// The view goes first: it follows the controls that the window's members hold.
TRedoRade_Hub::~TRedoRade_Hub() { View.reset(); }

// Returned in table order. Index 0 is RunReports, which RunActionEnabled checks.
std::vector<std::string> TRedoRade_Hub::AccessControlledFunctions() const {
    return {std::begin(kControlledFunctions), std::end(kControlledFunctions)};
}

// ---------------------------------------------------------------- construction

void TRedoRade_Hub::RegisterControls() {
    // Each entry pairs a control with its page number, which equals the report number
    // MakeReportInputs reads it for. FindControl, ControlTable and SetControl see only the
    // controls listed here, so a control missing from this table cannot be set from the batch
    // front end.
    pageControls_ = {
        {0, &chbFormatSelect},
        {2, &CheckBoxTotalEmit}, {2, &chkShowAlienClient}, {2, &chkShowFilial}, {2, &RadioGroupEmit}, {2, &edpEmit},
        {2, &chkShowOnlyItog}, {2, &chkDetailServices},
        {3, &RadioGroupDebtor}, {3, &chbDebtorsShowManager}, {3, &chbDebtorsGroupByClient},
        {4, &CheckBoxGroup},
        {5, &rgCardTrnDayClientFilter}, {5, &edpanCardTrnDayClient}, {5, &EditNumTrn}, {5, &chbAllTrn},
        {5, &CheckBoxReturn}, {5, &CheckBoxClient}, {5, &CheckBoxResOnly},
        {7, &dtsDateNotService}, {7, &dtpDistributedDate}, {7, &CheckBoxGroupClient},
        {8, &CheckBoxDetailEmit},
        {9, &chkWithAccountCorrect},
        {10, &edtpnlFormQuestion}, {10, &chkShowExcelChart},
        {12, &ScrollDateTime2}, {12, &CheckBoxINN},
        {13, &rgMark},
        {15, &dtsOnDate},
        {17, &edpAnswerQuestion}, {17, &rgOrder},
        {18, &nedBeginRange}, {18, &nedEndRange}, {18, &chkBalancesFP}, {18, &chkGroupCln}, {18, &edpClientGroupFull},
        {18, &chbDebitors2SortByClientName}, {18, &chbDebitors2NoGroupByClients},
        {18, &chbDebitors2NoShowNotWorkingClients}, {18, &chbDebitors2SeparateNotWorkClients},
        {18, &chbDebitors2ShowTotalByReport}, {18, &chbDebitors2ShowManagerOfClients},
        {18, &chbDebitors2ShowBlockedDate}, {18, &chbDebitors2ShowCardStatus},
        {20, &edClnNotRepAnswer}, {20, &edpClnNotRepQuestion},
        {22, &edpnlTurnOverByCategoryPOSList},
        {24, &cbBeginCardPeriod}, {24, &scrdtBeginCardPeriod},
        {25, &rgCardOrClient}, {25, &edpCardList}, {25, &edpClienList}, {25, &edpPOS},
        {27, &dtsDateOf}, {27, &sedPeriodLength}, {27, &cbxPeriodMeasurement}, {27, &chkUseDateBegin},
        {27, &dtpDateBegin},
        {28, &rgOnlCardHist}, {28, &edtOnlCards}, {28, &edtOnlClients},
        {30, &rgQueryType}, {30, &seSamePos}, {30, &seDifPos}, {30, &edpanClients},
    };
    // Each binding names the list, the selection panel that shows and fills it, and whether the
    // panel shows the printed card number (value column 1) instead of the item's display text.
    selections_ = {
        {"EmitentList", &EmitentList, &edpEmit, false},
        {"ClientGroupList", &ClientGroupList, &edpClientGroupFull, false},
        {"CategoryPosList", &CategoryPosList, &edpnlTurnOverByCategoryPOSList, false},
        {"CorrectionPosList", &CorrectionPosList, &edpPOS, false},
        {"CorrectionCardList", &CorrectionCardList, &edpCardList, true},
        {"CorrectionClientList", &CorrectionClientList, &edpClienList, false},
        {"OnlineCardList", &OnlineCardList, &edtOnlCards, true},
        {"OnlineClientList", &OnlineClientList, &edtOnlClients, false},
        {"SuspiciousClientList", &SuspiciousClientList, &edpanClients, false},
        {"CardTrnDayClientList", &CardTrnDayClientList, &edpanCardTrnDayClient, false},
    };
    EditNumTrn.DisplayFormat = ",0;-,0";
    // These start disabled. The rules wired in WireRules enable them when the box or group that
    // governs them changes, and FormShow resyncs the card period with its box.
    scrdtBeginCardPeriod.Enabled = scrdtBeginCardPeriod.BeginEnabled = scrdtBeginCardPeriod.EndEnabled = false;
    chkDetailServices.Enabled = false;
    chbDebitors2ShowCardStatus.Enabled = false;
    for (controls::TSelectionPanel* panel : {&edpEmit, &edpanCardTrnDayClient, &edpClientGroupFull, &edpCardList,
                                             &edpClienList, &edtOnlCards, &edtOnlClients})
        panel->Enabled = false;
    // Deleting report 20's question clears it; this is the only question panel given a delete
    // handler here.
    edpClnNotRepQuestion.OnDelete = [this](controls::TSelectionPanel&) { QuestionPanelDelete(20); };
}

void TRedoRade_Hub::WireRules() {
    // E-mail mode always mails to the control's current address.
    ReportSettings1.OnSettingsChange = [](controls::TReportSettings& rs) {
        if (rs.ByEmailMode) rs.UseCurrentAddress = true;
    };
    // Empties the list and resets the panel's text before disabling it, so a disabled panel never
    // shows stale picks; the list's All flag is left as it was.
    auto clearAndDisable = [this](TDBItemList& list, controls::TSelectionPanel& panel) {
        list.Clear();
        panel.ShowAll();
        panel.Enabled = false;
    };
    // Item 0 of the emitent group means all emitents: the list is emptied and its panel locked.
    // Any other item unlocks the panel for picking.
    RadioGroupEmit.OnChange = [this, clearAndDisable](controls::TControl&) {
        if (RadioGroupEmit.ItemIndex() == 0)
            clearAndDisable(EmitentList, edpEmit);
        else
            edpEmit.Enabled = true;
    };
    rgCardTrnDayClientFilter.OnChange = [this, clearAndDisable](controls::TControl&) {
        if (rgCardTrnDayClientFilter.ItemIndex() == 0)
            clearAndDisable(CardTrnDayClientList, edpanCardTrnDayClient);
        else
            edpanCardTrnDayClient.Enabled = true;
    };
    // Totals only forces the total-by-emitent box on, locks it and unlocks the services detail.
    // Unticking reverses the locks but leaves CheckBoxTotalEmit ticked.
    chkShowOnlyItog.OnChange = [this](controls::TControl&) {
        if (chkShowOnlyItog.Checked()) {
            CheckBoxTotalEmit.Enabled = false;
            CheckBoxTotalEmit.Assign(true);
            chkDetailServices.Enabled = true;
        } else {
            CheckBoxTotalEmit.Enabled = true;
            chkDetailServices.Enabled = false;
        }
    };
    chkGroupCln.OnChange = [this](controls::TControl&) { edpClientGroupFull.Enabled = chkGroupCln.Checked(); };
    // These two boxes exclude each other: ticking one unticks and locks the other, and unticking
    // it frees the other again.
    chbDebitors2NoShowNotWorkingClients.OnChange = [this](controls::TControl&) {
        if (chbDebitors2NoShowNotWorkingClients.Checked()) {
            chbDebitors2SeparateNotWorkClients.Assign(false);
            chbDebitors2SeparateNotWorkClients.Enabled = false;
        } else {
            chbDebitors2SeparateNotWorkClients.Enabled = true;
        }
    };
    chbDebitors2SeparateNotWorkClients.OnChange = [this](controls::TControl&) {
        if (chbDebitors2SeparateNotWorkClients.Checked()) {
            chbDebitors2NoShowNotWorkingClients.Assign(false);
            chbDebitors2NoShowNotWorkingClients.Enabled = false;
        } else {
            chbDebitors2NoShowNotWorkingClients.Enabled = true;
        }
    };
    chbDebitors2NoGroupByClients.OnChange = [this](controls::TControl&) {
        chbDebitors2ShowCardStatus.Enabled = chbDebitors2NoGroupByClients.Checked();
    };
    cbBeginCardPeriod.OnChange = [this](controls::TControl&) {
        bool on = cbBeginCardPeriod.Checked();
        scrdtBeginCardPeriod.Enabled = scrdtBeginCardPeriod.BeginEnabled = scrdtBeginCardPeriod.EndEnabled = on;
    };
    // Shared by reports 25 and 28. Item 0 clears both lists, item 1 keeps cards and clears
    // clients, and any other item keeps clients and clears cards.
    auto cardOrClient = [this, clearAndDisable](int index, TDBItemList& cards, controls::TSelectionPanel& cardPanel,
                                                TDBItemList& clients, controls::TSelectionPanel& clientPanel) {
        if (index == 0) {
            clearAndDisable(cards, cardPanel);
            clearAndDisable(clients, clientPanel);
        } else if (index == 1) {
            cardPanel.Enabled = true;
            clearAndDisable(clients, clientPanel);
        } else {
            clientPanel.Enabled = true;
            clearAndDisable(cards, cardPanel);
        }
    };
    rgCardOrClient.OnChange = [this, cardOrClient](controls::TControl&) {
        cardOrClient(rgCardOrClient.ItemIndex(), CorrectionCardList, edpCardList, CorrectionClientList, edpClienList);
    };
    rgOnlCardHist.OnChange = [this, cardOrClient](controls::TControl&) {
        cardOrClient(rgOnlCardHist.ItemIndex(), OnlineCardList, edtOnlCards, OnlineClientList, edtOnlClients);
    };
    // Example: item 2 enables both hour fields, item 0 only the same-point one and item 1 only the
    // different-point one.
    rgQueryType.OnChange = [this](controls::TControl&) {
        int index = rgQueryType.ItemIndex();
        seSamePos.Enabled = index == 0 || index == 2;
        seDifPos.Enabled = index == 1 || index == 2;
    };
    chkUseDateBegin.OnChange = [this](controls::TControl&) {
        dtpDateBegin.Enabled = chkUseDateBegin.Checked();
        dtpDateBegin.WindowColour = dtpDateBegin.Enabled;
    };
    // The begin date depends on the date, the length and the unit, so a change to any of the three
    // recomputes it.
    auto dateRule = [this](controls::TControl&) { ApplyDateBeginRule(); };
    dtsDateOf.OnChange = dateRule;
    sedPeriodLength.OnChange = dateRule;
    cbxPeriodMeasurement.OnChange = dateRule;
    // The handlers capture each binding's address inside selections_, so the vector must not be
    // reassigned or grown after this loop.
    for (const TSelectionBinding& binding : selections_) {
        const TSelectionBinding* b = &binding;
        binding.Panel->OnClick = [this, b](controls::TSelectionPanel&) { PanelClick(*b); };
        binding.Panel->OnDelete = [this, b](controls::TSelectionPanel&) { PanelDelete(*b); };
    }
    edtpnlFormQuestion.OnClick = [this](controls::TSelectionPanel&) { QuestionPanelClick(10); };
    edpAnswerQuestion.OnClick = [this](controls::TSelectionPanel&) { QuestionPanelClick(17); };
    edpClnNotRepQuestion.OnClick = [this](controls::TSelectionPanel&) { QuestionPanelClick(20); };
}

// Fills the report list with rights checked, gives OraQuery1 its SQL and schema macro, and sets
// every selection panel to the all text. The date rule runs last, once dtsDateOf holds today's
// date.
void TRedoRade_Hub::FormCreate() {
    FillReportList(true);
    OraQuery1.SetSQL("SELECT '+' as RCHECK,\n'' as name\nFROM &SHEMA.v_access \n&ORDER &FIELD ");
    OraQuery1.MacroByName("SHEMA").Value = SchemaName();
    dtsOnDate.Assign(Clock());
    // A client group list set to all makes StoreClientGroups write every row of V_GROUP.
    ClientGroupList.All = true;
    const std::string allText = TDBItemList::AllText();
    for (const TSelectionBinding& binding : selections_) {
        binding.Panel->AllText = allText;
        binding.Panel->ShowAll();
    }
    dtsDateOf.Assign(DateOf(Clock()));
    ApplyDateBeginRule();
}

// A throw from FormShow leaves Guarded before the view is shown.
void TRedoRade_Hub::Show() {
    Guarded([&] { FormShow(); });
    if (View) View->ShowView();
}

void TRedoRade_Hub::RunReports() {
    Guarded([&] {
        TDecoratedMainBaseForm_1::RunReports();
    });
}

// Reapplies the show-time rules in order: the services box follows totals only, both service dates
// start six months back, the first item is selected, ScrollDateTime2 takes the window's period and
// the card period follows its box. Last, the online-card report's availability is queried.
void TRedoRade_Hub::FormShow() {
    TDecoratedMainBaseForm_1::FormShow();
    chkDetailServices.Enabled = chkShowOnlyItog.Checked();
    ReportSettings1.CheckBox1Visible = false;
    TDateTime sixMonthsAgo = IncMonth(Clock(), -6);
    dtsDateNotService.Assign(sixMonthsAgo);
    dtpDistributedDate.Assign(sixMonthsAgo);
    ReportSettings1.CurrentRecordVisible = false;
    // Selecting position 0 sets the page, caption, description and period state, so a non-empty
    // list never shows without a chosen page.
    if (!items_.empty()) RepItemBoxClick(0);
    edpClientGroupFull.ShowAll();
    ScrollDateTime2.Assign(GetPeriodStart(), GetPeriodEnd());
    scrdtBeginCardPeriod.Enabled = scrdtBeginCardPeriod.BeginEnabled = scrdtBeginCardPeriod.EndEnabled =
        cbBeginCardPeriod.Checked();
    ApplyOnlineCardRule();
}

bool TRedoRade_Hub::TranslateCaptions() const { return InterfaceLanguage() != TInterfaceLanguage::Russian; }

// Asks MENUPACK.GET_ACTIVE_RIGHTS_REP about the report id. Only a result of exactly 1 grants the
// right; an empty or null result denies it.
bool TRedoRade_Hub::HasRightToReport(const std::string& reportId) {
    db::TOraPackage menuPack(nullptr, "MENUPACK");
    menuPack.SetSession(Session());
    menuPack.SetPackageName(SchemaName() + ".MENUPACK");
    Variant result = menuPack.ExecProc("GET_ACTIVE_RIGHTS_REP", {Variant(reportId)});
    return !result.IsEmptyOrNull() && result.AsInteger() == 1;
}

// Rebuilds both vectors in step, so that items_[i] and descriptions_[i] describe the same report;
// RepItemBoxClick and SwitchLanguage rely on this. Reports without the right are skipped, so
// positions and report numbers differ once one is skipped, and PositionOfReport maps between them.
// With checkRights, each report costs one database call.
void TRedoRade_Hub::FillReportList(bool checkRights) {
    items_.clear();
    descriptions_.clear();
    for (int number = 0; number < kReportCount; ++number) {
        const TReportInfo& info = ReportInfo(number);
        if (checkRights && !HasRightToReport(info.Id)) continue;
        TReportListItem item;
        item.Object = std::make_unique<TReportObject>(MakeReportObject(number, TranslateCaptions()));
        item.Text = item.Object->Text;
        descriptions_.push_back(item.Object->Description);
        items_.push_back(std::move(item));
    }
}

// Positions out of range are ignored. The page is the item's report number, capped at the last
// report. The caption gets a space on each side, and the period control's visibility and date-only
// mode follow the report.
void TRedoRade_Hub::RepItemBoxClick(int position) {
    if (position < 0 || position >= static_cast<int>(items_.size())) return;
    const TReportListItem& item = items_[position];
    int number = item.Object ? item.Object->Index : position;
    selectedPosition_ = position;
    activePage_ = number < kReportCount ? number : kReportCount - 1;
    pageGroupCaption_ = " " + (item.Object ? item.Object->Caption : item.Text) + " ";
    descriptionText_ = descriptions_[position];
    periodVisible_ = !IsPeriodHidden(number);
    periodDateOnly_ = IsDateOnly(number);
    ScrollDateTime.DateOnly = periodDateOnly_;
    ScrollDateTime.Visible = periodVisible_;
    Listeners.Notify();
}

// A tab caption is the page number plus one, except pages 11 and 12 (shown as 12_1 and 12_2) and
// page 30 (shown as ts30); for example, page 13 reads "14".
std::string TRedoRade_Hub::PageTabCaption(int page) {
    switch (page) {
    case 11: return "12_1";
    case 12: return "12_2";
    case 30: return "ts30";
    default: return std::to_string(page + 1);
    }
}

// These pages show a label saying they take no parameters; every other page shows its controls.
bool TRedoRade_Hub::PageShowsNoParametersLabel(int page) {
    switch (page) {
    case 1: case 6: case 11: case 14: case 16: case 19: case 21: case 23: case 26: return true;
    default: return false;
    }
}

// The debt range pair and the overdue length pair each share a group label; other controls have
// none.
std::string TRedoRade_Hub::ControlGroup(const controls::TControl& control) const {
    if (&control == &nedBeginRange || &control == &nedEndRange) return "Долг";
    if (&control == &sedPeriodLength || &control == &cbxPeriodMeasurement) return "Срок просроченности";
    return "";
}

// Running needs no run in progress and the RunReports function enabled by the rights string.
bool TRedoRade_Hub::RunActionEnabled() const { return !Running() && IsFunctionEnabled(0); }

std::string TRedoRade_Hub::WindowCaption() const { return TranslateAplText(Caption()); }

// Ticking a disabled item is refused with false, but listeners are still notified, so a view that
// ticked its box redraws it unticked.
bool TRedoRade_Hub::TickItem(int position, bool checked) {
    if (position < 0 || position >= ListCount()) return false;
    TReportListItem& item = items_[position];
    if (checked && !item.Enabled) {
        Listeners.Notify();
        return false;
    }
    item.Checked = checked;
    Listeners.Notify();
    return true;
}

// The old all text is read before the switch because panels are compared with it to tell which
// ones show all; only those get the new text, and panels showing picks keep them. Report items are
// rebuilt in the new language at the same positions. The selected item is then reselected so its
// caption and description follow.
void TRedoRade_Hub::SwitchLanguage(TInterfaceLanguage language) {
    const std::string oldAll = TDBItemList::AllText();
    SetInterfaceLanguage(language);
    const std::string newAll = TDBItemList::AllText();
    for (size_t i = 0; i < items_.size(); ++i) {
        TReportListItem& item = items_[i];
        if (!item.Object) continue;
        item.Object = std::make_unique<TReportObject>(MakeReportObject(item.Object->Index, TranslateCaptions()));
        item.Text = item.Object->Text;
        descriptions_[i] = item.Object->Description;
    }
    for (const TSelectionBinding& binding : selections_) {
        bool showsAll = binding.Panel->Text() == oldAll;
        binding.Panel->AllText = newAll;
        if (showsAll) binding.Panel->ShowAll();
    }
    if (selectedPosition_ >= 0) RepItemBoxClick(selectedPosition_);
    Listeners.Notify();
}

// A date-only period uses the short date format; otherwise the long time format follows it after a
// space.
std::string TRedoRade_Hub::PeriodDisplayFormat() const {
    const TFormatSettings& fs = FormatSettings();
    return periodDateOnly_ ? fs.ShortDateFormat : fs.ShortDateFormat + " " + fs.LongTimeFormat;
}

// A linear search from report number to list position; -1 when the rights left the report out.
int TRedoRade_Hub::PositionOfReport(int report) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Object && items_[i].Object->Index == report) return static_cast<int>(i);
    return -1;
}

// Finds report 28, the online-card history, by its id. Without it in the list, or without a
// session, nothing changes. Otherwise only a CHECK_ONLINE result of 1 enables the item, and a
// disabled item is also unticked so it cannot run.
void TRedoRade_Hub::ApplyOnlineCardRule() {
    int position = -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Object && SameText(items_[i].Object->Id, ReportInfo(28).Id)) position = static_cast<int>(i);
    if (position < 0 || Session() == nullptr) return;
    db::TOraPackage paramPack(nullptr, "PARAM_PACK");
    paramPack.SetSession(Session());
    paramPack.SetPackageName(SchemaName() + ".PARAM_PACK");
    Variant online = paramPack.ExecProc("CHECK_ONLINE");
    bool enabled = !online.IsEmptyOrNull() && online.AsInteger() == 1;
    items_[position].Enabled = enabled;
    if (!enabled) items_[position].Checked = false;
    Listeners.Notify();
}

// ---------------------------------------------------------------- rules

std::string TRedoRade_Hub::PeriodMeasurementCode() const {
    // Item 0 is days and item 2 is years; any other index, 1 or -1 included, gives months.
    switch (cbxPeriodMeasurement.ItemIndex()) {
    case 0: return "D";
    case 2: return "Y";
    default: return "M";
    }
}

// Example with length 2: days takes dateOf minus 2 days and then one month earlier; months goes
// back 3 months; years goes back 24 months and then one more. The maximum is set to dateOf before
// the begin is assigned. It is then tightened to one month after the begin read back from the
// control, or to dateOf if that comes earlier.
void TRedoRade_Hub::ApplyDateBeginRule() {
    TDateTime dateOf = dtsDateOf.Value();
    dtpDateBegin.SetMaxDate(dateOf);
    int length = static_cast<int>(sedPeriodLength.Value());
    std::string unit = PeriodMeasurementCode();
    TDateTime begin;
    if (unit == "D")
        begin = IncMonth(dateOf - length, -1);
    else if (unit == "Y")
        begin = IncMonth(IncMonth(dateOf, -12 * length), -1);
    else
        begin = IncMonth(dateOf, -(length + 1));
    dtpDateBegin.Assign(begin);
    TDateTime oneMonthLater = IncMonth(dtpDateBegin.Value(), 1);
    dtpDateBegin.SetMaxDate(oneMonthLater < dateOf ? oneMonthLater : dateOf);
}

// ---------------------------------------------------------------- selections

const TSelectionBinding* TRedoRade_Hub::FindSelection(const std::string& panelOrList) const {
    // Matches either the list name or the panel's name, ignoring case, so a batch caller may give
    // either.
    for (const TSelectionBinding& binding : selections_)
        if (SameText(binding.ListName, panelOrList) || SameText(binding.Panel->Name(), panelOrList)) return &binding;
    return nullptr;
}

// Card panels show value column 1, the printed number, when the item has it; other items show
// their display text.
void TRedoRade_Hub::RefreshPanel(const TSelectionBinding& binding) {
    std::vector<std::string> names;
    for (int i = 0; i < binding.List->Count(); ++i) {
        const TDBItem& item = binding.List->Items(i);
        if (binding.CardNumbers && item.Values().IsArray() && item.Values().HighBound() >= 1)
            names.push_back(item.Values().Elements()[1].AsString());
        else
            names.push_back(item.DisplayText());
    }
    binding.Panel->ShowItems(names, binding.List->All);
}

// Does nothing without a picker or on a disabled panel, and keeps the old list when the picker
// returns false. A successful pick replaces the whole list; each item's values are moved out of
// picked into the item's Variant.
void TRedoRade_Hub::PanelClick(const TSelectionBinding& binding) {
    if (Picker == nullptr || !binding.Panel->Enabled) return;
    std::vector<controls::TPickedItem> picked;
    if (!Picker->Pick(binding.Panel->Kind, binding.Panel->Text(), picked)) return;
    binding.List->Clear();
    for (controls::TPickedItem& p : picked) {
        auto item = std::make_unique<TDBItem>(Variant(std::move(p.Values)));
        item->Name = p.Name;
        binding.List->Add(std::move(item));
    }
    // An empty pick restricts nothing.
    binding.List->All = picked.empty();
    RefreshPanel(binding);
    Listeners.Notify();
}

// Deleting means all items again: the list is emptied and flagged All, and the panel shows the all
// text.
void TRedoRade_Hub::PanelDelete(const TSelectionBinding& binding) {
    binding.List->Clear();
    binding.List->All = true;
    binding.Panel->ShowAll();
    Listeners.Notify();
}

// Reports 10, 17 and 20 each keep their own chosen question; any other report number is an
// internal error.
TQuestionSelection& TRedoRade_Hub::Question(int report) {
    switch (report) {
    case 10: return questions_[0];
    case 17: return questions_[1];
    case 20: return questions_[2];
    }
    throw EAssertionFailed("TRedoRade_Hub.Question: report " + std::to_string(report) + " has no question");
}

controls::TSelectionPanel& TRedoRade_Hub::QuestionPanel(int report) {
    switch (report) {
    case 10: return edtpnlFormQuestion;
    case 17: return edpAnswerQuestion;
    case 20: return edpClnNotRepQuestion;
    }
    throw EAssertionFailed("TRedoRade_Hub.QuestionPanel: report " + std::to_string(report) + " has no question");
}

// Opens the question list and moves it to the report's current question, then lets
// OnShowQuestionDialog show it; without a handler the result is Cancel and nothing changes. On OK
// the row is stored, and the panel shows its caption, or an empty line when the dialog had no
// current row. The dialog is closed and listeners notified either way.
void TRedoRade_Hub::QuestionPanelClick(int report) {
    TQuestionSelection& question = Question(report);
    TfrmFormQuestion dialog(Session(), SchemaName(), false, 0);
    dialog.SetCaption(TranslateAplText(rstr_SelectQuestion));
    dialog.Open();
    if (question.IdQuestion != 0) dialog.Locate(question.IdQuestion);
    TModalResult result = OnShowQuestionDialog ? OnShowQuestionDialog(dialog) : TModalResult::mrCancel;
    if (result == TModalResult::mrOk) {
        TFormQuestionRow row = dialog.CurrentRow();
        question = {row.IdForm, row.IdQuestion, row.Question};
        QuestionPanel(report).ShowItems({dialog.Current() >= 0 ? row.Caption() : std::string()}, false);
    }
    dialog.Close();
    Listeners.Notify();
}

void TRedoRade_Hub::QuestionPanelDelete(int report) {
    Question(report) = TQuestionSelection{};
    QuestionPanel(report).ShowItems({}, false);
    Listeners.Notify();
}

// Created on first use and kept for the window's life, bound to the session and schema as they
// stand at that first call.
db::TOraPackage& TRedoRade_Hub::TempTables() {
    if (!tempTables_) {
        tempTables_ = std::make_unique<db::TOraPackage>(nullptr, "opTemp_Tbls");
        tempTables_->SetSession(Session());
        tempTables_->SetPackageName(SchemaName() + ".TEMPORARY_TABLES_PACK");
    }
    return *tempTables_;
}

// The key that groups this run's rows in the temporary tables is read from the package variable
// named keyVariable.
std::string TRedoRade_Hub::SelectionKey(const std::string& keyVariable) {
    return TempTables().GetVariable(keyVariable).AsString();
}

// Clears the key's rows, then writes one row per item. Mode 0 stores two columns, mode 1 one
// column, and mode 2 a client with its kind and a blank name. listName labels assertion texts and
// falls back to the key variable. Example: in mode 2 a firm, whose column 1 is 1, gets kind 2; a
// private person, with 0, gets kind 3.
void TRedoRade_Hub::StoreSelection(const TDBItemList& list, int column1, int column2, const std::string& keyVariable,
                                   int mode) {
    std::string key = SelectionKey(keyVariable);
    db::TOraPackage& pack = TempTables();
    std::string listName = keyVariable;
    for (const TSelectionBinding& binding : selections_)
        if (binding.List == &list) listName = binding.ListName;
    switch (mode) {
    case 0:
        pack.ExecProc("CLEAR_X$TEMP_SECONDARY_ID", {Variant(key)});
        for (int i = 0; i < list.Count(); ++i)
            pack.ExecProc("INS_X$TEMP_SECONDARY_ID",
                          {Variant(key), Variant(static_cast<int64_t>(ColumnValue(list.Items(i), column1, listName))),
                           Variant(static_cast<int64_t>(ColumnValue(list.Items(i), column2, listName)))});
        break;
    case 1:
        pack.ExecProc("clear_x$temp_id", {Variant(key)});
        for (int i = 0; i < list.Count(); ++i)
            pack.ExecProc("ins_x$temp_id",
                          {Variant(key), Variant(static_cast<int64_t>(ColumnValue(list.Items(i), column1, listName)))});
        break;
    case 2:
        pack.ExecProc("clear_x$temp_client_name", {Variant(key)});
        for (int i = 0; i < list.Count(); ++i) {
            long long first = ColumnValue(list.Items(i), column1, listName);
            long long second = ColumnValue(list.Items(i), column2, listName);
            pack.ExecProc("ins_x$temp_client_name", {Variant(key), Variant(static_cast<int64_t>(first)),
                                                     Variant(second == 1 ? 2 : 3), Variant(" ")});
        }
        break;
    default:
        throw EAssertionFailed("TRedoRade_Hub.StoreSelection: unknown mode " + std::to_string(mode));
    }
}

// Clears the group rows, then stores every group of V_GROUP with its ID and WHO when the list is
// set to all, or otherwise only the picked groups from their value columns 0 and 1.
void TRedoRade_Hub::StoreClientGroups() {
    std::string key = SelectionKey("C$_REP_STAT_ID_GROUP");
    db::TOraPackage& pack = TempTables();
    pack.ExecProc("CLEAR_X$TEMP_SECONDARY_ID", {Variant(key)});
    if (ClientGroupList.All) {
        db::TOraQuery oquGroup(nullptr, "oquGroup");
        oquGroup.SetSession(Session());
        oquGroup.SetSQL("SELECT P.ID   AS ID,\n       P.WHO  AS SID\nFROM   &shema.V_GROUP P");
        oquGroup.MacroByName("shema").Value = SchemaName();
        oquGroup.Open();
        for (oquGroup.First(); !oquGroup.Eof(); oquGroup.Next())
            pack.ExecProc("INS_X$TEMP_SECONDARY_ID", {Variant(key), Variant(oquGroup.FieldByName("ID").AsLargeInt()),
                                                      Variant(oquGroup.FieldByName("SID").AsLargeInt())});
        return;
    }
    for (int i = 0; i < ClientGroupList.Count(); ++i)
        pack.ExecProc("INS_X$TEMP_SECONDARY_ID",
                      {Variant(key), Variant(static_cast<int64_t>(ColumnValue(ClientGroupList.Items(i), 0, "ClientGroupList"))),
                       Variant(static_cast<int64_t>(ColumnValue(ClientGroupList.Items(i), 1, "ClientGroupList")))});
}

// ---------------------------------------------------------------- FormReport

bool TRedoRade_Hub::MakeReportInputs(const TRepCaptionItem& item, TReportInputs& in) {
    in = TReportInputs{};
    // Fills the module class and named inputs from the page of item.ReportIndex. Returns false
    // only when report 10 or 17 has no question, after telling the operator. A report number
    // without a case leaves ModuleClass empty, as does report 3 with neither debtor item chosen.
    in.ReportIndex = item.ReportIndex;
    // Report 20 calls this with required false, so it passes zero keys when no question is chosen
    // and never stops there.
    auto questionInputs = [&](int report, bool required) {
        const TQuestionSelection& q = Question(report);
        if (required && (q.IdForm == 0 || q.IdQuestion == 0)) {
            ShowInformation(Format(TranslateAplText(rstr_msg_SelectParam).c_str(), item.Text.c_str()));
            return false;
        }
        in.Set("IdForm", q.IdForm);
        in.Set("IdQuestion", q.IdQuestion);
        in.Set("QuestionText", q.QuestionText);
        return true;
    };
    switch (item.ReportIndex) {
    case 0:
        in.ModuleClass = "TEXLStatCard";
        in.Set("FormatSelect", chbFormatSelect.Checked());
        break;
    case 1: in.ModuleClass = "TEXLProblemScores"; break;
    case 2:
        in.ModuleClass = chkShowOnlyItog.Checked() ? "TEXLTranzitItog" : "TEXLTranzit";
        in.Set("TotalEmit", CheckBoxTotalEmit.Checked());
        in.Set("AutoFitOn", true);
        in.Set("AutoFitColumn", "H");
        in.Set("ShowAlienClient", chkShowAlienClient.Checked());
        in.Set("ShowFilial", chkShowFilial.Checked());
        if (chkShowOnlyItog.Checked()) in.Set("ShowService", chkDetailServices.Checked());
        break;
    case 3:
        in.ModuleClass = RadioGroupDebtor.ItemIndex() == 0   ? "TEXLCardDebtor"
                         : RadioGroupDebtor.ItemIndex() == 1 ? "TEXLClientDebtor"
                                                             : "";
        in.Set("ShowManager", chbDebtorsShowManager.Checked());
        in.Set("GroupByClient", chbDebtorsGroupByClient.Checked());
        break;
    case 4:
        in.ModuleClass = "TEXLCardsInBlackList";
        in.Set("Group", CheckBoxGroup.Checked());
        break;
    case 5:
        in.ModuleClass = "TEXLCardTrnDay";
        // The transaction count is truncated toward zero: 12.9 gives 12.
        in.Set("NumTrn", static_cast<int>(std::trunc(EditNumTrn.Value())));
        in.Set("Return", CheckBoxReturn.Checked());
        in.Set("Client", CheckBoxClient.Checked());
        in.Set("AutoFitOn", true);
        in.Set("AutoFitColumn", "G");
        in.Set("AllTrn", chbAllTrn.Checked());
        in.Set("ClientFilter", rgCardTrnDayClientFilter.ItemIndex() == 1);
        in.Set("ResOnly", CheckBoxResOnly.Checked());
        break;
    case 6: in.ModuleClass = "TEXLDebtOfClients"; break;
    case 7:
        in.ModuleClass = "TEXLCardService";
        in.Set("DateOf", Variant::Date(dtsDateNotService.Value()));
        // Only the date part of the distribution date is passed; the report date is also added as
        // a dictionary field, formatted as text.
        in.Set("DistributeDate", Variant::Date(DateOf(dtpDistributedDate.Value())));
        in.DictionaryFields.emplace_back("report_date", DateTimeToStr(dtsDateNotService.Value()));
        in.Set("Group", CheckBoxGroupClient.Checked());
        break;
    case 8:
        in.ModuleClass = "TEXLBlackList";
        in.Set("DetailEmit", CheckBoxDetailEmit.Checked());
        break;
    case 9:
        in.ModuleClass = "TEXLTrnAccount";
        in.Set("WithAccountCorrect", chkWithAccountCorrect.Checked());
        break;
    case 10:
        if (!questionInputs(10, true)) return false;
        in.ModuleClass = "TEXLForm";
        in.Set("ShowExcelChart", chkShowExcelChart.Checked());
        break;
    case 11: in.ModuleClass = "TdmEXLBonusInSystem"; break;
    case 12:
        in.ModuleClass = "TEXLGETLOSTTrn";
        in.Set("DateStart", Variant::Date(ScrollDateTime2.Begin()));
        in.Set("DateEnd", Variant::Date(ScrollDateTime2.End()));
        in.Set("ShowINN", CheckBoxINN.Checked());
        break;
    case 13:
        in.ModuleClass = "TdmEXLPaymentTypes";
        in.Set("Mark", rgMark.ItemIndex());
        break;
    case 14: in.ModuleClass = "TEXLStatLocksCard"; break;
    case 15:
        in.ModuleClass = "TdmStatClientCardAmountOnDateRep";
        in.Set("Date", Variant::Date(dtsOnDate.Value()));
        break;
    case 16: in.ModuleClass = "TEXLStatEmitentCard"; break;
    case 17:
        if (!questionInputs(17, true)) return false;
        in.ModuleClass = "TEXLAnswer";
        in.Set("Order", rgOrder.ItemIndex());
        break;
    case 18: {
        in.ModuleClass = "TEXLDebtor";
        in.Set("SortByClientName", chbDebitors2SortByClientName.Checked());
        in.Set("NoGroupByClients", chbDebitors2NoGroupByClients.Checked());
        in.Set("NoShowNotWorkingClients", chbDebitors2NoShowNotWorkingClients.Checked());
        in.Set("SeparateNotWorkClients", chbDebitors2SeparateNotWorkClients.Checked());
        in.Set("ShowBlockedDate", chbDebitors2ShowBlockedDate.Checked());
        in.Set("ShowManagerOfClients", chbDebitors2ShowManagerOfClients.Checked());
        in.Set("ShowTotalByReport", chbDebitors2ShowTotalByReport.Checked());
        in.Set("ShowCardStatus", chbDebitors2ShowCardStatus.Checked());
        // The debt range is negated and ordered: 100 and 500, entered in either order, give
        // BeginRange -500 and EndRange -100.
        double a = nedBeginRange.Value(), b = nedEndRange.Value();
        in.Set("BeginRange", -std::max(a, b));
        in.Set("EndRange", -std::min(a, b));
        in.Set("FpBalances", chkBalancesFP.Checked());
        in.Set("GroupCln", chkGroupCln.Checked());
        break;
    }
    case 19: in.ModuleClass = "TEXLBalanceAccount"; break;
    case 20:
        questionInputs(20, false);
        in.ModuleClass = "TEXLClnMailOrNotTRN";
        in.Set("Answer", edClnNotRepAnswer.Text());
        break;
    case 21: in.ModuleClass = "TdmexlFirmsInStopList"; break;
    case 22: in.ModuleClass = "TEXLTurnoverByCategory"; break;
    case 23: in.ModuleClass = "TEXLProblemScores_2"; break;
    case 24:
        in.ModuleClass = "TEXLReportByContract";
        in.Set("ActionCard", cbBeginCardPeriod.Checked());
        in.Set("DateStartActCard", Variant::Date(scrdtBeginCardPeriod.Begin()));
        in.Set("DateEndActCard", Variant::Date(scrdtBeginCardPeriod.End()));
        break;
    case 25: in.ModuleClass = "TEXLTrnCorrect"; break;
    case 26: in.ModuleClass = "TfrmEXLStatTtrnBlncMinus"; break;
    case 27:
        in.ModuleClass = "TEXLCardWithoutTrn";
        in.Set("DateOf", Variant::Date(DateOf(dtsDateOf.Value())));
        in.Set("DateBegin", Variant::Date(dtpDateBegin.Value()));
        in.Set("PeriodLength", sedPeriodLength.Value());
        in.Set("PeriodMeasurement", PeriodMeasurementCode());
        in.Set("UseDateBegin", chkUseDateBegin.Checked() ? 1 : 0);
        break;
    case 28: in.ModuleClass = "TEXLOnlineCardHistory"; break;
    case 29: in.ModuleClass = "TdmEXLOnlineTypesTurnover"; break;
    case 30:
        in.ModuleClass = "TEXLSuspiciousTrns";
        in.Set("QueryType", rgQueryType.ItemIndex());
        in.Set("HoursSamePos", static_cast<int>(seSamePos.Value()));
        in.Set("HoursDiffPos", static_cast<int>(seDifPos.Value()));
        break;
    default: break;
    }
    return true;
}

// Writes each report's picked objects into the temporary tables before its module is created;
// reports without a case store nothing. Most cases skip a list flagged All, so the report sees no
// restriction. Report 2 writes whatever EmitentList holds, and report 28 always stores both of its
// lists.
void TRedoRade_Hub::StoreReportSelections(int report) {
    switch (report) {
    case 2: {
        db::TOraPackage& pack = TempTables();
        pack.ExecProc("CLEAR_X$TEMP_ID", {Variant("REP_STAT_EMT")});
        for (int i = 0; i < EmitentList.Count(); ++i) {
            const TDBItem& item = EmitentList.Items(i);
            // The emitent key is rounded from GetID, and value column 0 is passed again as a
            // float; at() throws when the item has no column 0.
            pack.ExecProc("INS_X$TEMP_ID", {Variant("REP_STAT_EMT"), Variant(static_cast<int64_t>(std::llround(item.GetID()))),
                                            Variant(item.Values().Elements().at(0).AsFloat())});
        }
        break;
    }
    case 5:
        if (!CardTrnDayClientList.All) StoreSelection(CardTrnDayClientList, 0, 1, "c$_rep_stat_client", 0);
        break;
    case 18:
        // The key is cleared even when grouping is off, so no rows stay under it for the report.
        TempTables().ExecProc("CLEAR_X$TEMP_SECONDARY_ID", {Variant(SelectionKey("C$_REP_STAT_ID_GROUP"))});
        if (chkGroupCln.Checked()) StoreClientGroups();
        break;
    case 22:
        TempTables().ExecProc("CLEAR_X$TEMP_SECONDARY_ID", {Variant(SelectionKey("C$_REP_STAT_CAT_TOLIST"))});
        // Here the panel text, not the list's All flag, decides: any text other than the all text
        // counts as a selection, stored from value column 2 alone.
        if (edpnlTurnOverByCategoryPOSList.Text() != edpnlTurnOverByCategoryPOSList.AllText)
            StoreSelection(CategoryPosList, 2, -1, "C$_REP_STAT_CAT_TOLIST", 0);
        break;
    case 25:
        if (rgCardOrClient.ItemIndex() == 1 && !CorrectionCardList.All)
            StoreSelection(CorrectionCardList, 0, 1, "c$_rep_stat_card", 0);
        if (rgCardOrClient.ItemIndex() == 2 && !CorrectionClientList.All)
            StoreSelection(CorrectionClientList, 0, 1, "c$_rep_stat_client", 0);
        if (!CorrectionPosList.All) StoreSelection(CorrectionPosList, 0, 2, "c$_rep_stat_pos", 0);
        break;
    case 28:
        StoreSelection(OnlineCardList, 0, 1, "c$_rep_stat_onl_card_hist_crd", 1);
        StoreSelection(OnlineClientList, 0, 1, "c$_rep_stat_onl_card_hist_cln", 2);
        break;
    case 30: StoreSelection(SuspiciousClientList, 0, 1, "C$_SUSPICIOUS_TRNS", 0); break;
    default: break;
    }
}

// Clears the previous run's unconsumed inputs and records this run's inputs even when it stops
// early. The steps must keep their order: inputs, temporary tables, then the module, so the
// selections are in the tables before the module is created and prepared. When no module comes
// back, a warning names the item and an empty reference is returned.
TReportModuleRef TRedoRade_Hub::FormReport(TRepCaptionItem& item) {
    lastUnconsumed_.clear();
    TReportInputs inputs;
    if (!MakeReportInputs(item, inputs)) {
        lastInputs_ = inputs;
        return {};
    }
    StoreReportSelections(item.ReportIndex);
    // Totals without detail: the services box goes back to unticked for the plain transit sheet.
    if (item.ReportIndex == 2 && !chkShowOnlyItog.Checked()) chkDetailServices.Assign(false);
    lastInputs_ = inputs;
    TReportModuleRef module =
        CreateReportModuleFromInputs({SchemaName(), Session(), &OraQuery1}, inputs, &lastUnconsumed_);
    if (!module) {
        ShowWarning(Format(TranslateAplText(rstr_rep_not_reliaz).c_str(), DisplayName(item).c_str()));
        return {};
    }
    module->SetTitle(item.Text + " (" + TranslateAplText(rstrStatistics) + ")");
    // Example: a report without a period group whose start is after its end gets the two swapped.
    // A report with a period group gets them as they are.
    TDateTime start = GetPeriodStart(), end = GetPeriodEnd();
    // A report without a period group ignores the period; a reversed one must not stop it.
    if (!IsPeriodHidden(item.ReportIndex) || start <= end)
        module->SetPeriod(start, end);
    else
        module->SetPeriod(end, start);
    module->Prepare();
    return module;
}

// ---------------------------------------------------------------- the batch front end

void TRedoRade_Hub::SetListChecked(int position, bool checked) {
    // Unlike TickItem, a bad position or ticking an unavailable report throws a message meant for
    // the batch caller. After any change the first ticked item becomes the shown page; with none
    // ticked, the page stays.
    Guarded([&] {
    if (position < 0 || position >= ListCount())
        throw Exception("list position " + std::to_string(position) + " does not exist: the list holds " +
                        std::to_string(ListCount()) + " reports");
    TReportListItem& item = items_[position];
    if (checked && !item.Enabled)
        throw Exception("the report \"" + item.Text + "\" is not available now and cannot be ticked");
    item.Checked = checked;
    // A host without a display shows the page of the first ticked report (the period check
    // follows the page on show).
    for (int i = 0; i < ListCount(); ++i)
        if (items_[i].Checked) {
            RepItemBoxClick(i);
            break;
        }
    Listeners.Notify();
    });
}

// Builds the report's inputs with message boxes silenced and checks that its module class is
// registered. When a question report stops for lack of a question, TEXLForm is checked for report
// 10 and TEXLAnswer otherwise.
bool TRedoRade_Hub::ListHasModule(int position) {
    return Guarded([&] {
        TRepCaptionItem item;
        item.Position = position;
        item.ReportIndex = ListReportNumber(position);
        item.Text = ListCaption(position);
        TReportInputs inputs;
        bool made;
        {
            // The question reports tell the operator when no question is chosen; asking here is silent.
            TMessageBoxesScope silent;
            made = MakeReportInputs(item, inputs);
        }
        if (!made) return IsReportModuleRegistered(item.ReportIndex == 10 ? "TEXLForm" : "TEXLAnswer");
        return IsReportModuleRegistered(inputs.ModuleClass);
    });
}

// Names match ignoring case, and only the registered page controls are searched.
controls::TControl* TRedoRade_Hub::FindControl(const std::string& name) const {
    for (const TPageControl& pc : pageControls_)
        if (SameText(pc.Control->Name(), name)) return pc.Control;
    return nullptr;
}

// One line per registered control, with seven tab-separated fields: name, page, kind, value,
// enabled as 1 or 0, accepted values and caption. The pointer refers to textBuffer_, which the
// next text-returning call overwrites.
const char* TRedoRade_Hub::ControlTable() {
    textBuffer_.clear();
    for (const TPageControl& pc : pageControls_) {
        controls::TControl& c = *pc.Control;
        textBuffer_ += c.Name() + "\t" + std::to_string(pc.Page) + "\t" + c.KindName() + "\t" + c.ValueText() + "\t" +
                       (c.Enabled ? "1" : "0") + "\t" + c.AcceptedText() + "\t" + c.Caption + "\n";
    }
    return textBuffer_.c_str();
}

// An unknown name throws with every known control listed. A disabled control is refused, so a
// caller must first set the control whose rule enables it, in the order a user would.
void TRedoRade_Hub::SetControl(const char* name, const char* value) {
    Guarded([&] {
    std::string controlName = name ? name : "";
    controls::TControl* control = FindControl(controlName);
    if (control == nullptr) {
        std::string known;
        for (const TPageControl& pc : pageControls_) known += (known.empty() ? "" : ", ") + pc.Control->Name();
        throw Exception("there is no control \"" + controlName + "\"; the controls are: " + known);
    }
    if (!control->Enabled)
        throw Exception(control->KindName() + " \"" + control->Name() +
                        "\" is disabled with the page's present settings; the rules of its page enable it");
    control->SetValueText(value ? value : "");
    });
}

// An empty key text or "all" resets the list to all items. Otherwise a TDBKeyPicker for these keys
// stands in as Picker for one PanelClick, and the previous picker is put back after success and
// after a throw alike.
void TRedoRade_Hub::PickKeys(const char* panelOrList, const char* keys) {
    Guarded([&] {
    std::string name = panelOrList ? panelOrList : "";
    const TSelectionBinding* binding = FindSelection(name);
    if (binding == nullptr) {
        std::string known;
        for (const TSelectionBinding& b : selections_)
            known += (known.empty() ? "" : ", ") + b.Panel->Name() + " (" + b.ListName + ")";
        throw Exception("there is no selection panel or list \"" + name + "\"; the panels are: " + known);
    }
    if (!binding->Panel->Enabled)
        throw Exception("selection panel \"" + binding->Panel->Name() + "\" is disabled; enable it first with --set " +
                        binding->Panel->EnabledBy);
    std::string keyText = Trim(keys ? keys : "");
    if (keyText.empty() || SameText(keyText, "all")) {
        PanelDelete(*binding);
        return;
    }
    TDBKeyPicker picker(Session(), SchemaName(), keyText);
    controls::ISelectionPicker* previous = Picker;
    Picker = &picker;
    try {
        PanelClick(*binding);
    } catch (...) {
        Picker = previous;
        throw;
    }
    Picker = previous;
    });
}

// Takes QUESTION or QUESTION:FORM; an empty key clears the report's question. The list is loaded
// to find the row. OnShowQuestionDialog is then swapped for a handler that selects that row and
// answers OK, so QuestionPanelClick stores the question as an operator's choice, and the previous
// handler is restored either way.
void TRedoRade_Hub::PickQuestion(int report, const char* key) {
    Guarded([&] {
    if (report != 10 && report != 17 && report != 20)
        throw Exception("report " + std::to_string(report) +
                        " has no question; questions are chosen for reports 10, 17 and 20");
    std::string text = Trim(key ? key : "");
    if (text.empty()) {
        QuestionPanelDelete(report);
        return;
    }
    std::vector<std::string> parts = SplitString(text, ':');
    double idQuestion = 0, idForm = 0;
    // More than two parts, or a part that is not a number, is refused. "7:3" gives question 7 of
    // form 3, and "7" leaves the form 0, which matches any form.
    if (parts.size() > 2 || !TryStrToFloat(parts[0], idQuestion) || (parts.size() == 2 && !TryStrToFloat(parts[1], idForm)))
        throw Exception("question \"" + text + "\" is not QUESTION or QUESTION:FORM (numbers)");
    TfrmFormQuestion dialog(Session(), SchemaName(), false, 0);
    dialog.Open();
    int row = dialog.Find(idQuestion, idForm);
    if (row < 0) {
        std::string known;
        // The error lists at most 30 questions, each as QUESTION:FORM and its text.
        for (size_t i = 0; i < dialog.Rows().size() && i < 30; ++i)
            known += "\n  " + FloatToStr(dialog.Rows()[i].IdQuestion) + ":" + FloatToStr(dialog.Rows()[i].IdForm) + "  " +
                     dialog.Rows()[i].Question;
        throw Exception("there is no question \"" + text + "\"; the questions (QUESTION:FORM) are:" + known);
    }
    std::function<TModalResult(TfrmFormQuestion&)> previous = OnShowQuestionDialog;
    OnShowQuestionDialog = [row](TfrmFormQuestion& d) {
        d.SetCurrent(row);
        return TModalResult::mrOk;
    };
    try {
        QuestionPanelClick(report);
    } catch (...) {
        OnShowQuestionDialog = previous;
        throw;
    }
    OnShowQuestionDialog = previous;
    });
}

// An empty folder keeps the folder already set.
void TRedoRade_Hub::SetOutput(int mode, const char* folder, bool newFileName) {
    Guarded([&] {
        ReportSettings1.SetRepMode(mode);
        std::string f = folder ? folder : "";
        // The folder is the send root in e-mail mode and the save folder otherwise.
        if (!f.empty()) (mode == 2 ? ReportSettings1.FldrSendRep : ReportSettings1.FldrSavingRep) = f;
        ReportSettings1.IsNewFileName = newFileName;
    });
}

// An address with a line break is refused. The trimmed address becomes the current one and is used
// from then on.
void TRedoRade_Hub::SetEMailAddress(const char* address) {
    Guarded([&] {
        std::string a = Trim(address ? address : "");
        if (a.find_first_of("\r\n") != std::string::npos)
            throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailLineBreak).c_str(), "--email"));
        ReportSettings1.SetCurrentEmail(a);
        ReportSettings1.SetUseCurrentAddress(true);
    });
}

// An unknown name adds a new parameter; the value is always stored as a string.
void TRedoRade_Hub::SetSystemParam(const char* name, const char* value) {
    Guarded([&] {
        std::string n = Trim(name ? name : "");
        if (n.empty()) throw Exception("a system parameter needs a name: NAME=VALUE");
        TMyParam* p = Params().FindParam(n);
        if (p == nullptr) p = &Params().Add(n);
        p->SetValue(Variant(std::string(value ? value : "")));
    });
}

// Refreshes the e-mail actions first, then counts the files waiting to be mailed.
int TRedoRade_Hub::QueuedJobCount() {
    UpdateEMailActions();
    return FilesForEMail().Count();
}

int TRedoRade_Hub::SendPreparedReports() {
    return Guarded([&] { return SendReports(false); });
}

// Returns 0 when the folder's mail was delivered and 1 otherwise. A given address first passes
// through SetEMailAddress and its checks.
int TRedoRade_Hub::SendFolder(const char* folder, const char* address) {
    return Guarded([&] {
        if (address != nullptr && *address != '\0') SetEMailAddress(address);
        TMailOutcome outcome = SendFolderByEMail(1, folder ? folder : "");
        return outcome.Delivered ? 0 : 1;
    });
}

// Each line of the last send ends with a newline; the text stays valid until the next
// text-returning call.
const char* TRedoRade_Hub::SendResultText() {
    textBuffer_.clear();
    for (const std::string& line : LastSendLines()) textBuffer_ += line + "\n";
    return textBuffer_.c_str();
}

// Splits on single spaces and drops empty words; quotes are not treated specially, so a path
// containing spaces becomes several words.
void TRedoRade_Hub::SetViewer(const char* command) {
    ViewerCommand.clear();
    for (const std::string& word : SplitString(command ? command : "", ' '))
        if (!word.empty()) ViewerCommand.push_back(word);
}

// A list number out of range gives 0.
int TRedoRade_Hub::ResultCount(int list) {
    if (list < 0 || list >= rlCount) return 0;
    return static_cast<int>(LastResults(static_cast<TRunResultList>(list)).size());
}

// An index outside the list throws std::out_of_range from at().
const char* TRedoRade_Hub::ResultLine(int list, int index) {
    textBuffer_ = LastResults(static_cast<TRunResultList>(list)).at(index);
    return textBuffer_.c_str();
}

const char* TRedoRade_Hub::SummaryText() {
    textBuffer_.clear();
    for (const std::string& line : LastSummary()) textBuffer_ += line + "\n";
    return textBuffer_.c_str();
}

void TRedoRade_Hub::RequestCancel() { RequestProgressCancel(); }

} // namespace hub
