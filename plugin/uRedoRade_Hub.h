// The statistical report window: the report catalogue as a check list filtered by the operator's
// rights, one parameter page of controls per report with their enabling rules, the selections
// picked from the database, and FormReport, which turns a ticked report into a prepared module.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComUnits/uItemID.h"
#include "Hub_SharedForms/uHub_DecorBaseForm.h"
#include "outside/controls/uControls.h"
#include "outside/rtl/Texts.h"
#include "plugin/uFormQuestion.h"
#include "plugin/uReportCatalog.h"
#include "plugin/uReportModuleFactory.h"

namespace hub {

// A question chosen for a questionnaire report.
struct TQuestionSelection {
    double IdForm = 0;
    double IdQuestion = 0;
    std::string QuestionText;
};

// A selection list with the panel that shows it.
struct TSelectionBinding {
    const char* ListName;
    TDBItemList* List;
    controls::TSelectionPanel* Panel;
    // The panel shows the card numbers (value column 1) instead of the names.
    bool CardNumbers;
};

// A view of the window (the desktop one): the window owns it, shows it when it is shown itself and
// frees it first when it closes.
class IWindowView {
public:
    virtual ~IWindowView() = default;
    virtual void ShowView() = 0;
};

class TRedoRade_Hub : public THub_DecorBaseForm {
public:
    TRedoRade_Hub(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                  const std::string& serviceId, const std::string& iconName);
    ~TRedoRade_Hub() override;

    std::vector<std::string> AccessControlledFunctions() const override;

    // --- console::IServiceForm ---
    int ListCount() const override { return static_cast<int>(items_.size()); }
    const char* ListCaption(int position) const override { return items_.at(position).Text.c_str(); }
    int ListReportNumber(int position) const override {
        return items_.at(position).Object ? items_.at(position).Object->Index : position;
    }
    void Show() override;
    bool ListChecked(int position) const override { return items_.at(position).Checked; }
    bool ListEnabled(int position) const override { return items_.at(position).Enabled; }
    void SetListChecked(int position, bool checked) override;
    bool ListHasModule(int position) override;
    const char* ControlTable() override;
    void SetControl(const char* name, const char* value) override;
    void PickKeys(const char* panelOrList, const char* keys) override;
    void PickQuestion(int report, const char* key) override;
    void SetPeriod(double start, double end) override { ScrollDateTime.SetRange(start, end); }
    double PeriodStart() override { return GetPeriodStart(); }
    double PeriodEnd() override { return GetPeriodEnd(); }
    void SetOutput(int mode, const char* folder, bool newFileName) override;
    void SetViewer(const char* command) override;
    void RunReports() override;
    int ResultCount(int list) override;
    const char* ResultLine(int list, int index) override;
    const char* SummaryText() override;
    void RequestCancel() override;
    void SetEMailAddress(const char* address) override;
    void SetSystemParam(const char* name, const char* value) override;
    int QueuedJobCount() override;
    int SendPreparedReports() override;
    int SendFolder(const char* folder, const char* address) override;
    const char* SendResultText() override;

    // --- the check list ---
    const std::vector<std::string>& Descriptions() const { return descriptions_; }
    // Fills the list from the catalogue; with rights checking each report is asked of the database
    // and left out unless the answer is 1.
    void FillReportList(bool checkRights);
    // Whether the operator may run a report (MENUPACK.GET_ACTIVE_RIGHTS_REP answers 1).
    bool HasRightToReport(const std::string& reportId);
    // Selecting a list item: the parameter page, its group caption, the description, the period.
    void RepItemBoxClick(int position);
    int ActivePage() const { return activePage_; }
    const std::string& PageGroupCaption() const { return pageGroupCaption_; }
    const std::string& DescriptionText() const { return descriptionText_; }
    bool PeriodVisible() const { return periodVisible_; }
    bool PeriodDateOnly() const { return periodDateOnly_; }
    bool PeriodGroupVisible() const override { return periodVisible_; }
    // The display format of the period selectors: the short date format, or date and time.
    std::string PeriodDisplayFormat() const;
    // Whether the interface language asks for translation of the catalogue's texts.
    bool TranslateCaptions() const;
    // The list position of a report number; -1 when the operator may not run it.
    int PositionOfReport(int report) const;

    // --- what a view shows beside the controls ---
    // The list position whose page is shown (-1 before the first selection).
    int SelectedPosition() const { return selectedPosition_; }
    // The tab caption of a parameter page ("1", "12_1", "ts30", ...).
    static std::string PageTabCaption(int page);
    // Whether a page shows the label saying that its report takes no parameters (page 29 shows its
    // group only).
    static bool PageShowsNoParametersLabel(int page);
    // The caption of the group box a control shares with its neighbours; "" when it stands alone.
    std::string ControlGroup(const controls::TControl& control) const;
    // Whether the run action may be used: the operator's rights allow it and no run is going on.
    bool RunActionEnabled() const;
    // The window's caption in the interface language.
    std::string WindowCaption() const;
    // Switches the interface language: the list's captions and descriptions, the panels' all text
    // and the page's group caption follow; ticks, values and selections stay as they are.
    void SwitchLanguage(TInterfaceLanguage language);
    // Ticks or unticks an item as a click does; false (nothing changes) for a disabled item.
    bool TickItem(int position, bool checked);
    // The desktop view, when the host runs one.
    std::unique_ptr<IWindowView> View;

    // --- the parameter pages (page = report number) ---
    // 0
    controls::TCheckBox chbFormatSelect{"chbFormatSelect", "Выделить форматирование карт"};
    // 2
    controls::TCheckBox CheckBoxTotalEmit{"CheckBoxTotalEmit", "Подводить итог по эмитенту ТО"};
    controls::TCheckBox chkShowAlienClient{"chkShowAlienClient", "Отображать обслуживания чужих клиентов на своих ТО"};
    controls::TCheckBox chkShowFilial{"chkShowFilial", "Разбивать по филиалам"};
    controls::TItemsControl RadioGroupEmit{"RadioGroupEmit", "Эмитенты", {"Все", "Выбрать"}, 0};
    controls::TSelectionPanel edpEmit{"edpEmit", "Эмитенты", controls::TPickerKind::pkEmitents, "RadioGroupEmit=1"};
    controls::TCheckBox chkShowOnlyItog{"chkShowOnlyItog", "Показывать только итоги по эмитентам"};
    controls::TCheckBox chkDetailServices{"chkDetailServices", "Детализация по услугам", true};
    // 3
    controls::TItemsControl RadioGroupDebtor{"RadioGroupDebtor", "Тип отчета", {"По картам", "По клиентам"}, 0};
    controls::TCheckBox chbDebtorsShowManager{"chbDebtorsShowManager", "Отображать менеджера клиента"};
    controls::TCheckBox chbDebtorsGroupByClient{"chbDebtorsGroupByClient", "Группировать по клиенту", true};
    // 4
    controls::TCheckBox CheckBoxGroup{"CheckBoxGroup", "Показывать группу клиента"};
    // 5
    controls::TItemsControl rgCardTrnDayClientFilter{"rgCardTrnDayClientFilter", "Выбрать", {"Все", "Клиенты"}, 0};
    controls::TSelectionPanel edpanCardTrnDayClient{"edpanCardTrnDayClient", "Клиенты", controls::TPickerKind::pkClients,
                                                    "rgCardTrnDayClientFilter=1"};
    controls::TNumberEdit EditNumTrn{"EditNumTrn", "Число обслуживаний за сутки по карте превышает", 0, 0, 0, 1500};
    controls::TCheckBox chbAllTrn{"chbAllTrn", "В сумме по всем ТО"};
    controls::TCheckBox CheckBoxReturn{"CheckBoxReturn", "Учитывать возврат"};
    controls::TCheckBox CheckBoxClient{"CheckBoxClient", "Показывать владельца карты"};
    controls::TCheckBox CheckBoxResOnly{"CheckBoxResOnly", "Только итоговые значения"};
    // 7
    controls::TDateSelector dtsDateNotService{"dtsDateNotService", "Не обслуживавшиеся с даты", false};
    controls::TDateSelector dtpDistributedDate{"dtpDistributedDate", "Учитывать карты, выданные до", true};
    controls::TCheckBox CheckBoxGroupClient{"CheckBoxGroupClient", "Показывать группу клиента"};
    // 8
    controls::TCheckBox CheckBoxDetailEmit{"CheckBoxDetailEmit", "Детализация по эмитентам"};
    // 9
    controls::TCheckBox chkWithAccountCorrect{"chkWithAccountCorrect", "Учитывать изменения счета по корректировке"};
    // 10
    controls::TSelectionPanel edtpnlFormQuestion{"edtpnlFormQuestion", "[Номер вопроса, Номер анкеты]",
                                                 controls::TPickerKind::pkQuestion};
    controls::TCheckBox chkShowExcelChart{"chkShowExcelChart", "Отобразить графическую диаграмму", true};
    // 12
    controls::TDateRange ScrollDateTime2{"ScrollDateTime2", "  Период обработки в базе данных  ", false};
    controls::TCheckBox CheckBoxINN{"CheckBoxINN", "Показывать ИНН"};
    // 13
    controls::TItemsControl rgMark{"rgMark", "  Учитывать:  ", {"Пополнения", "Списания", "Пополнения и списания"}, 2};
    // 15
    controls::TDateSelector dtsOnDate{"dtsOnDate", "На дату", false};
    // 17
    controls::TSelectionPanel edpAnswerQuestion{"edpAnswerQuestion", "[Номер вопроса, Номер анкеты]",
                                                controls::TPickerKind::pkQuestion};
    controls::TItemsControl rgOrder{"rgOrder", "Сортировать по", {"номеру клиента", "названию клиента", "ответу"}, 0};
    // 18
    controls::TNumberEdit nedBeginRange{"nedBeginRange", "от", 0, 4, 0, 999999999};
    controls::TNumberEdit nedEndRange{"nedEndRange", "до", 99999999, 4, 0, 999999999};
    controls::TCheckBox chkBalancesFP{"chkBalancesFP", "Учитывать остатки по ФЦ"};
    controls::TCheckBox chkGroupCln{"chkGroupCln", "Разбивать по группам"};
    controls::TSelectionPanel edpClientGroupFull{"edpClientGroupFull", "Группы клиентов",
                                                 controls::TPickerKind::pkClientGroups, "chkGroupCln=1"};
    controls::TCheckBox chbDebitors2SortByClientName{"chbDebitors2SortByClientName", "Сортировать клиентов по названию"};
    controls::TCheckBox chbDebitors2NoGroupByClients{"chbDebitors2NoGroupByClients", "Без группировки по клиентам"};
    controls::TCheckBox chbDebitors2NoShowNotWorkingClients{"chbDebitors2NoShowNotWorkingClients",
                                                            "Не отображать клиентов не в работе"};
    controls::TCheckBox chbDebitors2SeparateNotWorkClients{"chbDebitors2SeparateNotWorkClients",
                                                           "Выводить отдельно клиентов не в работе"};
    controls::TCheckBox chbDebitors2ShowTotalByReport{"chbDebitors2ShowTotalByReport", "Выводить общий итог по отчету"};
    controls::TCheckBox chbDebitors2ShowManagerOfClients{"chbDebitors2ShowManagerOfClients",
                                                         "Отображать менеджера клиента"};
    controls::TCheckBox chbDebitors2ShowBlockedDate{"chbDebitors2ShowBlockedDate", "Отображать дату блокировки"};
    controls::TCheckBox chbDebitors2ShowCardStatus{"chbDebitors2ShowCardStatus", "Отображать комментарий"};
    // 20
    controls::TTextEdit edClnNotRepAnswer{"edClnNotRepAnswer", "Фильтр по ответу"};
    controls::TSelectionPanel edpClnNotRepQuestion{"edpClnNotRepQuestion", "[Номер вопроса, Номер анкеты]",
                                                   controls::TPickerKind::pkQuestion};
    // 22
    controls::TSelectionPanel edpnlTurnOverByCategoryPOSList{"edpnlTurnOverByCategoryPOSList", "ТО:",
                                                             controls::TPickerKind::pkMyPOS};
    // 24
    controls::TCheckBox cbBeginCardPeriod{"cbBeginCardPeriod", " Период даты начала действия договора "};
    controls::TDateRange scrdtBeginCardPeriod{"scrdtBeginCardPeriod", "", true};
    // 25
    controls::TItemsControl rgCardOrClient{"rgCardOrClient", "Выбрать", {"Все", "Карты", "Клиенты"}, 0};
    controls::TSelectionPanel edpCardList{"edpCardList", "Карты", controls::TPickerKind::pkCards, "rgCardOrClient=1"};
    controls::TSelectionPanel edpClienList{"edpClienList", "Клиенты", controls::TPickerKind::pkClients,
                                           "rgCardOrClient=2"};
    controls::TSelectionPanel edpPOS{"edpPOS", "ТО:", controls::TPickerKind::pkPOS};
    // 27
    controls::TDateSelector dtsDateOf{"dtsDateOf", "На дату", true};
    controls::TNumberEdit sedPeriodLength{"sedPeriodLength", "Длина", 6, 0, 1, 1000, true};
    controls::TItemsControl cbxPeriodMeasurement{"cbxPeriodMeasurement", "Ед.измерения", {"День", "Месяц", "Год"}, 1,
                                                 true};
    controls::TCheckBox chkUseDateBegin{"chkUseDateBegin", "Ограничить дату обслуживания для просроченных карт", true};
    controls::TDateSelector dtpDateBegin{"dtpDateBegin", "Последнее обслуживание не раньше ", false};
    // 28
    controls::TItemsControl rgOnlCardHist{"rgOnlCardHist", "Выбрать", {"Все", "Карты", "Клиенты"}, 0};
    controls::TSelectionPanel edtOnlCards{"edtOnlCards", "Карты", controls::TPickerKind::pkCards, "rgOnlCardHist=1"};
    controls::TSelectionPanel edtOnlClients{"edtOnlClients", "Клиенты", controls::TPickerKind::pkClients,
                                            "rgOnlCardHist=2"};
    // 30
    controls::TItemsControl rgQueryType{"rgQueryType", "Тип отчета",
                                        {"Покупки на одной ТО", "Покупки на разных ТО", "Покупки на всех ТО"}, 2};
    controls::TNumberEdit seSamePos{"seSamePos", "На одной ТО у транзакций разница по времени менее (ч):", 1, 0, 1, 1000,
                                    true};
    controls::TNumberEdit seDifPos{"seDifPos", "На разных ТО у транзакций разница по времени менее (ч):", 4, 0, 1, 1000,
                                   true};
    controls::TSelectionPanel edpanClients{"edpanClients", "Клиенты", controls::TPickerKind::pkClients};

    // The controls of every page with their page numbers, in page order.
    struct TPageControl {
        int Page;
        controls::TControl* Control;
    };
    const std::vector<TPageControl>& PageControls() const { return pageControls_; }
    controls::TControl* FindControl(const std::string& name) const;

    // --- selections ---
    TDBItemList EmitentList, ClientGroupList, CategoryPosList, CorrectionPosList, CorrectionCardList,
        CorrectionClientList, OnlineCardList, OnlineClientList, SuspiciousClientList, CardTrnDayClientList;
    const std::vector<TSelectionBinding>& Selections() const { return selections_; }
    const TSelectionBinding* FindSelection(const std::string& panelOrList) const;
    // The pickers behind the panels (the desktop UI's dialogs, or answers from a table).
    controls::ISelectionPicker* Picker = nullptr;
    // Rebuilds a panel's text from its list.
    void RefreshPanel(const TSelectionBinding& binding);

    // The question chosen for report 10, 17 or 20 (others: an assertion).
    TQuestionSelection& Question(int report);
    controls::TSelectionPanel& QuestionPanel(int report);
    // Click on a question panel: the question dialog, shown through OnShowQuestionDialog.
    void QuestionPanelClick(int report);
    // The delete button of report 20's question panel.
    void QuestionPanelDelete(int report);
    // Shows the question dialog modally; returns its modal result (the desktop UI or a test).
    std::function<TModalResult(TfrmFormQuestion&)> OnShowQuestionDialog;

    // --- rules ---
    // The page-27 date rule: the earliest last-service date from the date, length and unit.
    void ApplyDateBeginRule();
    // The unit code of cbxPeriodMeasurement: "D", "M" or "Y" ("M" for anything else).
    std::string PeriodMeasurementCode() const;
    // Report 28 is offered only when PARAM_PACK.CHECK_ONLINE answers 1; a disabled item is unticked.
    void ApplyOnlineCardRule();

    // --- stored selections ---
    // Stores a list under the key of a TEMPORARY_TABLES_PACK variable; mode 0 pairs, 1 single keys,
    // 2 clients with their kind code. A column of -1 contributes 0.
    void StoreSelection(const TDBItemList& list, int column1, int column2, const std::string& keyVariable, int mode);
    // Stores the client groups of report 18 (all groups of V_GROUP while the list has its all flag).
    void StoreClientGroups();
    // The string value of a TEMPORARY_TABLES_PACK variable.
    std::string SelectionKey(const std::string& keyVariable);

    // --- turning a report into a module ---
    // The inputs record of a report from the controls as they are now; false (with the
    // operator's message shown) when the report cannot be made.
    bool MakeReportInputs(const TRepCaptionItem& item, TReportInputs& inputs);
    // Stores the selections the report reads from the database.
    void StoreReportSelections(int report);
    TReportModuleRef FormReport(TRepCaptionItem& item) override;
    // The inputs of the last FormReport that its module did not read (empty when all arrived).
    const std::vector<std::string>& LastUnconsumedInputs() const { return lastUnconsumed_; }
    // The inputs record of the last FormReport.
    const TReportInputs& LastInputs() const { return lastInputs_; }

protected:
    void FormCreate() override;
    void FormShow() override;
    void SelectReportItem(int position) override { RepItemBoxClick(position); }
    std::string FormName() const override { return "RedoRade_Hub"; }

private:
    void RegisterControls();
    void WireRules();
    void PanelClick(const TSelectionBinding& binding);
    void PanelDelete(const TSelectionBinding& binding);
    db::TOraPackage& TempTables();

    std::vector<std::string> descriptions_;
    int selectedPosition_ = -1;
    int activePage_ = 0;
    std::string pageGroupCaption_;
    std::string descriptionText_;
    bool periodVisible_ = true;
    bool periodDateOnly_ = false;
    std::vector<TPageControl> pageControls_;
    std::vector<TSelectionBinding> selections_;
    std::array<TQuestionSelection, 3> questions_;
    std::unique_ptr<db::TOraPackage> tempTables_;
    std::vector<std::string> lastUnconsumed_;
    TReportInputs lastInputs_;
    std::string textBuffer_;
};

} // namespace hub
