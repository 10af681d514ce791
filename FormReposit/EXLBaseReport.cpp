/*
 * Runs a spreadsheet report module on an EXL report component. InitModule sets the defaults and
 * puts its own handlers in front of the component's progress and after-build events, and in
 * formula mode also its before-build and cell-value events. It keeps each previous handler and
 * calls it afterwards. Prepare, or the first Show or SaveToFile, fills the header dictionary with
 * the title, period, report time and formatted resource entries. Show builds on screen, while
 * SaveToFile builds into a temporary workbook and moves it onto the target. The helpers edit
 * bands, cells, columns and number formats on the template sheet, the built result sheet or both,
 * and Built, set by the after-build handler, decides which.
 */
#include "FormReposit/EXLBaseReport.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "ComUnits/uEXLMyCellsParser.h"
#include "ComUnits/uINIConfig.h"
#include "outside/formlibs/uComFormLibs.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace fs = std::filesystem;

namespace hub {

TEXLBaseReportDM::TEXLBaseReportDM(const std::string& name) : TZOLBaseDM(name) {}

TEXLBaseReportDM::~TEXLBaseReportDM() = default;

// EXLReport must already be set by the creation code, or the assertion fails. ResPrefix keeps a
// value set before, while FmtPrefix is always reset to "fmt".
void TEXLBaseReportDM::InitModule() {
    TZOLBaseDM::InitModule();
    if (ResPrefix.empty()) ResPrefix = "res";
    FmtPrefix = "fmt";
    LastBuiltRow = LastBuiltRow2 = -1;
    Built = false;
    Prepared = false;
    PrintOn = false;
    SaveFileName.clear();
    PrintCopies = 1;
    PrinterIndex = -1;
    DateTimeFormat = ModuleDateTimeFormat();
    Assert(EXLReport != nullptr, "TEXLBaseReportDM: EXLReport = nil\r\nSet in OnCreate\r\n");

    EXLReport->SetOwner(this);
    // A long build keeps the window responsive and stops at the operator's cancel.
    EXLReport->OnProgress = [](xlsx::TEXLReport&, int) {
        if (!PumpProgress()) throw ETerminated(kUserBreak);
    };
    // The component's previous handler is saved and called from AfterBuildHandler, so a handler
    // set before InitModule keeps working.
    savedAfterBuild_ = EXLReport->OnAfterBuild;
    EXLReport->OnAfterBuild = [this](xlsx::TEXLReport&, int lastRow, int secondRow) {
        AfterBuildHandler(lastRow, secondRow);
    };
    if (FormulaMode) {
        savedBeforeBuild_ = EXLReport->OnBeforeBuild;
        savedSetCellValue_ = EXLReport->OnSetCellValue;
        EXLReport->OnBeforeBuild = [this](xlsx::TEXLReport& sender) { BeforeBuildHandler(sender); };
        EXLReport->OnSetCellValue = [this](xlsx::TEXLReport& sender, Variant& value, xlsx::TWorksheet& sheet,
                                           xlsx::TEXLReportBand& band, int col, int row, int templRow) {
            CellValueHandler(sender, value, sheet, band, col, row, templRow);
        };
    }
    formatItems_.clear();
    formatSources_.clear();

    // Only the template's file name is kept; the template is then looked for in ReportTemplates
    // beside the executable.
    TemplateFolder = IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(ExeFolder()) + "ReportTemplates");
    SetTemplateName(ExtractFileName(EXLReport->Template()));

    for (const char* field : {"Title", "DT1", "DT2", "DTReport", "DateCaption"}) AddFieldToDict(field, "");
}

void TEXLBaseReportDM::DoneModule() {
    formatItems_.clear();
    formatSources_.clear();
    TZOLBaseDM::DoneModule();
}

std::string TEXLBaseReportDM::DateTimeText(TDateTime value) const { return FormatDateTime(DateTimeFormat, value); }

// Equal dates are accepted. A start after the end raises an exception showing both dates in the
// module's format, and the period stays as it was.
void TEXLBaseReportDM::SetPeriod(TDateTime dt1, TDateTime dt2) {
    if (dt1 > dt2)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_ErrPeriod).c_str(), DateTimeText(dt1).c_str(),
                               DateTimeText(dt2).c_str()));
    TZOLBaseDM::SetPeriod(dt1, dt2);
}

void TEXLBaseReportDM::RegisterDictionary() {}

// Only in formula mode. For a FormulaLocal of "=IF(A2=A2,A3,A4)", "(" is at index 3, so the name
// is the 2 characters after "=", which is "IF". The test cell is cleared afterwards.
void TEXLBaseReportDM::BeforeBuildHandler(xlsx::TEXLReport& sender) {
    if (FormulaMode) {
        // The spreadsheet gives the formula back in its own language; the text before "(" is IF.
        auto cell = sender.TemplateSheet().Range("A1");
        cell.SetFormula("=IF(A2=A2,A3,A4)");
        std::string local = cell.FormulaLocal();
        auto open = local.find('(');
        LocalIFName = local.substr(local.empty() || local[0] != '=' ? 0 : 1,
                                   open == std::string::npos ? std::string::npos : open - (local[0] == '=' ? 1 : 0));
        cell.ClearContents();
    }
    if (savedBeforeBuild_) savedBeforeBuild_(sender);
}

void TEXLBaseReportDM::CellValueHandler(xlsx::TEXLReport& sender, Variant& value, xlsx::TWorksheet& sheet,
                                        xlsx::TEXLReportBand& band, int col, int row, int templRow) {
    // Only string values holding IF( in any case are changed: every ";" becomes the locale's list
    // separator and every IF( becomes the local IF name. With separator "," and local name IF,
    // "=if(A1>0;1;2)" becomes "=IF(A1>0,1,2)". The saved handler then sees the changed value.
    if (FormulaMode && value.IsString()) {
        std::string text = value.AsString();
        if (UpperCase(text).find("IF(") != std::string::npos) {
            text = StringReplaceAll(text, ";", std::string(1, FormatSettings().ListSeparator));
            std::string out;
            for (size_t i = 0; i < text.size();) {
                if (i + 3 <= text.size() && UpperCase(text.substr(i, 3)) == "IF(") {
                    out += LocalIFName + "(";
                    i += 3;
                } else {
                    out += text[i++];
                }
            }
            value = Variant(out);
        }
    }
    if (savedSetCellValue_) savedSetCellValue_(sender, value, sheet, band, col, row, templRow);
}

void TEXLBaseReportDM::SetTitle(const std::string& title) {
    Title = title;
    if (EXLReport) EXLReport->Caption = title;
}

std::string TEXLBaseReportDM::GetDateCaption() {
    return Format(TranslateAplText(rrstr_fmt_Period).c_str(), DateTimeText(DT1).c_str(), DateTimeText(DT2).c_str());
}

// The sheet name is read before SetTemplate and set again after it, so changing the template keeps
// the chosen sheet.
void TEXLBaseReportDM::SetTemplateName(const std::string& name) {
    TemplateName = name;
    std::string sheet = EXLReport->TemplSheet();
    std::string folder = Trim(IncludeTrailingPathDelimiter(GetTemplatePath()));
    EXLReport->SetTemplate(folder + TemplateName);
    EXLReport->SetTemplSheet(sheet);
}

void TEXLBaseReportDM::BeforeFillHeader() {}
void TEXLBaseReportDM::PrepareData() {}
void TEXLBaseReportDM::BeforeShow() {}
void TEXLBaseReportDM::AfterShow() {}

void TEXLBaseReportDM::ShowNoDataMessage() {
    ShowInfoMsg(TranslateAplText(rstrNoDataOnReps), Title.empty() ? std::string() : Title);
}

std::string TEXLBaseReportDM::GetTemplatePath() { return TemplateFolder; }

// Records where the build ended, for GetRowInReport, and sets Built, which stops later column
// edits from reaching the result sheet. The report time is fixed here, so a later FillHeader
// writes the build time to DTReport rather than the current time.
void TEXLBaseReportDM::AfterBuildHandler(int lastRow, int secondRow) {
    LastBuiltRow = lastRow;
    LastBuiltRow2 = secondRow;
    Built = true;
    if (savedAfterBuild_) savedAfterBuild_(*EXLReport, lastRow, secondRow);
    if (auto* sheet = EXLReport->ResultSheet()) sheet->SetActiveCell("A1");
    ReportTimeFixed = true;
    ReportTime = Now();
}

void TEXLBaseReportDM::Prepare() {
    PrepareData();
    FillHeader();
}

// The subclass hook runs first, so it can change Title or the period before they are written.
// Silent clears the component's alert and progress options.
void TEXLBaseReportDM::FillHeader() {
    BeforeFillHeader();
    AddFieldToDict("Title", Title);
    AddFieldToDict("DT1", DateTimeText(DT1));
    AddFieldToDict("DT2", DateTimeText(DT2));
    AddFieldToDict("DTReport", DateTimeText(ReportTimeFixed ? ReportTime : Now()));
    AddFieldToDict("DateCaption", GetDateCaption());
    PrepareFormatEntries();
    Prepared = true;
    if (Silent) EXLReport->Options &= ~(xlsx::xroDisplayAlerts | xlsx::xroShowProgress);
}

// The candidates are dictionary entries whose name starts with ResPrefix+FmtPrefix ("resfmt" by
// default, in any case) and whose value holds "%". Of these, only entries for which
// MakeFormatSource returns a field are registered. The base returns null, so nothing is registered
// unless a subclass overrides it; "resfmtTotal" = "Total: %s" with a source field would be.
void TEXLBaseReportDM::PrepareFormatEntries() {
    RegisterDictionary();
    formatItems_.clear();
    formatSources_.clear();
    std::string prefix = ResPrefix + FmtPrefix;
    auto& dict = EXLReport->Dictionary();
    for (int i = 0; i < dict.Count(); ++i) {
        auto& item = dict.Items(i);
        if (!StartsText(prefix, item.FieldName) || item.Value.find('%') == std::string::npos) continue;
        if (db::TField* source = MakeFormatSource(item)) {
            formatItems_.push_back(item.FieldName);
            formatSources_.push_back(source);
        }
    }
    // Hooked once per report component: a second run must not wrap its own hook again (the wrapper
    // would then call itself for ever).
    if (!formatItems_.empty() && hookedReport_ != EXLReport) {
        hookedReport_ = EXLReport;
        savedDictValue_ = EXLReport->OnDictionaryValue;
        EXLReport->OnDictionaryValue = [this](xlsx::TEXLReport& sender, const std::string& fieldName, Variant& value) {
            OnDictionaryValue(sender, fieldName, value);
        };
    }
}

// Only the first registered entry whose name matches in any case is formatted; the saved handler
// then runs for every name.
void TEXLBaseReportDM::OnDictionaryValue(xlsx::TEXLReport& sender, const std::string& fieldName, Variant& value) {
    for (size_t i = 0; i < formatItems_.size(); ++i) {
        if (!AnsiSameText(formatItems_[i], fieldName)) continue;
        if (auto* item = sender.Dictionary().FindField(fieldName); item && formatSources_[i])
            ApplyFormat(*item, *formatSources_[i], value);
        break;
    }
    if (savedDictValue_) savedDictValue_(sender, fieldName, value);
}

db::TField* TEXLBaseReportDM::MakeFormatSource(xlsx::TEXLDictionaryItem&) { return nullptr; }

void TEXLBaseReportDM::ApplyFormat(xlsx::TEXLDictionaryItem& item, db::TField& source, Variant& value) {
    // The entry's text is the format; only "%s" takes the value (other "%" signs stay as they are).
    std::string text = item.Value;
    // Only the first "%s" takes the field text: "Total: %s rub" with field text 12 gives "Total:
    // 12 rub". A text without "%s" is returned as it is.
    auto pos = text.find("%s");
    std::string fieldText = source.AsString();
    value = Variant(pos == std::string::npos ? text : text.substr(0, pos) + fieldText + text.substr(pos + 2));
}

void TEXLBaseReportDM::AddFieldToDict(xlsx::TEXLReport* report, const std::string& fieldName, const std::string& value) {
    Assert(report != nullptr, "TEXLBaseReportDM.AddFieldToDict: exlRep = nil");
    Assert(!fieldName.empty(), "TEXLBaseReportDM.AddFieldToDict: FieldName is not defined");
    report->Dictionary().Add(fieldName, value);
}

void TEXLBaseReportDM::AddFieldToDict(const std::string& fieldName, const std::string& value) {
    AddFieldToDict(EXLReport, fieldName, value);
}

void TEXLBaseReportDM::AddResFieldToDict(const std::string& name, const std::string& value) {
    AddFieldToDict(ResPrefix + name, value);
}

// A name that is not in the dictionary is skipped, so deleting it twice is no error.
void TEXLBaseReportDM::DelFieldToDict(xlsx::TEXLReport* report, const std::string& fieldName) {
    Assert(report != nullptr, "TEXLBaseReportDM.DelFieldToDict: exlRep = nil");
    Assert(!fieldName.empty(), "TEXLBaseReportDM.DelFieldToDict: FieldName is not defined");
    if (report->Dictionary().FindField(fieldName)) report->Dictionary().Remove(fieldName);
}

void TEXLBaseReportDM::DelFieldToDict(const std::string& fieldName) { DelFieldToDict(EXLReport, fieldName); }

void TEXLBaseReportDM::DelResFieldToDict(const std::string& name) { DelFieldToDict(ResPrefix + name); }

// Names are compared exactly, case included. The first match is returned, or null when there is
// none.
xlsx::TEXLReportBand* TEXLBaseReportDM::FindBand(const std::string& name) {
    auto& bands = EXLReport->Bands();
    for (int i = 0; i < bands.Count(); ++i)
        if (bands.Items(i).Name() == name) return &bands.Items(i);
    return nullptr;
}

void TEXLBaseReportDM::DeleteBand(const std::string& name) {
    auto* band = FindBand(name);
    Assert(band != nullptr, "\"" + name + "\" band is not found\r\n");
    EXLReport->Bands().Delete(EXLReport->Bands().IndexOf(band));
}

// The footer's name is copied before the group band is deleted. A named footer that cannot be
// found is skipped.
void TEXLBaseReportDM::DeleteGroup(const std::string& name) {
    auto* band = FindBand(name);
    Assert(band != nullptr, "TEXLBaseReportDM.DeleteGroup: \"" + name + "\" is not exists");
    std::string footer = band->FooterBand;
    EXLReport->Bands().Delete(EXLReport->Bands().IndexOf(band));
    if (!footer.empty())
        if (auto* footerBand = FindBand(footer)) EXLReport->Bands().Delete(EXLReport->Bands().IndexOf(footerBand));
}

// Works only for summary bands after the build. A row keeps its distance from the band's bottom,
// counted back from LastBuiltRow: with LastBuiltRow 120, band bottom 30 and row 28 the result is
// 118. Any other case warns and returns -1.
int TEXLBaseReportDM::GetRowInReport(int row, xlsx::TEXLReportBand* band) {
    Assert(band != nullptr, "TEXLBaseReportDM.GetRowInReport: ABand = nil");
    if (band->BandType != xlsx::xlrbtSummary) {
        ShowWarningMsg("TEXLBaseReportDM.GetRowInReport: Implementation while only for BandType = xlrbtSummary");
        return -1;
    }
    if (!Built) {
        ShowWarningMsg(
            "TEXLBaseReportDM.GetRowInReport: RowInReport definition after creation of report - OnAfterBuild");
        return -1;
    }
    return LastBuiltRow - (band->GetRangeBottom() - row);
}

// The result sheet, when there is one, is done before the template sheet.
void TEXLBaseReportDM::ForBothSheets(const std::function<void(xlsx::TWorksheet&)>& fn) {
    if (auto* result = EXLReport->ResultSheet()) fn(*result);
    fn(EXLReport->TemplateSheet());
}

// A single value goes only to the range's first cell on each sheet. An array fills the range's
// cells in row or column order and stops when either the elements or the cells run out.
void TEXLBaseReportDM::SetRangeValues(const std::string& range, const Variant& values, bool byColumns) {
    ForBothSheets([&](xlsx::TWorksheet& sheet) {
        if (!values.IsArray()) {
            std::string first, last;
            SplitRangeAddr(range, first, last);
            sheet.Range(first).SetValue(values);
            return;
        }
        const auto& elements = values.Elements();
        size_t i = 0;
        int row = 0, col = 0;
        while (i < elements.size() &&
               (byColumns ? NextCellByColumns(range, row, col) : NextCellByRows(range, row, col)))
            sheet.Cells(row, col).SetValue(elements[i++]);
    });
}

// An empty value writes nothing. An array is joined with line breaks, with null or empty elements
// as empty lines, so ["a", null, "b"] gives three lines "a", "" and "b".
void TEXLBaseReportDM::SetCellValue(const std::string& cell, const Variant& value) {
    if (value.IsEmpty()) return;
    Variant written = value;
    if (value.IsArray()) {
        std::string text;
        bool first = true;
        for (const auto& e : value.Elements()) {
            if (!first) text += "\n";
            first = false;
            text += e.IsEmptyOrNull() ? std::string() : e.AsString();
        }
        written = Variant(text);
    }
    ForBothSheets([&](xlsx::TWorksheet& sheet) { sheet.Range(cell).SetValue(written); });
}

// The template column is always deleted, but the result sheet's only before the build, so a built
// result keeps its layout.
void TEXLBaseReportDM::DeleteColumn(const std::string& letters) {
    int col = ColumnLetterToIndex(letters);
    Assert(col > 0, "TEXLBaseReportDM.DeleteColumn: \"" + letters + "\" is not a column");
    EXLReport->TemplateSheet().Range(letters + "1").EntireColumn().Delete();
    if (!Built)
        if (auto* result = EXLReport->ResultSheet()) result->Range(letters + "1").EntireColumn().Delete();
}

void TEXLBaseReportDM::InsertColumns(const std::string& letters, int count) {
    // Any column of the sheet, not only the first 256 that ColumnLetterToIndex knows.
    int col = xlsx::ColumnNumber(letters);
    Assert(col > 0, "TEXLBaseReportDM.InsertColumns: \"" + letters + "\" is not a column");
    if (count <= 0) return;
    EXLReport->TemplateSheet().InsertColumns(col, count);
    if (!Built)
        if (auto* result = EXLReport->ResultSheet()) result->InsertColumns(col, count);
}

// With a result sheet the parser writes there and also receives the template sheet; without one it
// writes to the template alone.
void TEXLBaseReportDM::SetCellsOfParser(const std::string& range, const TMyCellsParser& parser) {
    auto* result = EXLReport->ResultSheet();
    if (result)
        hub::SetCellsOfParser(*result, range, parser, &EXLReport->TemplateSheet());
    else
        hub::SetCellsOfParser(EXLReport->TemplateSheet(), range, parser);
}

// Needs a built report; the text it returns comes from FillBlockFromDataSet.
std::string TEXLBaseReportDM::FillBlock(const std::string& range, db::TDataSet& dataSet) {
    auto* result = EXLReport->ResultSheet();
    Assert(result != nullptr, "TEXLBaseReportDM.FillBlock: the report is not built");
    return FillBlockFromDataSet(*result, range, dataSet, this);
}

std::string TEXLBaseReportDM::BuildNumberFormat(int digits) const { return BuildNumberFormatCode(digits); }

void TEXLBaseReportDM::SetRangeNumberFormat(const std::string& cell1, const std::string& cell2, int kind) {
    ApplyNumberFormat(cell1, cell2, kind, true);
}

void TEXLBaseReportDM::SetBuiltRangeNumberFormat(const std::string& cell1, const std::string& cell2, int kind) {
    ApplyNumberFormat(cell1, cell2, kind, false);
}

// An unknown kind returns before anything is written. With cell1 "A1,C1" and cell2 "C5", the areas
// are A1 and the range joined from C1 to C5. SetRangeNumberFormat also formats the template, while
// SetBuiltRangeNumberFormat formats the result sheet only and does nothing before the build.
void TEXLBaseReportDM::ApplyNumberFormat(const std::string& cell1, const std::string& cell2, int kind,
                                         bool templateToo) {
    std::string code;
    switch (kind) {
    case nfkGeneral: code = "General"; break;
    case nfkAmount: code = BuildNumberFormat(DigitsAmount); break;
    case nfkCurrency: code = BuildNumberFormat(DigitsCurrency); break;
    case nfkCost: code = BuildNumberFormat(DigitsCost); break;
    default: return;
    }
    // Several areas may be given, separated by ";" or the list separator; a second cell makes the
    // rectangle from the (last) first area to it.
    std::vector<std::string> areas;
    for (auto& part : SplitString(StringReplaceAll(cell1, ",", ";"), ';'))
        if (!Trim(part).empty()) areas.push_back(Trim(part));
    if (!cell2.empty() && !areas.empty()) {
        std::string first, last;
        SplitRangeAddr(areas.back(), first, last);
        areas.back() = JoinRangeAddr(first, Trim(StringReplaceAll(cell2, ";", "")));
    }
    auto apply = [&](xlsx::TWorksheet& sheet) {
        for (const auto& area : areas) sheet.Range(area).SetNumberFormat(code);
    };
    if (templateToo)
        ForBothSheets(apply);
    else if (auto* result = EXLReport->ResultSheet())
        apply(*result);
}

// True without a report component or dataset, or when the dataset is closed or empty; Show and
// SaveToFile then only show the no-data message.
bool TEXLBaseReportDM::IsEmpty() {
    auto* ds = EXLReport ? EXLReport->DataSet() : nullptr;
    return ds == nullptr || !ds->Active() || ds->IsEmpty();
}

// A copy count below 1 changes nothing, so printing stays as it was set before. Counts above 32767
// are cut to 32767.
void TEXLBaseReportDM::SetPrintParams(int copies, int printerIndex) {
    if (copies < 1) return;
    PrintOn = true;
    PrintCopies = copies > 32767 ? 32767 : copies;
    PrinterIndex = printerIndex;
}

void TEXLBaseReportDM::CopyPrintSettings() {
    EXLReport->PrintSettings.Print = PrintOn;
    EXLReport->PrintSettings.Copies = PrintCopies;
    // No printer list on this platform: the index only tells the default printer from another one.
    EXLReport->PrintSettings.PrinterName = PrinterIndex == -1 ? std::string() : std::to_string(PrinterIndex);
}

// The header is filled here only when Prepare has not run. An empty report shows a message instead
// of being built, and AfterShow runs in both cases.
void TEXLBaseReportDM::Show() {
    CopyPrintSettings();
    if (!Prepared) FillHeader();
    BeforeShow();
    if (IsEmpty())
        ShowNoDataMessage();
    else
        EXLReport->Show("");
    AfterShow();
}

// Rejects blank names, paths ending without a name, and names starting with "." such as ".xlsx".
// Unless NoDeleteBeforeSave is set, the old target is removed first, and a failed removal is
// ignored.
bool TEXLBaseReportDM::Save(const std::string& fileName) {
    std::string cleaned = SanitizeFileName(fileName);
    std::string namePart = ExtractFileName(cleaned);
    if (Trim(cleaned).empty() || namePart.empty() || namePart[0] == '.')
        throw Exception(Format("%s.Save: \"%s\" file is not define", EXLReport->Name.c_str(), fileName.c_str()));
    if (!NoDeleteBeforeSave) {
        std::error_code ec;
        fs::remove(fs::path(Trim(cleaned)), ec);
    }
    SaveFileName = cleaned;
    return SaveToFile();
}

// SavedFileName is set only on success and cleared when there is no data. A missing target folder
// gives a warning and false.
bool TEXLBaseReportDM::SaveToFile() {
    std::string folder = ExtractFilePath(SaveFileName);
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(fs::path(folder), ec)) {
        ShowWarningMsg(Format(TranslateAplText(rstr_fmtmsg_FldrNotExsts).c_str(), folder.c_str()));
        return false;
    }
    CopyPrintSettings();
    if (!Prepared) FillHeader();
    if (IsEmpty()) {
        ShowNoDataMessage();
        SavedFileName.clear();
        return false;
    }
    // The workbook is built under a temporary name and only a complete file is moved onto the
    // target. It takes the target's workbook extension, so the content matches the name the
    // operator sees; any other target extension falls back to the template's.
    std::string tempFolder = GetRepTempFolder();
    std::string ext = ExtractFileExt(SaveFileName);
    // A target "out.xlsm" keeps ".xlsm", while a target "out.xls" takes the template's extension,
    // or ".xlsx" when the template has none.
    if (!AnsiSameText(ext, ".xlsx") && !AnsiSameText(ext, ".xlsm")) ext = ExtractFileExt(EXLReport->Template());
    if (ext.empty()) ext = ".xlsx";
    std::string pattern = tempFolder + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkstemp creates a file with a unique name. It is closed and removed at once, so only its
    // name is used, with the extension added.
    int fd = mkstemp(buf.data());
    if (fd < 0) throw Exception("cannot create a temporary file in \"" + tempFolder + "\"");
    close(fd);
    std::string stem(buf.data());
    fs::remove(fs::path(stem), ec);
    std::string tempName = stem + ext;
    try {
        EXLReport->Show(tempName);
    } catch (...) {
        fs::remove(fs::path(tempName), ec);
        throw;
    }
    // A workbook written with another extension than asked is still found by its stem.
    std::string written;
    // When several entries share the stem, the last one found is taken.
    for (const auto& entry : fs::directory_iterator(tempFolder, ec))
        if (entry.path().stem() == fs::path(stem).filename()) written = entry.path().string();
    if (written.empty()) throw Exception("the workbook \"" + tempName + "\" was not written");
    // A failed rename, e.g. across volumes, falls back to copying. In that case the temporary
    // workbook is removed whether or not the copy worked, and the copy or rename error is
    // reported.
    fs::rename(written, SaveFileName, ec);
    if (ec) {
        // Another volume: copy beside the target, then rename there, so the target is never partial.
        std::string beside = SaveFileName + ".part";
        std::error_code ec2;
        fs::copy_file(written, beside, fs::copy_options::overwrite_existing, ec2);
        if (!ec2) fs::rename(beside, SaveFileName, ec2);
        fs::remove(written, ec);
        if (ec2) {
            fs::remove(beside, ec);
            throw Exception("cannot move the workbook onto \"" + SaveFileName + "\": " + ec2.message());
        }
    }
    SavedFileName = SaveFileName;
    return true;
}

bool TEXLBaseReportDM::HasComponent(const std::string& name) const { return FindComponent(name) != nullptr; }

// Returns null when no component has the name or the component is not a dataset.
db::TDataSet* TEXLBaseReportDM::FindDataSet(const std::string& name) {
    return dynamic_cast<db::TDataSet*>(FindComponent(name));
}

} // namespace hub
