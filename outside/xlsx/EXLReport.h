// TEXLReport, the workbook template filler of a report module: it reads the template sheet, copies
// its bands (title, group headers and footers, data, summary) into a new sheet while walking the
// dataset, fills the template's cell references from the dataset and the dictionary, raises the
// build events, and writes the result as the only sheet of a new workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "outside/db/DataSet.h"
#include "outside/rtl/Variant.h"
#include "outside/xlsx/CellRef.h"
#include "outside/xlsx/ComponentOwner.h"
#include "outside/xlsx/Workbook.h"
#include "outside/xlsx/Worksheet.h"

namespace hub::xlsx {

enum TEXLReportBandType {
    xlrbtTitle = 0,
    xlrbtGroupHeader = 1,
    xlrbtMasterData = 2,
    xlrbtGroupFooter = 6,
    xlrbtSummary = 7,
};

class TEXLReport;
class TEXLReportBands;

class TEXLReportBand {
public:
    const std::string &Name() const { return name_; }
    void SetName(const std::string &name) { name_ = name; }
    // The A1 range of the band on the template sheet ("A1:N7").
    std::string Range() const { return RangeName(rect_); }
    // Sets the range; throws Exception naming the band and the text when it is no cell range.
    void SetRange(const std::string &text);
    const TCellRect &Rect() const { return rect_; }
    void SetRect(const TCellRect &rect) { rect_ = rect; }
    TEXLReportBandType BandType = xlrbtTitle;
    int GroupID = 0;
    std::string FieldName;  // grouping field of a group header
    std::string FooterBand; // name of the footer band of a group header ("" for none)
    // Links a group header to its footer band (null unlinks).
    void SetFooter(const TEXLReportBand *footer) { FooterBand = footer ? footer->Name() : ""; }
    int GetRangeTop() const { return rect_.Row1; }
    int GetRangeBottom() const { return rect_.Row2; }
    // Position among the bands ordered by their first template row, from 0.
    int GetIndex() const;

private:
    friend class TEXLReportBands;
    TEXLReportBands *owner_ = nullptr;
    std::string name_;
    TCellRect rect_{1, 1, 1, 1};
};

// The bands of a report, ordered by their first template row.
class TEXLReportBands {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TEXLReportBand &Items(int index);
    TEXLReportBand &operator[](int index) { return Items(index); }
    // Adds a band; the range is checked as SetRange checks it.
    TEXLReportBand &Add(const std::string &name, const std::string &range, TEXLReportBandType type,
                        int groupId = 0, const std::string &fieldName = "",
                        const std::string &footerBand = "");
    void Delete(int index);
    // Band by name (case ignored), or null.
    TEXLReportBand *Find(const std::string &name);
    int IndexOf(const TEXLReportBand *band) const;
    // Moves the bands with a template change (rows or columns inserted or deleted).
    void ApplyShift(const TSheetShift &shift);

    // Restores the order by first template row (after a range change).
    void Sort();

private:
    std::vector<std::unique_ptr<TEXLReportBand>> items_;
};

struct TEXLDictionaryItem {
    std::string FieldName;
    std::string Value;
};

// Named texts that template cells refer to as "#Name"; names are matched ignoring case.
class TEXLDictionary {
public:
    // Adds an item, or sets the value of the item of that name when it exists.
    TEXLDictionaryItem &Add(const std::string &name, const std::string &value = "");
    // The item; throws Exception naming the missing name.
    TEXLDictionaryItem &FieldByName(const std::string &name);
    TEXLDictionaryItem *FindField(const std::string &name);
    int Count() const { return static_cast<int>(items_.size()); }
    TEXLDictionaryItem &Items(int index) { return *items_.at(index); }
    void Delete(int index);
    void Remove(const std::string &name);
    // Changes whenever an item is added or deleted (not when a value changes): a build keeps the
    // item it found for a name until then.
    uint64_t Version() const { return version_; }

private:
    uint64_t version_ = 0;
    std::vector<std::unique_ptr<TEXLDictionaryItem>> items_;
    // Items by upper-cased name: a build looks a name up for every cell that shows it, and the
    // standard dictionary alone holds hundreds of names. An item's name is fixed once added.
    std::unordered_map<std::string, TEXLDictionaryItem *> index_;
};

struct TEXLPrintSettings {
    bool Print = false;
    std::string PrinterName;
    int Copies = 1;
};

// Options of the component; a silent module switches off the first and the third.
enum TEXLReportOption : uint32_t {
    xroDisplayAlerts = 1u << 0, // messages of the component
    xroOpenResult = 1u << 1,    // an on-screen build keeps the result for showing
    xroShowProgress = 1u << 2,  // progress of the build
};

class TEXLReport {
public:
    TEXLReport();
    ~TEXLReport();
    TEXLReport(const TEXLReport &) = delete;
    TEXLReport &operator=(const TEXLReport &) = delete;

    // The component's name, used in error texts ("EXLRptMain").
    std::string Name = "EXLReport";

    // Template workbook path; setting it clears the sheet name and drops a loaded template.
    const std::string &Template() const { return template_; }
    void SetTemplate(const std::string &path);
    // Uses a template already in memory (its source name stands for the path in messages).
    void SetTemplateBook(std::unique_ptr<TWorkbook> book);
    const std::string &TemplSheet() const { return templSheet_; }
    void SetTemplSheet(const std::string &name);

    hub::db::TDataSet *DataSet() const { return dataSet_; }
    void SetDataSet(hub::db::TDataSet *dataSet) { dataSet_ = dataSet; }
    // The module whose other datasets template cells and cell parsers may name.
    TComponentOwner *Owner() const { return owner_; }
    void SetOwner(TComponentOwner *owner) { owner_ = owner; }

    std::string Caption;
    TEXLPrintSettings PrintSettings;
    uint32_t Options = xroDisplayAlerts | xroOpenResult | xroShowProgress;
    // Rows of one sheet; a longer build goes on in further sheets "<sheet> (2)", ... that repeat the title
    // band.
    int MaxRowsPerSheet = kMaxRows;
    // Deflate level of the sheet data when writing (1 fastest).
    int CompressionLevel = 1;

    TEXLDictionary &Dictionary() { return dictionary_; }
    TEXLReportBands &Bands() { return bands_; }

    // The template sheet (the template is read on first use); throws naming the file and the sheet.
    TWorksheet &TemplateSheet();
    // The sheet being built (created when the build starts; before that the operations of the
    // modules on it have nothing to act on and it is null).
    TWorksheet *ResultSheet() { return result_; }
    // The workbook being built, or null.
    TWorkbook *ResultWorkbook() { return resultBook_.get(); }
    // Repeats the columns col1..col2 (1-based) on every printed page of the sheet being built,
    // beside the title rows it repeats already; a no-op before the build starts.
    void SetPrintTitleColumns(int col1, int col2);
    bool Built() const { return built_; }

    // Builds the report; with a file name, writes it there (".xlsm" macro-enabled, otherwise .xlsx).
    void Show(const std::string &fileName = "");
    void Build();
    void SaveAs(const std::string &fileName);

    // Events.
    std::function<void(TEXLReport &sender)> OnBeforeBuild;
    // For every filled cell: the value (may be changed by OnSetCellValue), the sheet being built, the
    // band, the template column counted from 1, the output row and the template row.
    using TCellEvent = std::function<void(TEXLReport &sender, Variant &value, TWorksheet &sheet,
                                          TEXLReportBand &band, int col, int row, int templRow)>;
    TCellEvent OnSetCellValue;
    TCellEvent OnFormatCell;
    // A dictionary value as it goes into a cell; the handler may change it.
    std::function<void(TEXLReport &sender, const std::string &fieldName, Variant &value)> OnDictionaryValue;
    // Every ProgressRows data rows of a build, with the rows written so far; a handler that throws
    // stops the build (the operator's cancel).
    std::function<void(TEXLReport &sender, int rows)> OnProgress;
    int ProgressRows = 200;
    // At the end: the last output row, and the first output row of the summary band (0 without one).
    std::function<void(TEXLReport &sender, int lastRow, int summaryRow)> OnAfterBuild;

private:
    struct TBuild;
    void LoadTemplate();
    std::string Where() const;

    std::string template_, templSheet_;
    hub::db::TDataSet *dataSet_ = nullptr;
    TComponentOwner *owner_ = nullptr;
    TEXLDictionary dictionary_;
    TEXLReportBands bands_;
    std::unique_ptr<TWorkbook> templateBook_;
    std::unique_ptr<TWorkbook> resultBook_;
    TWorksheet *templateSheet_ = nullptr;
    TWorksheet *result_ = nullptr;
    bool built_ = false;
};

} // namespace hub::xlsx
