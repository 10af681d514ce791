#include "FormReposit/uDecoratedMainBaseForm1.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ComUnits/uComFormGFG.h"
#include "ComUnits/uINIConfig.h"
#include "FormReposit/uEXLReportRules.h"
#include "outside/formlibs/uComFormLibs.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

extern char** environ;

namespace fs = std::filesystem;

namespace hub {

namespace {

constexpr double kOneSecond = 1.0 / kSecondsPerDay;

std::string DisplayName(const TRepCaptionItem& item) { return Format("[%d] %s", item.Position, item.Text.c_str()); }

// The viewer configured in Settings.ini ("COM_SETTINGS", "Viewer"), "xdg-open" when absent.
std::vector<std::string> ConfiguredViewer() {
    std::string command;
    try {
        command = Trim(SettingsIni().ReadString("COM_SETTINGS", "Viewer", ""));
    } catch (const std::exception&) {
    }
    std::vector<std::string> words;
    for (const std::string& word : SplitString(command, ' '))
        if (!word.empty()) words.push_back(word);
    if (words.empty()) words.push_back("xdg-open");
    return words;
}

// Sorted lists (saved, not saved) keep their lines in case-insensitive order without duplicates.
void InsertSorted(std::vector<std::string>& list, const std::string& line) {
    std::string key = AnsiUpperCase(line);
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [](const std::string& a, const std::string& k) { return AnsiUpperCase(a) < k; });
    if (it != list.end() && AnsiUpperCase(*it) == key) return;
    list.insert(it, line);
}

} // namespace

TDecoratedMainBaseForm_1::~TDecoratedMainBaseForm_1() { ReapViewers(); }

// ---------------------------------------------------------------- the list

void TDecoratedMainBaseForm_1::SelBtnClick() {
    for (auto& item : items_)
        if (item.Enabled) item.Checked = true;
}

void TDecoratedMainBaseForm_1::DisSelBtnClick() {
    for (auto& item : items_) item.Checked = false;
}

void TDecoratedMainBaseForm_1::InvertBtnClick() {
    for (auto& item : items_)
        if (item.Enabled) item.Checked = !item.Checked;
}

void TDecoratedMainBaseForm_1::RepItemBoxDblClick(int position) {
    if (position < 0 || position >= static_cast<int>(items_.size())) return;
    if (items_[position].Enabled) items_[position].Checked = !items_[position].Checked;
}

TRepCaptionItemList TDecoratedMainBaseForm_1::BuildRunList() const {
    TRepCaptionItemList list;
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
    switch (ReportSettings1.RepMode) {
    case 0: return TranslateAplText(rstr_to_View);
    case 2: return TranslateAplText(rstr_to_Prepare);
    default: return TranslateAplText(rstr_to_Save);
    }
}

// ---------------------------------------------------------------- showing and closing

void TDecoratedMainBaseForm_1::FormShow() {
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
    if (ViewerCommand.empty()) ViewerCommand = ConfiguredViewer();
}

void TDecoratedMainBaseForm_1::FormClose() {
    WritePeriod(SchemaName(), {GetPeriodStart(), GetPeriodEnd()}, DateOf(Clock()));
    TReportSettingsValues values = LoadReportSettings(FormName());
    if (ReportSettings1.ShortStyle)
        values.Shrt = "1";
    else
        values.Shrt.reset();
    SaveReportSettings(FormName(), values);
}

// ---------------------------------------------------------------- the run

void TDecoratedMainBaseForm_1::RunReports() {
    running_ = true;
    struct TClearRunning {
        bool& flag;
        ~TClearRunning() { flag = false; }
    } clearRunning{running_};

    TDateTime now = Clock();
    bool tooSoon = (runEnd_ != 0 && now - runEnd_ < kOneSecond) || (lastClick_ != 0 && now - lastClick_ < 0.3 * kOneSecond);
    lastClick_ = now;
    if (tooSoon) return;

    if (!CheckBeforeRun()) return;
    BeforeRun();
    sendRoot_ = ReportSettings1.FldrSendRep;
    perRecordEmail_ = ReportSettings1.ByEmailMode && !ReportSettings1.UseCurrentAddress;
    for (auto& list : results_) list.clear();
    lastRunAborted_ = false;

    TRepCaptionItemList runList = BuildRunList();
    if (!CheckParams(runList)) return;

    // The record source: every accessible client carries the mark "+".
    bool sourceOpen = OraQuery1.Active();
    if (sourceOpen && !ReportSettings1.UseCurrentRecord && !HasMarkedRecords()) {
        ShowInformation(TranslateAplText(rstr_msg_RecForRepsIsNotSel), TranslateAplText(rstrCheckParams));
        return;
    }
    if (ReportSettings1.UseCurrentRecord && (!sourceOpen || OraQuery1.IsEmpty())) {
        ShowWarning(TranslateAplText(rstr_msg_NoRecForReps), TranslateAplText(rstrReports));
        return;
    }
    int currentRow = sourceOpen ? OraQuery1.RecNo() : 0;
    bool filtered = false;
    if (sourceOpen && !ReportSettings1.UseCurrentRecord) {
        OraQuery1.SetFilter("RCHECK = '+'");
        OraQuery1.SetFiltered(true);
        filtered = true;
    }

    runStart_ = Clock();
    // A cancel asked for during an earlier run does not stop this one.
    ClearProgressCancel();
    try {
        try {
            int count = static_cast<int>(runList.size());
            for (int n = 0; n < count; ++n) {
                TRepCaptionItem& item = *runList[n];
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
        BuildSummary();
        perRecordEmail_ = false;
    } catch (const std::exception& e) {
        perRecordEmail_ = false;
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
            if (!ForceFolder(rs.FldrEmailAddr)) {
                folderWarning(rs.FldrEmailAddr);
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
    int row = OraQuery1.RecNo();
    bool found = OraQuery1.Locate("RCHECK", Variant("+"));
    if (row > 0) OraQuery1.MoveTo(row);
    return found;
}

std::string TDecoratedMainBaseForm_1::GetEMailAddress() {
    if (!presetAddress_.empty()) return presetAddress_;
    if (!ReportSettings1.UseCurrentAddress) {
        db::TField* field = OraQuery1.Active() ? OraQuery1.FindField("E_MAIL") : nullptr;
        return field ? Trim(field->AsString()) : std::string();
    }
    return Trim(ReportSettings1.CurrentEmail);
}

bool TDecoratedMainBaseForm_1::RunReportForRecords(TRepCaptionItem& item, int number, int count) {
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
    if (ReportSettings1.RepMode == 2 && !AcceptAddress(item)) return false;
    bool result = false;
    {
        TReportModuleRef module = FormReport(item);
        if (module) result = ProceedReport(item, module, count, number);
        if (!result) AddResultLine(rlNotCreated, item);
        // Releasing the reference frees the module.
    }
    return result;
}

TReportModuleRef TDecoratedMainBaseForm_1::FormReport(TRepCaptionItem& item) {
    ShowError("TDecoratedMainBaseForm_1.FormReport: function FormReport not override for \"" + DisplayName(item) +
              "\"");
    return {};
}

bool TDecoratedMainBaseForm_1::ProceedReport(TRepCaptionItem& item, const TReportModuleRef& module, int count,
                                             int number) {
    if (!module) throw EAssertionFailed("TDecoratedMainBaseForm_1.ProceedReport: rep=nil");
    if (module->IsEmpty()) {
        AddResultLine(rlNoData, item);
        return true;
    }
    const controls::TReportSettings& rs = ReportSettings1;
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
    reportFolder_ = ReportSettings1.FldrSavingRep;
    std::string fileName = BuildFileName(item.Position);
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
    int shownNumber = count == 1 ? 1 : number + 1;
    if (OnViewReport)
        OnViewReport(module->GetSavedFileName(), shownNumber, count);
    else
        StartViewer(module->GetSavedFileName());
    return true;
}

bool TDecoratedMainBaseForm_1::SaveReportForSending(TRepCaptionItem& item, const TReportModuleRef& module) {
    AddResultLine(rlNotSaved, item, TranslateAplText(rstr_msg_EMailModeNotAvailable));
    return false;
}

void TDecoratedMainBaseForm_1::ReapViewers() {
    for (auto it = viewerPids_.begin(); it != viewerPids_.end();) {
        int status = 0;
        if (waitpid(*it, &status, WNOHANG) != 0)
            it = viewerPids_.erase(it);
        else
            ++it;
    }
}

void TDecoratedMainBaseForm_1::StartViewer(const std::string& fileName) {
    ReapViewers();
    std::vector<std::string> words = ViewerCommand.empty() ? ConfiguredViewer() : ViewerCommand;
    words.push_back(fileName);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_ViewerNotStarted).c_str(), words[0].c_str(),
                               fileName.c_str(), std::strerror(rc)));
    viewerPids_.push_back(pid);
}

std::string TDecoratedMainBaseForm_1::BuildFileName(int position) {
    std::string text = position >= 0 && position < static_cast<int>(items_.size()) ? items_[position].Text : "";
    std::string folder = IncludeTrailingPathDelimiter(reportFolder_);
    std::string path = folder + CleanFileNamePart(text) + (GetExportType() == 0 ? ".xlsx" : ".xlsm");
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::string TDecoratedMainBaseForm_1::FirstFreeFileName(const std::string& fileName) {
    std::error_code ec;
    if (!fs::exists(fileName, ec)) return fileName;
    std::string ext = ExtractFileExt(fileName);
    std::string stem = fileName.substr(0, fileName.size() - ext.size());
    for (long n = 0;; ++n) {
        std::string candidate = stem + std::to_string(n) + ext;
        if (!fs::exists(candidate, ec)) return candidate;
    }
}

std::string TDecoratedMainBaseForm_1::ResultLine(const TRepCaptionItem& item, const std::string& extra) const {
    std::string wrapped = Trim(extra);
    if (!wrapped.empty()) wrapped = "<" + wrapped + ">";
    return item.Text + "\t" + item.RecordCaption + " " + wrapped;
}

void TDecoratedMainBaseForm_1::AddResultLine(TRunResultList list, const TRepCaptionItem& item,
                                             const std::string& extra) {
    std::string line = ResultLine(item, extra);
    if (list == rlSaved || list == rlNotSaved)
        InsertSorted(results_[list], line);
    else
        results_[list].push_back(line);
}

std::vector<std::string> TDecoratedMainBaseForm_1::BuildSummary() {
    lastResults_ = results_;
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
    if (!lines.empty() && OnShowFileList) OnShowFileList(lines, TranslateAplText(rstrReportsResult));
    return lines;
}

} // namespace hub
