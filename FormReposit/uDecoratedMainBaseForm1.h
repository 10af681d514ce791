// The report window base with the runner: the check list of reports, the period, the output
// settings, and the run that turns the ticked reports into delivered workbooks with a summary.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormReposit/uFilesForEMail.h"
#include "FormReposit/uMainBaseForm.h"
#include "FormReposit/uReportModuleIntf.h"
#include "outside/controls/uControls.h"
#include "outside/db/OraComponents.h"
#include "outside/formlibs/uMailSender.h"
#include "plugin/uReportCatalog.h"

namespace hub {

class TMyParams;

// One item of the window's check list.
struct TReportListItem {
    std::string Text;
    bool Checked = false;
    bool Enabled = true;
    std::unique_ptr<TReportObject> Object;
};

// The six result lists of a run, in the order the summary shows them.
enum TRunResultList { rlGeneral = 0, rlSaved, rlNotSaved, rlNoData, rlNotCreated, rlRefused, rlCount };

class TDecoratedMainBaseForm_1 : public TMainBaseForm {
public:
    using TMainBaseForm::TMainBaseForm;
    ~TDecoratedMainBaseForm_1() override;

    // --- the check list ---
    const std::vector<TReportListItem>& RepItemBox() const { return items_; }
    std::vector<TReportListItem>& RepItemBox() { return items_; }
    // Tool buttons above the list: tick every enabled item, untick all, invert the enabled ones.
    void SelBtnClick();
    void DisSelBtnClick();
    void InvertBtnClick();
    // Double click: toggles the current item when it is enabled.
    void RepItemBoxDblClick(int position);
    // The hints of the three tool buttons (SelBtn, DisSelBtn, InvertBtn) in the interface language.
    static std::string SelBtnHint();
    static std::string DisSelBtnHint();
    static std::string InvertBtnHint();
    // Builds the run list: one entry for every ticked item in list order.
    TRepCaptionItemList BuildRunList() const;

    // Views follow the window here: told after ticks, page switches, the run's start and end and
    // every change of a control (with the rules it ran).
    controls::TChangeListeners Listeners;

    // --- the period and the output settings ---
    controls::TDateRange ScrollDateTime{"ScrollDateTime", "", false};
    controls::TReportSettings ReportSettings1;
    virtual TDateTime GetPeriodStart() { return ScrollDateTime.Begin(); }
    virtual TDateTime GetPeriodEnd() { return ScrollDateTime.End(); }
    // Whether the period group is shown for the selected report.
    virtual bool PeriodGroupVisible() const { return true; }
    // The caption of the run button for the current mode.
    std::string RunButtonCaption() const;

    // --- the run ---
    // One press of the run action.
    virtual void RunReports();
    bool Running() const { return running_; }
    // The report being run, counted from 1, and how many the run holds (0 outside a run).
    int RunStep() const { return running_ ? runStep_ : 0; }
    int RunStepCount() const { return running_ ? runStepCount_ : 0; }
    // The lines of the last summary and the lines of each result list of the last run.
    const std::vector<std::string>& LastSummary() const { return lastSummary_; }
    const std::vector<std::string>& LastResults(TRunResultList list) const { return lastResults_[list]; }
    // True when the last run ended by the operator's cancel.
    bool LastRunAborted() const { return lastRunAborted_; }

    // The clock of the debounce and of the run's start and end (tests replace it).
    std::function<TDateTime()> Clock = [] { return Now(); };
    // Shows the summary (the result list window); by default the lines are only kept.
    std::function<void(const std::vector<std::string>& lines, const std::string& title)> OnShowFileList;
    // Opens a workbook built for the screen as report number of count; by default the viewer
    // command is started without a shell.
    std::function<void(const std::string& fileName, int number, int count)> OnViewReport;
    // The viewer of workbooks built for the screen: program and arguments, the file appended.
    std::vector<std::string> ViewerCommand;
    // Starts the viewer for a file without a shell; throws Exception naming the program and the file.
    void StartViewer(const std::string& fileName);

    // The report folder of the current save and the send root of the run.
    const std::string& ReportFolder() const { return reportFolder_; }

    // --- the runner's operations, in slot order ---
    virtual std::string GetEMailAddress();
    virtual int32_t GetRecordKey(db::TDataSet* source, bool flag) { return 0; }
    virtual bool RunReportForRecords(TRepCaptionItem& item, int number, int count);
    virtual bool RunReportOnce(TRepCaptionItem& item, int number, int count);
    // Creates and prepares the item's module; the window overrides it.
    virtual TReportModuleRef FormReport(TRepCaptionItem& item);
    virtual bool ProceedReport(TRepCaptionItem& item, const TReportModuleRef& module, int count, int number);
    virtual void BeforeRun() {}
    // Refuses the run with an error text; the base accepts.
    virtual bool CheckReportParams(const TRepCaptionItemList& runList, std::string& errorText) { return true; }
    virtual bool HasMarkedRecords();
    // Report folder + cleaned list text + the export type's extension, as an absolute path.
    virtual std::string BuildFileName(int position);
    // The first name of stem, stem0, stem1, ... (with the extension) that no file has.
    static std::string FirstFreeFileName(const std::string& fileName);

    // The checks before a run; false when the run must not start (the message was shown).
    bool CheckBeforeRun();
    bool CheckParams(const TRepCaptionItemList& runList);
    // Delivery in mode 1 and mode 0.
    bool SaveReport(TRepCaptionItem& item, const TReportModuleRef& module);
    bool ShowReport(TRepCaptionItem& item, const TReportModuleRef& module, int count, int number);
    // Delivery in mode 2 (e-mail): saves into the recipient's dated folder below the send root and
    // queues the file under the recipient's real address.
    virtual bool SaveReportForSending(TRepCaptionItem& item, const TReportModuleRef& module);
    // Whether the current address is acceptable for sending (mode 2, step 1 of a run step); an empty
    // address puts the report on the refused list.
    virtual bool AcceptAddress(TRepCaptionItem& item);
    // The address as a folder name: quotes, asterisks, slashes, colons, angle brackets, question
    // marks, square brackets, backslashes and bars become "_" (blanks and other letters stay), and so
    // does a leading full stop, so that no address names a folder above the send root.
    static std::string CleanAddressForFolder(const std::string& address);
    // The folder that reports for a fixed address are checked against: FldrEmailAddr, or the send
    // root's folder of the current address when none is set.
    std::string EMailAddressFolder() const;

    // --- e-mail: the queue, the mail records, sending ---
    // The console's system parameters the mail records come from (the window with a parameter
    // collection overrides it); null when there are none.
    virtual TMyParams* SystemParams() { return nullptr; }
    // Fills the three mail records from the system parameters; calling it (or UnPrepareByEmail)
    // twice in a row is an assertion. A parameter of the wrong type throws Exception naming it.
    void PrepareByEmail();
    void UnPrepareByEmail();
    bool EMailPrepared() const { return smtp_ != nullptr; }
    const TSMTPConnectInfo& SMTPConnectInfo() const;
    const TEMailMessageComInfo& EMailMessageComInfo() const;
    const TEMailMessageToInfo& EMailMessageToInfo() const;
    // Queue upkeep, run whenever the window updates its actions: entries none of whose files exists
    // are dropped; the send action (actSendReports) is enabled and shown exactly when the queue holds
    // jobs, and the e-mail panel (pnlEmailOperation) is shown with it.
    void UpdateEMailActions();
    bool SendReportsEnabled() const { return sendReportsEnabled_; }
    bool EMailPanelVisible() const { return sendReportsEnabled_; }
    // The send action: after the operator's yes (when confirm) mails every queued recipient's files.
    // Delivered recipients leave the queue; the others stay with the reason in the outcome. Returns
    // the number of recipients not delivered (-1: nothing was sent, the message says why).
    int SendReports(bool confirm = true);
    // What the last send did, one outcome per recipient, and its lines as the operator sees them.
    const std::vector<TMailOutcome>& LastSendOutcomes() const { return lastSendOutcomes_; }
    const std::vector<std::string>& LastSendLines() const { return lastSendLines_; }
    // The e-mail panel's menu: the queue as lines (shown in the file-list window), deleting the
    // prepared files with the queue, cancelling the jobs (files stay); each asks first.
    std::vector<std::string> SendingJobLines() const;
    void ViewSendingJobs();
    bool DeletePreparedReports(bool confirm = true);
    bool CancelSendingJobs(bool confirm = true);
    // The folder menus of the settings control: whether the item of a folder kind (0 the send
    // folder, 1 the fixed-address folder) is enabled, and mailing that folder's files to the current
    // address. A folder may be given instead of the control's. Returns the outcome (Delivered false
    // with the reason when nothing was sent).
    bool FolderItemEnabled(int folderKind) const;
    TMailOutcome SendFolderByEMail(int folderKind, const std::string& folder = "");
    // The send root of the last run ("" before a run and after a send).
    const std::string& SendRoot() const { return sendRoot_; }

    // Adds a line for the item to a result list: Text, a tab, RecordCaption, a blank and the
    // trimmed extra text in angle brackets.
    void AddResultLine(TRunResultList list, const TRepCaptionItem& item, const std::string& extra = "");
    // Builds the summary from the result lists (clearing them) and shows it.
    std::vector<std::string> BuildSummary();

    // The window's record source (the query over the accessible clients).
    db::TOraQuery OraQuery1{nullptr, "OraQuery1"};

protected:
    // Selects a list item and shows its parameter page (the window overrides it).
    virtual void SelectReportItem(int position) {}
    // The window's showing: first item, initial period, record source, output folders.
    virtual void FormShow();
    // Stores the period for the schema and the settings control's short style.
    void FormClose() override;
    // Closing is refused while a run is in progress; with e-mail jobs queued the operator chooses
    // between deleting the prepared files, keeping them, and keeping the window open.
    bool FormCloseQuery() override;
    // The section name of the window in ComFormGFG.INI.
    virtual std::string FormName() const { return "DecoratedMainBaseForm_1"; }
    // Asks the operator about a module that needs it; the path of the temporary show folder.
    std::string ShowFolder() const;

    std::vector<TReportListItem> items_;

private:
    std::string ResultLine(const TRepCaptionItem& item, const std::string& extra) const;
    bool ForceFolder(const std::string& folder);
    void ReapViewers();

    bool running_ = false;
    int runStep_ = 0;
    int runStepCount_ = 0;
    TDateTime lastClick_ = 0;
    TDateTime runStart_ = 0;
    TDateTime runEnd_ = 0;
    std::string reportFolder_;
    std::string sendRoot_;
    bool perRecordEmail_ = false;
    std::string presetAddress_;
    std::array<std::vector<std::string>, rlCount> results_;
    std::array<std::vector<std::string>, rlCount> lastResults_;
    std::vector<std::string> lastSummary_;
    bool lastRunAborted_ = false;
    std::vector<int> viewerPids_;
    std::unique_ptr<TSMTPConnectInfo> smtp_;
    std::unique_ptr<TEMailMessageComInfo> messageCom_;
    std::unique_ptr<TEMailMessageToInfo> messageTo_;
    bool sendReportsEnabled_ = false;
    std::vector<TMailOutcome> lastSendOutcomes_;
    std::vector<std::string> lastSendLines_;
};

} // namespace hub
