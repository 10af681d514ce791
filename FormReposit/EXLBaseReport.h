// TEXLBaseReportDM: a report module bound to one workbook template filler. It resolves the
// template, fills the standard header values, turns format entries of the dictionary into per-cell
// texts, offers band, column and number-format operations to the report code, and builds the
// workbook for the screen or into a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FormReposit/uEXLRangeAddr.h"
#include "FormReposit/uEXLReportRules.h"
#include "FormReposit/uZOLBaseDM.h"
#include "outside/rtl/Variant.h"
#include "outside/xlsx/EXLReport.h"

namespace hub {

namespace db {
class TField;
}
class TMyCellsParser;

// Number format kinds of SetRangeNumberFormat.
enum TNumberFormatKind { nfkGeneral = 0, nfkAmount = 1, nfkCurrency = 2, nfkCost = 3 };

class TEXLBaseReportDM : public TZOLBaseDM, public xlsx::TComponentOwner {
public:
    ~TEXLBaseReportDM() override;

    // --- fields ---
    // The filler this module builds; set by the derived class's InitModule before the inherited one.
    xlsx::TEXLReport* EXLReport = nullptr;
    std::string Title;
    std::string TemplateFolder; // with a trailing "/"
    std::string TemplateName;
    std::string SaveFileName;
    bool Prepared = false;
    bool PrintOn = false;
    int32_t PrintCopies = 1;
    int32_t PrinterIndex = -1; // -1: the default printer
    std::string DateTimeFormat;
    bool Built = false;
    bool ReportTimeFixed = false;
    int32_t LastBuiltRow = -1;
    int32_t LastBuiltRow2 = -1; // the second number the filler passes to its after-build event
    // IF formulas in cell values are written with the spreadsheet's local function name.
    bool FormulaMode = false;
    std::string ResPrefix;
    std::string LocalIFName;
    TDateTime ReportTime = 0;
    std::string FmtPrefix = "fmt";
    int32_t DigitsAmount = 0;
    int32_t DigitsCurrency = 0;
    int32_t DigitsCost = 0;
    bool NoDeleteBeforeSave = false;
    std::string SavedFileName;

    // --- virtual operations, in slot order after TZOLBaseDM's ---
    // 3. Refuses a start after the end.
    void SetPeriod(TDateTime dt1, TDateTime dt2) override;
    // 4. The report's own dictionary fields; runs when the header is filled.
    virtual void RegisterDictionary();
    // 5. Formula mode: learns the local name of IF.
    virtual void BeforeBuildHandler(xlsx::TEXLReport& sender);
    // 6. Formula mode: localises IF formulas in cell values.
    virtual void CellValueHandler(xlsx::TEXLReport& sender, Variant& value, xlsx::TWorksheet& sheet,
                                  xlsx::TEXLReportBand& band, int col, int row, int templRow);
    // 7. Stores the title and copies it to the filler's caption.
    virtual void SetTitle(const std::string& title);
    // 8. The period caption.
    virtual std::string GetDateCaption();
    // 9. Stores the template file name and points the filler at it.
    virtual void SetTemplateName(const std::string& name);
    // 10-13.
    virtual void BeforeFillHeader();
    virtual void PrepareData();
    virtual void BeforeShow();
    virtual void AfterShow();
    // 14. The "no data" information.
    virtual void ShowNoDataMessage();
    // 15. The folder of the template workbooks.
    virtual std::string GetTemplatePath();
    // 16. Remembers the build's last rows, fixes the report time.
    virtual void AfterBuildHandler(int lastRow, int secondRow);
    // 17. PrepareData, then FillHeader.
    virtual void Prepare();
    // 18. Builds for the screen.
    virtual void Show();
    // 19. Builds into SaveFileName; true when a file was written.
    virtual bool SaveToFile();

    // The dataset field that feeds a format entry (none here).
    virtual db::TField* MakeFormatSource(xlsx::TEXLDictionaryItem& item);
    // Sets the value to the entry's text with the source field's value put in for "%s".
    virtual void ApplyFormat(xlsx::TEXLDictionaryItem& item, db::TField& source, Variant& value);

    // --- operations for report code ---
    void AddFieldToDict(xlsx::TEXLReport* report, const std::string& fieldName, const std::string& value);
    void AddFieldToDict(const std::string& fieldName, const std::string& value);
    void AddResFieldToDict(const std::string& name, const std::string& value);
    void DelFieldToDict(xlsx::TEXLReport* report, const std::string& fieldName);
    void DelFieldToDict(const std::string& fieldName);
    void DelResFieldToDict(const std::string& name);
    xlsx::TEXLReportBand* FindBand(const std::string& name);
    void DeleteBand(const std::string& name);
    // Deletes a group header and the footer it links.
    void DeleteGroup(const std::string& name);
    // The built row of a template row of the summary band; -1 (with a message) before the build or
    // for another band kind.
    int GetRowInReport(int row, xlsx::TEXLReportBand* band);
    // Writes a value, or the elements of an array into consecutive cells (row by row, or column by
    // column), into the range on both sheets.
    void SetRangeValues(const std::string& range, const Variant& values, bool byColumns = false);
    // Writes a value into a cell of both sheets; empty leaves the cell, an array becomes its texts
    // joined by line feeds.
    void SetCellValue(const std::string& cell, const Variant& value);
    void DeleteColumn(const std::string& letters);
    // Inserts count whole columns in front of the column on the template sheet and, while the report
    // is not built, on the sheet being built (whose column widths then stay in step); the bands
    // follow. Throws when cells would be pushed past the sheet's last column.
    void InsertColumns(const std::string& letters, int count);
    // Writes the parser's values for the current records into every row of the range, on the
    // sheet being built and the template sheet.
    void SetCellsOfParser(const std::string& range, const TMyCellsParser& parser);
    // Fills a block of the built sheet from a dataset, one row per record below the template row;
    // returns the range grown by the rows written.
    std::string FillBlock(const std::string& range, db::TDataSet& dataSet);
    // Number format of kind 0-3 on cell1 (several areas may be joined by ";") or the rectangle
    // cell1:cell2, on the sheet being built and the template sheet.
    void SetRangeNumberFormat(const std::string& cell1, const std::string& cell2, int kind);
    void SetRangeNumberFormat(const std::string& cell1, int kind) { SetRangeNumberFormat(cell1, "", kind); }
    // The same on the sheet being built only. Cell events use it: an output row number written to
    // the template sheet would change a band that is still being copied.
    void SetBuiltRangeNumberFormat(const std::string& cell1, const std::string& cell2, int kind);
    std::string BuildNumberFormat(int digits) const;
    // Cleans the name, deletes an old file unless told not to, and saves.
    bool Save(const std::string& fileName);
    bool IsEmpty();
    bool IsPrepared() const { return Prepared; }
    void SetPrintParams(int copies, int printerIndex);
    // Fills the header dictionary (called by Prepare, Show and SaveToFile).
    void FillHeader();

    // --- xlsx::TComponentOwner ---
    std::string OwnerName() const override { return Name(); }
    bool HasComponent(const std::string& name) const override;
    db::TDataSet* FindDataSet(const std::string& name) override;

protected:
    explicit TEXLBaseReportDM(const std::string& name);
    void InitModule() override;
    void DoneModule() override;

    // The module's date-time text of a moment.
    std::string DateTimeText(TDateTime value) const;

private:
    void CopyPrintSettings();
    void PrepareFormatEntries();
    void OnDictionaryValue(xlsx::TEXLReport& sender, const std::string& fieldName, Variant& value);
    // Applies fn to each sheet the module writes to: the one being built and the template.
    void ForBothSheets(const std::function<void(xlsx::TWorksheet&)>& fn);
    void ApplyNumberFormat(const std::string& cell1, const std::string& cell2, int kind, bool templateToo);

    std::function<void(xlsx::TEXLReport&, int, int)> savedAfterBuild_;
    std::function<void(xlsx::TEXLReport&, const std::string&, Variant&)> savedDictValue_;
    xlsx::TEXLReport* hookedReport_ = nullptr; // the component whose dictionary values are hooked
    std::function<void(xlsx::TEXLReport&)> savedBeforeBuild_;
    xlsx::TEXLReport::TCellEvent savedSetCellValue_;
    // Format entries: dictionary item names and their source fields.
    std::vector<std::string> formatItems_;
    std::vector<db::TField*> formatSources_;
};

} // namespace hub
