/*
 * Implements the report-list window. The operator ticks reports, and RunReports turns the ticked
 * items into a run list. For each entry it asks the derived form's FormReport for a module and
 * passes it to ProceedReport, which shows it, saves it or prepares it for e-mail according to
 * RepMode 0, 1 or 2. Each outcome becomes a line in one of the results_ lists, and BuildSummary
 * turns those lists into the text shown after the run. Files prepared for e-mail are queued per
 * address in FilesForEMail, and SendReports copies them to dated temporary folders and hands them
 * to the mail sender between PrepareByEmail and UnPrepareByEmail. FormShow loads the period and
 * the e-mail settings, and FormClose stores them.
 */
#include "FormReposit/uDecoratedMainBaseForm1.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ComUnits/uComFormGFG.h"
#include "ComUnits/uINIConfig.h"
#include "ComUnits/uParams.h"
#include "FormReposit/uEXLReportRules.h"
#include "outside/formlibs/uComFormLibs.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

// The process environment, passed unchanged to each spawned viewer.
extern char** environ;

namespace fs = std::filesystem;

namespace hub {

namespace {

// One second as a fraction of a day, the unit of TDateTime differences; RunReports uses it to
// ignore repeated clicks.
constexpr double kOneSecond = 1.0 / kSecondsPerDay;

// The label of a run item, e.g. position 3 with text "Sales" gives "[3] Sales".
std::string DisplayName(const TRepCaptionItem& item) { return Format("[%d] %s", item.Position, item.Text.c_str()); }

// The viewer configured in Settings.ini ("COM_SETTINGS", "Viewer"), "xdg-open" when absent.
std::vector<std::string> ConfiguredViewer() {
    std::string command;
    // A missing or unreadable settings file is swallowed and leads to the default viewer.
    try {
        command = Trim(SettingsIni().ReadString("COM_SETTINGS", "Viewer", ""));
    } catch (const std::exception&) {
    }
    std::vector<std::string> words;
    // The command is split at single spaces and empty pieces are dropped, so "libreoffice  --calc"
    // gives two words; quotes do not group words.
    for (const std::string& word : SplitString(command, ' '))
        if (!word.empty()) words.push_back(word);
    if (words.empty()) words.push_back("xdg-open");
    return words;
}

// Sorted lists (saved, not saved) keep their lines in case-insensitive order without duplicates.
void InsertSorted(std::vector<std::string>& list, const std::string& line) {
    // The list stays ordered by upper-cased text, so lower_bound finds the insertion point. A line
    // that equals an existing one apart from letter case is dropped, e.g. "Report a" after "REPORT
    // A".
    std::string key = AnsiUpperCase(line);
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const std::string& a, const std::string& k) { return AnsiUpperCase(a) < k; });
    if (it != list.end() && AnsiUpperCase(*it) == key) return;
    list.insert(it, line);
}

} // namespace

// Reaps viewer processes that have already exited so they do not linger as zombies; viewers that
// are still running are left alone.
TDecoratedMainBaseForm_1::~TDecoratedMainBaseForm_1() { ReapViewers(); }

// ---------------------------------------------------------------- the list

void TDecoratedMainBaseForm_1::SelBtnClick() {
    // Only enabled items are ticked and disabled ones keep their state; listeners are notified
    // after every change so the window refreshes.
    for (auto& item : items_)
        if (item.Enabled) item.Checked = true;
    Listeners.Notify();
}

void TDecoratedMainBaseForm_1::DisSelBtnClick() {
    // Unticking also applies to disabled items, unlike select and invert.
    for (auto& item : items_) item.Checked = false;
    Listeners.Notify();
}

void TDecoratedMainBaseForm_1::InvertBtnClick() {
    for (auto& item : items_)
        if (item.Enabled) item.Checked = !item.Checked;
    Listeners.Notify();
}

void TDecoratedMainBaseForm_1::RepItemBoxDblClick(int position) {
    // An out-of-range position returns without notifying; a disabled item is not toggled, but
    // listeners are still notified.
    if (position < 0 || position >= static_cast<int>(items_.size())) return;
    if (items_[position].Enabled) items_[position].Checked = !items_[position].Checked;
    Listeners.Notify();
}

std::string TDecoratedMainBaseForm_1::SelBtnHint() { return TranslateAplText(rstrWndSelectAll); }
std::string TDecoratedMainBaseForm_1::DisSelBtnHint() { return TranslateAplText(rstrWndUnselectAll); }
std::string TDecoratedMainBaseForm_1::InvertBtnHint() { return TranslateAplText(rstrWndInvertSelection); }

TRepCaptionItemList TDecoratedMainBaseForm_1::BuildRunList() const {
    TRepCaptionItemList list;
    // Each ticked item becomes one run entry that keeps its list position. An item with an
    // attached object takes its report index, id and text from that object. Otherwise the position
    // itself serves as the report index and Id keeps its default.
    for (size_t position = 0; position < items_.size(); ++position) {
        const TReportListItem& item = items_[position];
        if (!item.Checked) continue;
        auto entry = std::make_unique<TRepCaptionItem>();
        entry->Position = static_cast<int>(position);
        if (item.Object) {
            entry->ReportIndex = item.Object->Index;
            entry->Id = item.Object->Id;
            entry->Text = item.Object->Text;
        } else {
            entry->ReportIndex = static_cast<int>(position);
            entry->Text = item.Text;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

std::string TDecoratedMainBaseForm_1::RunButtonCaption() const {
    // Mode 0 shows, mode 2 prepares for e-mail, and any other value saves, matching the switch in
    // ProceedReport.
    switch (ReportSettings1.RepMode) {
    case 0: return TranslateAplText(rstr_to_View);
    case 2: return TranslateAplText(rstr_to_Prepare);
    default: return TranslateAplText(rstr_to_Save);
    }
}

// ---------------------------------------------------------------- showing and closing

void TDecoratedMainBaseForm_1::FormShow() {
    // Selects the first report and sets the period from the one stored for this schema. It opens
    // the record source on the form's session when the source has SQL, and restores the e-mail
    // settings saved under the form's name.
    if (!items_.empty()) SelectReportItem(0);
    TReportPeriod period = InitialReportPeriod(SchemaName(), Clock());
    ScrollDateTime.Assign(period.DT1, period.DT2);
    if (Session() != nullptr) {
        OraQuery1.SetSession(Session());
        if (!OraQuery1.SQL().empty()) OraQuery1.Open();
    }
    ReportSettings1.FldrSavingRep = GetAutoSaveFolder();
    // The send folder is read (and created) only when a run prepares reports for e-mail.
    TReportSettingsValues stored = LoadReportSettings(FormName());
    ReportSettings1.ShortStyle = stored.Shrt.has_value() && *stored.Shrt == "1";
    long long index = -1;
    // A missing or non-numeric stored index becomes -1, which is passed to RestoreEmails as the
    // current e-mail index.
    if (!stored.EInd || !TryStrToInt(*stored.EInd, index)) index = -1;
    ReportSettings1.RestoreEmails(stored.ELst ? ParseCommaText(*stored.ELst) : std::vector<std::string>{},
                                  static_cast<int>(index));
    ReportSettings1.UseCurrentAddress = stored.AtAdr.has_value() && *stored.AtAdr == "1";
    if (stored.EFldr) ReportSettings1.FldrEmailAddr = *stored.EFldr;
    UpdateEMailActions();
    // A viewer command the caller set before showing the window is kept; only an empty one is read
    // from the settings.
    if (ViewerCommand.empty()) ViewerCommand = ConfiguredViewer();
}

void TDecoratedMainBaseForm_1::FormClose() {
    // Stores the period for the schema together with today's date, then rewrites the form's
    // settings. Flags are stored as "1" or removed, and an empty e-mail folder leaves the
    // previously stored folder as it was.
    WritePeriod(SchemaName(), {GetPeriodStart(), GetPeriodEnd()}, DateOf(Clock()));
    TReportSettingsValues values = LoadReportSettings(FormName());
    if (ReportSettings1.ShortStyle)
        values.Shrt = "1";
    else
        values.Shrt.reset();
    const controls::TReportSettings& rs = ReportSettings1;
    values.ELst = CommaText(rs.EmailList);
    values.EInd = std::to_string(rs.CurrentEmailIndex());
    if (rs.UseCurrentAddress)
        values.AtAdr = "1";
    else
        values.AtAdr.reset();
    if (!rs.FldrEmailAddr.empty()) values.EFldr = rs.FldrEmailAddr;
    SaveReportSettings(FormName(), values);
}

// ---------------------------------------------------------------- the run

void TDecoratedMainBaseForm_1::RunReports() {
    // While running_ is set, FormCloseQuery refuses to close. The guard below clears it and
    // notifies on every exit, including early returns and exceptions.
    running_ = true;
    Listeners.Notify();
    struct TClearRunning {
        TDecoratedMainBaseForm_1& form;
        ~TClearRunning() {
            form.running_ = false;
            form.Listeners.Notify();
        }
    } clearRunning{*this};

    TDateTime now = Clock();
    // A click within one second after the previous run ended, or within 0.3 s of the previous
    // click, is ignored. lastClick_ is updated even then, so a burst of rapid clicks keeps being
    // ignored.
    bool tooSoon = (runEnd_ != 0 && now - runEnd_ < kOneSecond) || (lastClick_ != 0 && now - lastClick_ < 0.3 * kOneSecond);
    lastClick_ = now;
    if (tooSoon) return;

    if (!CheckBeforeRun()) return;
    BeforeRun();
    // SaveReportForSending prefers this captured root over the current setting. Per-record e-mail
    // applies only when sending by e-mail without a fixed address, so that each record supplies
    // its own address.
    sendRoot_ = ReportSettings1.FldrSendRep;
    perRecordEmail_ = ReportSettings1.ByEmailMode && !ReportSettings1.UseCurrentAddress;
    for (auto& list : results_) list.clear();
    lastRunAborted_ = false;

    TRepCaptionItemList runList = BuildRunList();
    if (!CheckParams(runList)) return;

    // The record source: every accessible client carries the mark "+".
    bool sourceOpen = OraQuery1.Active();
    // A run over marked records needs at least one marked record; a run with UseCurrentRecord
    // needs an open, non-empty source.
    if (sourceOpen && !ReportSettings1.UseCurrentRecord && !HasMarkedRecords()) {
        ShowInformation(TranslateAplText(rstr_msg_RecForRepsIsNotSel), TranslateAplText(rstrCheckParams));
        return;
    }
    if (ReportSettings1.UseCurrentRecord && (!sourceOpen || OraQuery1.IsEmpty())) {
        ShowWarning(TranslateAplText(rstr_msg_NoRecForReps), TranslateAplText(rstrReports));
        return;
    }
    // The current record number is remembered so it can be restored afterwards; 0 for a closed
    // source means there is nothing to restore.
    int currentRow = sourceOpen ? OraQuery1.RecNo() : 0;
    bool filtered = false;
    if (sourceOpen && !ReportSettings1.UseCurrentRecord) {
        // With the filter on, the loop in RunReportForRecords walks only marked records, although
        // it still checks the mark itself.
        OraQuery1.SetFilter("RCHECK = '+'");
        OraQuery1.SetFiltered(true);
        filtered = true;
    }

    runStart_ = Clock();
    // A cancel asked for during an earlier run does not stop this one.
    ClearProgressCancel();
    // Long statements of the run keep the window responsive and stop at the operator's cancel.
    struct TStatementCheckScope {
        // PumpProgress is called back during long statements. The scope removes the callback on
        // every exit, so statements run outside a report run are not affected.
        TStatementCheckScope() { SetStatementCheck([] { return PumpProgress(); }); }
        ~TStatementCheckScope() { SetStatementCheck(nullptr); }
    } statementCheck;
    try {
        // The inner catch restores the filter and the current record on any exception before
        // rethrowing, so the outer handler and the caller see the source as it was.
        try {
            int count = static_cast<int>(runList.size());
            for (int n = 0; n < count; ++n) {
                TRepCaptionItem& item = *runList[n];
                // 1-based progress values: the second of five reports gives 2 of 5.
                runStep_ = n + 1;
                runStepCount_ = count;
                SelectReportItem(item.Position);
                RunReportForRecords(item, n, count);
            }
        } catch (...) {
            runEnd_ = Clock();
            if (filtered) OraQuery1.SetFiltered(false);
            if (sourceOpen && currentRow > 0) OraQuery1.MoveTo(currentRow);
            throw;
        }
        runEnd_ = Clock();
        if (filtered) OraQuery1.SetFiltered(false);
        if (sourceOpen && currentRow > 0) OraQuery1.MoveTo(currentRow);
        // BuildSummary copies the results to lastResults_ and empties the lists.
        BuildSummary();
        perRecordEmail_ = false;
    } catch (const std::exception& e) {
        perRecordEmail_ = false;
        // A cancellation still produces a summary of what finished, flagged as aborted. Other
        // errors keep a copy of the results in lastResults_ without building a summary, and then
        // propagate.
        if (IsCancellation(e)) {
            lastRunAborted_ = true;
            BuildSummary();
            ShowInformation(TranslateAplText(rstr_msg_AbortByUser), TranslateAplText(rstr_act_DataLoading));
            return;
        }
        // Any other error goes to the window's error display: the caller's.
        lastResults_ = results_;
        throw;
    }
}

bool TDecoratedMainBaseForm_1::ForceFolder(const std::string& folder) {
    // Returns true only if the folder exists afterwards. A blank name fails, and creation errors
    // come back through the error code instead of being thrown.
    if (Trim(folder).empty()) return false;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    return !ec && fs::is_directory(folder, ec);
}

bool TDecoratedMainBaseForm_1::CheckBeforeRun() {
    bool anyTicked = std::any_of(items_.begin(), items_.end(), [](const TReportListItem& i) { return i.Checked; });
    if (!anyTicked) {
        ShowInformation(TranslateAplText(rstr_msg_RepsIsNotSel), TranslateAplText(rstrCheckParams));
        return false;
    }
    auto folderWarning = [](const std::string& folder) {
        ShowWarning(Format(TranslateAplText(rstr_fmtmsg_FldrNotExstsNotCrtd).c_str(), folder.c_str()) + "\r\n" +
                        TranslateAplText(rstr_msg_CheckNameIsCorrect),
                    TranslateAplText(rstrCheckParams));
    };
    const controls::TReportSettings& rs = ReportSettings1;
    // Mode 2 needs the send folder, taking the default one when it is blank; with a fixed address
    // it also needs a non-blank address and that address's folder. Mode 1 needs the save folder,
    // and mode 0 checks no folders.
    if (rs.RepMode == 2) {
        if (Trim(rs.FldrSendRep).empty()) ReportSettings1.FldrSendRep = GetSendRepFolder();
        if (!ForceFolder(rs.FldrSendRep)) {
            folderWarning(rs.FldrSendRep);
            return false;
        }
        if (rs.UseCurrentAddress) {
            if (Trim(rs.CurrentEmail).empty()) {
                ShowInformation(TranslateAplText(rstr_msg_ActionOnFixedAddress), TranslateAplText(rstrCheckParams));
                return false;
            }
            if (!ForceFolder(EMailAddressFolder())) {
                folderWarning(EMailAddressFolder());
                return false;
            }
        }
    } else if (rs.RepMode == 1) {
        if (!ForceFolder(rs.FldrSavingRep)) {
            folderWarning(rs.FldrSavingRep);
            return false;
        }
    }
    return true;
}

bool TDecoratedMainBaseForm_1::CheckParams(const TRepCaptionItemList& runList) {
    // The period is checked only while its controls are visible. The report-specific check then
    // receives the whole run list and supplies its own error text.
    if (PeriodGroupVisible() && GetPeriodStart() > GetPeriodEnd()) {
        ShowWarning(Format(TranslateAplText(rstr_fmtmsg_ErrPeriod).c_str(), DateTimeToStr(GetPeriodStart()).c_str(),
                           DateTimeToStr(GetPeriodEnd()).c_str()),
                    TranslateAplText(rstrReports));
        return false;
    }
    std::string errorText;
    if (!CheckReportParams(runList, errorText)) {
        ShowWarning(errorText, TranslateAplText(rstrReports));
        return false;
    }
    return true;
}

bool TDecoratedMainBaseForm_1::HasMarkedRecords() {
    if (!OraQuery1.Active() || OraQuery1.IsEmpty()) return false;
    // Locate moves the cursor, so the previous record is restored afterwards; a RecNo of 0 or less
    // gives no position to return to.
    int row = OraQuery1.RecNo();
    bool found = OraQuery1.Locate("RCHECK", Variant("+"));
    if (row > 0) OraQuery1.MoveTo(row);
    return found;
}

std::string TDecoratedMainBaseForm_1::GetEMailAddress() {
    // A preset address wins. Otherwise, with UseCurrentAddress off, the current record's E_MAIL
    // field is used, or an empty string when the source is closed or has no such field. With it
    // on, the trimmed fixed address is used.
    if (!presetAddress_.empty()) return presetAddress_;
    if (!ReportSettings1.UseCurrentAddress) {
        db::TField* field = OraQuery1.Active() ? OraQuery1.FindField("E_MAIL") : nullptr;
        return field ? Trim(field->AsString()) : std::string();
    }
    return Trim(ReportSettings1.CurrentEmail);
}

bool TDecoratedMainBaseForm_1::RunReportForRecords(TRepCaptionItem& item, int number, int count) {
    // Position and text are saved because FormReport and the report run receive the item by
    // reference and can change it. RecordCaption is not restored; the per-record loop rebuilds it
    // from the caption it had on entry.
    const int position = item.Position;
    const std::string text = item.Text;
    auto restore = [&] {
        item.Position = position;
        item.Text = text;
    };
    auto recordName = [&]() -> std::string {
        db::TField* field = OraQuery1.Active() ? OraQuery1.FindField("NAME") : nullptr;
        return field ? field->AsString() : std::string();
    };
    if (ReportSettings1.UseCurrentRecord) {
        restore();
        item.RecordCaption += " " + recordName();
        return RunReportOnce(item, number, count);
    }
    // Per-record e-mail runs the report once for each marked record, so GetEMailAddress reads each
    // record's own E_MAIL. RunReportOnce is called before the &&, so every marked record is tried,
    // and the result is false if any run failed.
    if (perRecordEmail_ && OraQuery1.Active()) {
        bool result = true;
        const std::string caption = item.RecordCaption;
        for (OraQuery1.First(); !OraQuery1.Eof(); OraQuery1.Next()) {
            db::TField* mark = OraQuery1.FindField("RCHECK");
            if (mark == nullptr || mark->AsString() != "+") continue;
            restore();
            item.RecordCaption = caption + " " + recordName();
            result = RunReportOnce(item, number, count) && result;
        }
        return result;
    }
    restore();
    return RunReportOnce(item, number, count);
}

bool TDecoratedMainBaseForm_1::RunReportOnce(TRepCaptionItem& item, int number, int count) {
    // In e-mail mode, a report with no address is refused with an rlRefused line before any module
    // is built.
    if (ReportSettings1.RepMode == 2 && !AcceptAddress(item)) return false;
    bool result = false;
    {
        // Every false outcome adds an rlNotCreated line, on top of the rlNotSaved line a failed
        // save has already added; the module is released at the end of this block.
        TReportModuleRef module = FormReport(item);
        if (module) result = ProceedReport(item, module, count, number);
        if (!result) AddResultLine(rlNotCreated, item);
        // Releasing the reference frees the module.
    }
    return result;
}

TReportModuleRef TDecoratedMainBaseForm_1::FormReport(TRepCaptionItem& item) {
    // The base version has no reports. It shows that the derived form did not override it and
    // returns an empty reference, which RunReportOnce counts as not created.
    ShowError("TDecoratedMainBaseForm_1.FormReport: function FormReport not override for \"" + DisplayName(item) +
              "\"");
    return {};
}

bool TDecoratedMainBaseForm_1::ProceedReport(TRepCaptionItem& item, const TReportModuleRef& module, int count,
                                             int number) {
    if (!module) throw EAssertionFailed("TDecoratedMainBaseForm_1.ProceedReport: rep=nil");
    // An empty module counts as success with an rlNoData line and is neither shown nor saved.
    if (module->IsEmpty()) {
        AddResultLine(rlNoData, item);
        return true;
    }
    const controls::TReportSettings& rs = ReportSettings1;
    // Print settings are passed only with AutoPrint; when no printers exist, -1 selects the
    // default printer.
    if (rs.AutoPrint) module->SetPrintParams(rs.Copies, rs.PrintersExists ? rs.PrinterIndex : -1);
    switch (rs.RepMode) {
    case 0: return ShowReport(item, module, count, number);
    case 2: return SaveReportForSending(item, module);
    default: return SaveReport(item, module);
    }
}

namespace {
// The error of a module whose Prepare was not run.
void ShowNotPrepared(const TReportModuleRef& module) {
    ShowError("TDecoratedMainBaseForm_1.ProceedReport: Title = \"" + module->GetTitle() + "\" Name = \"" +
              module->GetModuleName() + "\"\r\n" +
              CaseMessageTxt("Не удалось сохранить отчет.", "Report saving was failed.") + "\r\n" +
              CaseMessageTxt("Причина: не был вызван метод Prepare", "Reason: method Prepare is not caused"));
}
} // namespace

bool TDecoratedMainBaseForm_1::SaveReport(TRepCaptionItem& item, const TReportModuleRef& module) {
    if (!module->IsPrepared()) {
        ShowNotPrepared(module);
        return false;
    }
    // BuildFileName reads reportFolder_, so it must be set before the name is built.
    reportFolder_ = ReportSettings1.FldrSavingRep;
    std::string fileName = BuildFileName(item.Position);
    // With IsNewFileName an existing file is kept and a numbered name is taken; otherwise Save
    // handles the old file.
    if (ReportSettings1.IsNewFileName) fileName = FirstFreeFileName(fileName);
    bool result = module->Save(fileName);
    if (result)
        AddResultLine(rlSaved, item, module->GetSavedFileName());
    else
        AddResultLine(rlNotSaved, item, fileName);
    return result;
}

std::string TDecoratedMainBaseForm_1::ShowFolder() const { return GetRepTempFolder() + "View/"; }

bool TDecoratedMainBaseForm_1::ShowReport(TRepCaptionItem& item, const TReportModuleRef& module, int count,
                                          int number) {
    if (!module->IsPrepared()) {
        ShowNotPrepared(module);
        return false;
    }
    // The workbook is built into the temporary folder under the report's name, never over a
    // workbook still open in a viewer, and handed to the viewer.
    reportFolder_ = ShowFolder();
    if (!ForceFolder(reportFolder_)) {
        ShowWarning(Format(TranslateAplText(rstr_fmtmsg_FldrNotExstsNotCrtd).c_str(), reportFolder_.c_str()),
                    TranslateAplText(rstrReports));
        return false;
    }
    std::string fileName = FirstFreeFileName(BuildFileName(item.Position));
    if (!module->Save(fileName)) return false;
    // The shown number is 1-based: the third of five reports is 3 of 5, and a single report is 1
    // of 1.
    int shownNumber = count == 1 ? 1 : number + 1;
    // A caller-supplied handler replaces the external viewer.
    if (OnViewReport)
        OnViewReport(module->GetSavedFileName(), shownNumber, count);
    else
        StartViewer(module->GetSavedFileName());
    return true;
}


void TDecoratedMainBaseForm_1::ReapViewers() {
    for (auto it = viewerPids_.begin(); it != viewerPids_.end();) {
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child is still running. A finished child's pid
        // or an error (-1) both drop the entry.
        if (waitpid(*it, &status, WNOHANG) != 0)
            it = viewerPids_.erase(it);
        else
            ++it;
    }
}

void TDecoratedMainBaseForm_1::StartViewer(const std::string& fileName) {
    ReapViewers();
    // argv points into words, which must stay alive until posix_spawnp returns. The file name is
    // the last argument, e.g. "xdg-open /tmp/View/Sales.xlsx".
    std::vector<std::string> words = ViewerCommand.empty() ? ConfiguredViewer() : ViewerCommand;
    words.push_back(fileName);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for the first word and returns an error number instead of setting
    // errno; on failure, that number's text goes into the exception.
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_ViewerNotStarted).c_str(), words[0].c_str(),
                               fileName.c_str(), std::strerror(rc)));
    // The pid is kept so that later calls and the destructor can reap the process.
    viewerPids_.push_back(pid);
}

std::string TDecoratedMainBaseForm_1::BuildFileName(int position) {
    // A position outside the list gives empty text for the name part.
    std::string text = position >= 0 && position < static_cast<int>(items_.size()) ? items_[position].Text : "";
    std::string folder = IncludeTrailingPathDelimiter(reportFolder_);
    // Export type 0 gives .xlsx and any other value .xlsm. The path is made absolute and
    // normalised, falling back to the joined path if that fails.
    std::string path = folder + CleanFileNamePart(text) + (GetExportType() == 0 ? ".xlsx" : ".xlsm");
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::string TDecoratedMainBaseForm_1::FirstFreeFileName(const std::string& fileName) {
    std::error_code ec;
    // Numbers from 0 are inserted before the extension: if "Sales.xlsx" exists, "Sales0.xlsx" is
    // tried, then "Sales1.xlsx". An error from exists counts as absent.
    if (!fs::exists(fileName, ec)) return fileName;
    std::string ext = ExtractFileExt(fileName);
    std::string stem = fileName.substr(0, fileName.size() - ext.size());
    for (long n = 0;; ++n) {
        std::string candidate = stem + std::to_string(n) + ext;
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

std::string TDecoratedMainBaseForm_1::ResultLine(const TRepCaptionItem& item, const std::string& extra) const {
    // Item "Sales", caption " North" and extra "/tmp/a.xlsx" give "Sales\t North </tmp/a.xlsx>";
    // an empty extra leaves a trailing space.
    std::string wrapped = Trim(extra);
    if (!wrapped.empty()) wrapped = "<" + wrapped + ">";
    return item.Text + "\t" + item.RecordCaption + " " + wrapped;
}

void TDecoratedMainBaseForm_1::AddResultLine(TRunResultList list, const TRepCaptionItem& item,
                                             const std::string& extra) {
    std::string line = ResultLine(item, extra);
    // The saved and not-saved lists are kept sorted without case-only duplicates; the other lists
    // keep run order and may repeat lines.
    if (list == rlSaved || list == rlNotSaved)
        InsertSorted(results_[list], line);
    else
        results_[list].push_back(line);
}

std::vector<std::string> TDecoratedMainBaseForm_1::BuildSummary() {
    lastResults_ = results_;
    // Each non-empty list is written in enum order, preceded by a blank line and a dotted heading;
    // list 0 has no heading text. Lists are emptied as they are written, after lastResults_ has
    // kept a copy.
    const std::string separator = " " + std::string(45, '.') + "  ";
    std::vector<std::string> lines;
    const TResString* headings[rlCount] = {nullptr, &rstrSavedReps, &rstrNotSaved, &rstrNoDataOnReps,
                                           &rstrRepsIsNotCreated, &rstrRefusedRepsCreation};
    for (int list = 0; list < rlCount; ++list) {
        if (results_[list].empty()) continue;
        lines.push_back("");
        lines.push_back(headings[list] ? separator + TranslateAplText(*headings[list]) + ":" : separator);
        lines.insert(lines.end(), results_[list].begin(), results_[list].end());
        results_[list].clear();
    }
    lastSummary_ = lines;
    // The summary is passed to the handler only when some list had lines and a handler is set;
    // lastSummary_ keeps it either way.
    if (!lines.empty() && OnShowFileList) OnShowFileList(lines, TranslateAplText(rstrReportsResult));
    return lines;
}

// ---------------------------------------------------------------- e-mail

namespace {

std::string TodayFolderName(TDateTime now) {
    int y = 0, m = 0, d = 0;
    // The year, month and day are zero-padded to 4, 2 and 2 digits and joined with hyphens.
    DecodeDate(now, y, m, d);
    return Format("%04d-%02d-%02d", y, m, d);
}

// The folder of a recipient below a root: root/cleaned address/YYYY-MM-DD, or root/YYYY-MM-DD when
// the cleaned address is empty.
std::string DatedFolder(const std::string& root, const std::string& cleaned, TDateTime now) {
    std::string folder = IncludeTrailingPathDelimiter(root);
    // Root "/send" and address "a@x" give "/send/a@x/" followed by the date folder.
    if (!cleaned.empty()) folder += cleaned + "/";
    return folder + TodayFolderName(now);
}

// Reading a system parameter: absent parameters give the default.
std::string ParamString(TMyParams* params, const std::string& name) {
    // A null params object or a missing parameter gives "", the default, or false. An empty
    // integer parameter also gives the default, e.g. 25 for the port.
    TMyParam* p = params ? params->FindParam(name) : nullptr;
    return p ? p->AsString() : std::string();
}
int ParamInteger(TMyParams* params, const std::string& name, int def) {
    TMyParam* p = params ? params->FindParam(name) : nullptr;
    return p && !p->IsEmpty() ? p->AsInteger() : def;
}
bool ParamBoolean(TMyParams* params, const std::string& name) {
    TMyParam* p = params ? params->FindParam(name) : nullptr;
    return p ? p->AsBoolean() : false;
}

// Releases the mail records on every way out of a send.
struct TUnprepareGuard {
    TDecoratedMainBaseForm_1& form;
    ~TUnprepareGuard() {
        // The check keeps UnPrepareByEmail's assertion from firing if the records have already
        // been released.
        if (form.EMailPrepared()) form.UnPrepareByEmail();
    }
};

} // namespace

std::string TDecoratedMainBaseForm_1::CleanAddressForFolder(const std::string& address) {
    std::string cleaned = address;
    // Each of the listed characters becomes "_", e.g. "a:b@x" gives "a_b@x". The c != '\0' test is
    // needed because strchr also matches the string's terminating null.
    for (char& c : cleaned)
        if (std::strchr("\"*/:<>?[\\]|", c) != nullptr && c != '\0') c = '_';
    // A leading dot is replaced as well.
    if (!cleaned.empty() && cleaned[0] == '.') cleaned[0] = '_';
    return cleaned;
}

std::string TDecoratedMainBaseForm_1::EMailAddressFolder() const {
    // An explicit address folder wins. Otherwise the folder is the send root plus the cleaned
    // fixed address, or "" when either is blank, which ForceFolder then refuses.
    if (!Trim(ReportSettings1.FldrEmailAddr).empty()) return ReportSettings1.FldrEmailAddr;
    std::string root = ReportSettings1.FldrSendRep;
    std::string cleaned = CleanAddressForFolder(Trim(ReportSettings1.CurrentEmail));
    if (Trim(root).empty() || cleaned.empty()) return "";
    return IncludeTrailingPathDelimiter(root) + cleaned;
}

bool TDecoratedMainBaseForm_1::AcceptAddress(TRepCaptionItem& item) {
    if (!GetEMailAddress().empty()) return true;
    AddResultLine(rlRefused, item, TranslateAplText(rstrNoEMail));
    return false;
}

bool TDecoratedMainBaseForm_1::SaveReportForSending(TRepCaptionItem& item, const TReportModuleRef& module) {
    if (!module->IsPrepared()) {
        ShowNotPrepared(module);
        return false;
    }
    const std::string address = GetEMailAddress();
    // The root captured at the start of the run is preferred over the current setting.
    const std::string root = sendRoot_.empty() ? ReportSettings1.FldrSendRep : sendRoot_;
    // Root "/send" and address "a:b@x" give "/send/a_b@x/" followed by today's yyyy-mm-dd folder,
    // so a recipient's files from one day share one folder.
    reportFolder_ = DatedFolder(root, CleanAddressForFolder(address), Clock());
    std::string fileName = BuildFileName(item.Position);
    // Two addresses can clean to one folder ("a:b@x" and "a_b@x"): a file queued for the other one
    // is never overwritten, or that recipient would be mailed this one's report.
    if (ReportSettings1.IsNewFileName || FilesForEMail().QueuedForOther(address, fileName))
        fileName = FirstFreeFileName(fileName);
    // The folder is taken from the final file name, after FirstFreeFileName may have changed it.
    if (!ForceFolder(ExtractFilePath(fileName))) {
        AddResultLine(rlNotSaved, item,
                      fileName + "<" +
                          Format(TranslateAplText(rstr_fmt_Reason).c_str(),
                                 TranslateAplText(rstrErrorOfFldrCreation).c_str()) +
                          ">");
        return false;
    }
    bool result = module->Save(fileName);
    if (!result) {
        AddResultLine(rlNotSaved, item, fileName);
        return false;
    }
    // The module's saved name is preferred because Save cleans the name; an empty one falls back
    // to the requested name.
    std::string saved = module->GetSavedFileName().empty() ? fileName : module->GetSavedFileName();
    AddResultLine(rlSaved, item, saved);
    // The queue keeps the real address: the cleaned one names only the folder.
    FilesForEMail().Add(address, saved);
    UpdateEMailActions();
    return true;
}

void TDecoratedMainBaseForm_1::PrepareByEmail() {
    // PrepareByEmail and UnPrepareByEmail must alternate; preparing twice without unpreparing
    // throws.
    if (smtp_) throw EAssertionFailed("TDecoratedMainBaseForm_1.PrepareByEmail: Reexecution PrepareByEmail!");
    TMyParams* params = SystemParams();
    // All three records are filled before being moved into the members, so an exception while
    // reading parameters leaves the form unprepared.
    auto smtp = std::make_unique<TSMTPConnectInfo>();
    auto com = std::make_unique<TEMailMessageComInfo>();
    auto to = std::make_unique<TEMailMessageToInfo>();
    smtp->Host = Trim(ParamString(params, "E-MAIL&Srv"));
    smtp->Port = ParamInteger(params, "E-MAIL&Port", 25);
    smtp->UseAuth = ParamBoolean(params, "E-MAIL&ISPswrd");
    if (smtp->UseAuth) {
        smtp->UserName = ParamString(params, "E-MAIL&Usr");
        TMyParam* word = params ? params->FindParam("E-MAIL&Wrd") : nullptr;
        // Read as a plain value: the parameter's own conversions quote the value in their errors.
        if (word != nullptr && !word->IsEmpty()) {
            Variant v = word->Value();
            // An array value leaves the password empty.
            smtp->Password = v.IsArray() ? std::string() : v.AsString();
        }
    }
    smtp->CAFile = Trim(ParamString(params, "E-MAIL&CAFile"));
    com->From = Trim(ParamString(params, "E-MAIL&From"));
    // The sender and organisation names come from the e-mail-specific parameters when their flags
    // are set, and from the general ones otherwise.
    com->SenderName = ParamBoolean(params, "USER_OF_EML") ? ParamString(params, "EML_USER_NAME")
                                                          : ParamString(params, "USER_NAME");
    com->Organization = ParamBoolean(params, "FIRM_OF_EML") ? ParamString(params, "EML_FIRM_NAME")
                                                            : ParamString(params, "FIRM_NAME");
    to->Copy = ParamString(params, "E-MAIL&Copy");
    to->Subject = ParamString(params, "E-MAIL&Sbct");
    to->Text = ParamString(params, "E-MAIL&Txt");
    smtp_ = std::move(smtp);
    messageCom_ = std::move(com);
    messageTo_ = std::move(to);
}

void TDecoratedMainBaseForm_1::UnPrepareByEmail() {
    if (!smtp_) throw EAssertionFailed("TDecoratedMainBaseForm_1.UnPrepareByEmail: Reexecution UnPrepareByEmail!");
    smtp_.reset();
    messageCom_.reset();
    messageTo_.reset();
}

const TSMTPConnectInfo& TDecoratedMainBaseForm_1::SMTPConnectInfo() const {
    // These accessors are valid only between PrepareByEmail and UnPrepareByEmail.
    if (!smtp_) throw EAssertionFailed("TDecoratedMainBaseForm_1.SMTPConnectInfo: PrepareByEmail was not called");
    return *smtp_;
}
const TEMailMessageComInfo& TDecoratedMainBaseForm_1::EMailMessageComInfo() const {
    if (!messageCom_)
        throw EAssertionFailed("TDecoratedMainBaseForm_1.EMailMessageComInfo: PrepareByEmail was not called");
    return *messageCom_;
}
const TEMailMessageToInfo& TDecoratedMainBaseForm_1::EMailMessageToInfo() const {
    if (!messageTo_)
        throw EAssertionFailed("TDecoratedMainBaseForm_1.EMailMessageToInfo: PrepareByEmail was not called");
    return *messageTo_;
}

void TDecoratedMainBaseForm_1::UpdateEMailActions() {
    // The queue is pruned by DropVanished first; sending stays enabled while the queue still has
    // entries.
    FilesForEMail().DropVanished();
    sendReportsEnabled_ = FilesForEMail().Count() > 0;
}

// Returns -1 when nothing is sent: an empty queue, a refused confirmation, or no usable files.
// Otherwise it returns the number of recipients that failed, including those whose files could not
// be copied.
int TDecoratedMainBaseForm_1::SendReports(bool confirm) {
    lastSendOutcomes_.clear();
    lastSendLines_.clear();
    TFilesForEMail& queue = FilesForEMail();
    UpdateEMailActions();
    if (queue.Count() == 0) {
        ShowInformation(TranslateAplText(rstrNothingToSend), TranslateAplText(rstrJobsStackOfSending));
        return -1;
    }
    if (confirm && !Confirm(TranslateAplText(rstr_cnf_SentPreparedReports), TranslateAplText(rstrConfirmation)))
        return -1;
    PrepareByEmail();
    // From here on, the guard releases the mail records on every return and every exception.
    TUnprepareGuard guard{*this};

    // The jobs: every recipient's files that still exist, copied into the temporary folder.
    const TDateTime now = Clock();
    std::vector<TMailJob> jobs;
    std::vector<TMailOutcome> refused;
    std::vector<std::string> copyFolders;
    for (int i = 0; i < queue.Count(); ++i) {
        const std::string address = queue.Address(i);
        TMailJob job{address, {}};
        std::string failure;
        // Every recipient's copies get a folder of their own, also when two addresses clean alike.
        std::string copyFolder = DatedFolder(GetRepTempFolder(), CleanAddressForFolder(address), now);
        // A repeated folder gets _2, _3 and so on: two addresses that both clean to "a_b@x" get
        // a_b@x/<date> and a_b@x_2/<date>.
        for (int n = 2; std::find(copyFolders.begin(), copyFolders.end(), copyFolder) != copyFolders.end(); ++n)
            copyFolder = DatedFolder(GetRepTempFolder(), CleanAddressForFolder(address) + "_" + std::to_string(n), now);
        copyFolders.push_back(copyFolder);
        for (const std::string& file : queue.FileList(i)) {
            std::error_code ec;
            // A queued file that no longer exists is only noted in lastSendLines_; the recipient
            // still gets the rest of their files.
            if (!fs::is_regular_file(file, ec)) {
                lastSendLines_.push_back(
                    Format(TranslateAplText(rstr_fmtmsg_MailFileMissing).c_str(), file.c_str()));
                continue;
            }
            fs::path copy = fs::path(copyFolder) / fs::path(file).filename();
            fs::create_directories(copyFolder, ec);
            if (!ec) fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
            // The first copy failure refuses the whole recipient. Files already copied for them
            // are not sent, and they stay in the queue.
            if (ec) {
                failure = Format(TranslateAplText(rstr_fmtmsg_MailCopyFailed).c_str(), file.c_str(),
                                 copy.string().c_str(), ec.message().c_str());
                break;
            }
            job.Files.push_back(copy.string());
        }
        if (!failure.empty())
            refused.push_back({address, false, failure, {}});
        else if (!job.Files.empty())
            jobs.push_back(std::move(job));
    }
    // With no existing files and no copy failures, the whole queue is cleared.
    if (jobs.empty() && refused.empty()) {
        ShowInformation(TranslateAplText(rstrNothingToSend), TranslateAplText(rstrJobsStackOfSending));
        queue.Clear();
        UpdateEMailActions();
        sendRoot_.clear();
        return -1;
    }
    // The archive lies in the send root; a window opened again after a send has no root of its
    // own run and takes the configured one.
    std::string root = !sendRoot_.empty() ? sendRoot_ : ReportSettings1.FldrSendRep;
    if (Trim(root).empty()) root = GetSendRepFolder();
    const std::string zipPath = IncludeTrailingPathDelimiter(root) + "Reports.zip";
    std::vector<TMailOutcome> outcomes =
        jobs.empty() ? std::vector<TMailOutcome>{}
                     : _RunMailSenderEx(jobs, *smtp_, *messageCom_, *messageTo_, zipPath, GetMailToPack(),
                                        GetMailRecyClear());
    // Copy refusals are appended after the sender's outcomes, so they are counted as failures
    // below.
    outcomes.insert(outcomes.end(), refused.begin(), refused.end());

    // Delivered recipients leave the queue; the others stay for another try.
    int failed = 0;
    for (const TMailOutcome& outcome : outcomes) {
        if (outcome.Delivered) {
            // Delivered recipients are removed by address, and their attachment names are joined
            // with ", " for the result line.
            int index = queue.IndexOf(outcome.Address);
            queue.Delete(index);
            std::string names;
            for (const std::string& n : outcome.Attachments) names += (names.empty() ? "" : ", ") + n;
            lastSendLines_.push_back(
                Format(TranslateAplText(rstr_fmtmsg_MailSentTo).c_str(), outcome.Address.c_str(), names.c_str()));
        } else {
            ++failed;
            lastSendLines_.push_back(Format(TranslateAplText(rstr_fmtmsg_MailNotSentTo).c_str(),
                                            outcome.Address.c_str(), outcome.Error.c_str()));
        }
    }
    lastSendOutcomes_ = std::move(outcomes);
    // Once the queue is empty the captured root is dropped, and a later send takes the configured
    // root.
    if (queue.Count() == 0) sendRoot_.clear();
    UpdateEMailActions();
    if (OnShowFileList) OnShowFileList(lastSendLines_, TranslateAplText(rstrSendingResult));
    // Failures also raise a warning that lists every line, including the delivered ones.
    if (failed > 0) {
        std::string text;
        for (const std::string& line : lastSendLines_) text += (text.empty() ? "" : "\r\n") + line;
        ShowWarning(text, TranslateAplText(rstrSendingResult));
    }
    return failed;
}

std::vector<std::string> TDecoratedMainBaseForm_1::SendingJobLines() const {
    // Each recipient gives a blank line, an address heading and one line per queued file.
    std::vector<std::string> lines;
    const TFilesForEMail& queue = FilesForEMail();
    for (int i = 0; i < queue.Count(); ++i) {
        lines.push_back("");
        lines.push_back(Format(TranslateAplText(rstr_fmt_ToAddress).c_str(), queue.Address(i).c_str()));
        for (const std::string& file : queue.FileList(i)) lines.push_back(file);
    }
    return lines;
}

void TDecoratedMainBaseForm_1::ViewSendingJobs() {
    std::vector<std::string> lines = SendingJobLines();
    if (OnShowFileList) OnShowFileList(lines, TranslateAplText(rstr_stt_PreparedForSending));
}

bool TDecoratedMainBaseForm_1::DeletePreparedReports(bool confirm) {
    if (confirm && !Confirm(TranslateAplText(rstr_cnf_DelPreparedReports), TranslateAplText(rstrConfirmation)))
        return false;
    TFilesForEMail& queue = FilesForEMail();
    // Every queued file is deleted, ignoring errors, and then the queue is cleared.
    // CancelSendingJobs, by contrast, clears the queue but keeps the files.
    for (int i = 0; i < queue.Count(); ++i)
        for (const std::string& file : queue.FileList(i)) {
            std::error_code ec;
            fs::remove(file, ec);
        }
    queue.Clear();
    UpdateEMailActions();
    return true;
}

bool TDecoratedMainBaseForm_1::CancelSendingJobs(bool confirm) {
    if (confirm && !Confirm(TranslateAplText(rstr_cnf_DelJobsNotDelReports), TranslateAplText(rstrConfirmation)))
        return false;
    FilesForEMail().Clear();
    UpdateEMailActions();
    return true;
}

bool TDecoratedMainBaseForm_1::FolderItemEnabled(int folderKind) const {
    // Folder kind 1 is the fixed address folder and any other value is the send root; the item is
    // enabled only while that folder exists.
    std::string folder = folderKind == 1 ? EMailAddressFolder() : ReportSettings1.FldrSendRep;
    std::error_code ec;
    return !Trim(folder).empty() && fs::is_directory(folder, ec);
}

TMailOutcome TDecoratedMainBaseForm_1::SendFolderByEMail(int folderKind, const std::string& folder) {
    // An explicit folder wins over the kind; the address comes from GetEMailAddress and may be
    // empty.
    std::string chosen = !folder.empty() ? folder : folderKind == 1 ? EMailAddressFolder() : ReportSettings1.FldrSendRep;
    std::error_code ec;
    TMailOutcome outcome;
    outcome.Address = GetEMailAddress();
    if (Trim(chosen).empty() || !fs::is_directory(chosen, ec)) {
        outcome.Error = Format(TranslateAplText(rstr_fmtmsg_FldrNotExstsNotCrtd).c_str(), chosen.c_str());
        ShowInformation(outcome.Error, TranslateAplText(rstrSendingEMail));
        return outcome;
    }
    PrepareByEmail();
    TUnprepareGuard guard{*this};
    // The recipient goes into a copy of the message record, leaving messageTo_ as it was read from
    // the parameters.
    TEMailMessageToInfo to = *messageTo_;
    to.To = outcome.Address;
    outcome = _DlgSendingFilesByEMail_A(chosen, folderKind, *smtp_, *messageCom_, to, GetMailRecyClear(),
                                        GetMailToPack());
    lastSendOutcomes_ = {outcome};
    // Only the first attachment name appears in the success line.
    lastSendLines_ = {outcome.Delivered
                          ? Format(TranslateAplText(rstr_fmtmsg_MailSentTo).c_str(), outcome.Address.c_str(),
                                   outcome.Attachments.empty() ? "" : outcome.Attachments.front().c_str())
                          : Format(TranslateAplText(rstr_fmtmsg_MailFailed).c_str(), outcome.Address.c_str(),
                                   outcome.Error.c_str())};
    if (!outcome.Delivered)
        ShowWarning(lastSendLines_.front(), TranslateAplText(rstrSendingEMail));
    else if (OnShowFileList)
        OnShowFileList(lastSendLines_, TranslateAplText(rstrSendingResult));
    return outcome;
}

bool TDecoratedMainBaseForm_1::FormCloseQuery() {
    // Closing is refused while a run is in progress.
    if (running_) return false;
    UpdateEMailActions();
    TFilesForEMail& queue = FilesForEMail();
    if (queue.Count() == 0) return true;
    // With prepared jobs the operator chooses: Yes deletes the prepared files and jobs, No closes
    // without deleting, and Cancel keeps the window open.
    TMsgAnswer answer = ConfirmWithCancel(
        Format(TranslateAplText(rstr_fmtmsg_JobsCountOfSending1).c_str(), std::to_string(queue.Count()).c_str()) +
            "\r\n" + TranslateAplText(rstr_cnf_DelJobsNotDelReports1),
        TranslateAplText(rstrJobsStackOfSending));
    if (answer == TMsgAnswer::Cancel) return false;
    if (answer == TMsgAnswer::Yes) DeletePreparedReports(false);
    return true;
}

} // namespace hub
