// The worksheet model of the template filler: cells stored compactly row by row, columns, rows,
// merges, conditional formats and validations, the page set-up kept as read, and the spreadsheet
// operations the report modules perform on the template sheet and on the built sheet (TRange).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outside/rtl/Variant.h"
#include "outside/xlsx/CellRef.h"
#include "outside/xlsx/Styles.h"
#include "outside/xlsx/Xml.h"

namespace hub::xlsx {

class TWorkbook;
class TRange;

enum class TCellKind : uint8_t { Empty, Number, String, Boolean, Formula, Error };

// One cell: 16 bytes. Texts and formulas are indexes into the workbook's pools.
struct TCell {
    union {
        double Num;
        uint32_t Id;
    };
    uint32_t Style;
    uint16_t Col;
    TCellKind Kind;
    uint8_t Reserved;

    static TCell Make(int col, uint32_t style) {
        TCell c;
        c.Num = 0;
        c.Style = style;
        c.Col = static_cast<uint16_t>(col);
        c.Kind = TCellKind::Empty;
        c.Reserved = 0;
        return c;
    }
};
static_assert(sizeof(TCell) == 16);

struct TRowInfo {
    uint64_t Cells = 0; // arena handle of the row's first cell
    uint16_t Count = 0, Capacity = 0;
    uint32_t Style = 0; // row format, used when CustomFormat
    float Height = -1;  // points; negative for the sheet's default
    bool Hidden = false;
    bool CustomFormat = false;
    uint8_t Outline = 0;
};

struct TColInfo {
    double Width = -1; // characters; negative for the sheet's default
    uint32_t Style = 0;
    bool Hidden = false;
    bool BestFit = false;
    uint8_t Outline = 0;
    bool Defined = false;
};

// A conditional format or data validation: its target ranges and the element as read.
struct TRangedRule {
    std::vector<TCellRect> Ranges;
    TXmlNode Node;
};

// A structural change, told to listeners so that band ranges follow it.
struct TSheetShift {
    bool Rows = false; // rows inserted/deleted (else columns)
    int At = 0;        // first row/column affected
    int Count = 0;     // > 0 inserted, < 0 deleted
    // For cells shifted right inside some rows only: those rows (0 = whole columns).
    int Row1 = 0, Row2 = 0;
};

class TWorksheet {
public:
    TWorksheet(TWorkbook &book, std::string name);
    TWorksheet(const TWorksheet &) = delete;
    TWorksheet &operator=(const TWorksheet &) = delete;

    const std::string &Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TWorkbook &Workbook() const { return *book_; }

    // --- cells ---
    const TCell *FindCell(int row, int col) const;
    TCell *FindCell(int row, int col);
    // The cell, created (empty, with the row's or column's format) when missing.
    TCell &Cell(int row, int col);
    std::span<const TCell> RowCells(int row) const;
    std::span<TCell> RowCells(int row);
    // Replaces the whole content of a row by the given cells (columns ascending); the fast path of the build.
    void SetRowCells(int row, const TCell *cells, int count);
    // Drops every cell, row setting and merge (columns stay).
    void ClearCells();
    // Rows in use (the last row with cells or row settings).
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const TRowInfo *FindRow(int row) const {
        return row >= 1 && row <= RowCount() ? &rows_[row - 1] : nullptr;
    }
    TRowInfo &Row(int row);
    // The smallest rectangle holding every cell (A1 when empty).
    TCellRect Dimension() const;

    void SetNumber(int row, int col, double value);
    void SetString(int row, int col, std::string_view text);
    void SetBoolean(int row, int col, bool value);
    // Formula text without the leading "=".
    void SetFormula(int row, int col, std::string_view formula);
    void ClearContents(int row, int col);
    // A value by its variant type: numbers, dates (given a date format when the cell shows none),
    // booleans, texts; a text starting with "=" is a formula; empty and null clear the content.
    void SetValue(int row, int col, const Variant &value);
    // The value: a number (a date for date-formatted cells), text, boolean; formulas (no calculation
    // here) and empty cells give an empty variant.
    Variant Value(int row, int col) const;
    // The value as the cell shows it unformatted ("" for empty); formulas as "=..." text.
    std::string Text(int row, int col) const;
    std::string Formula(int row, int col) const;
    uint32_t Style(int row, int col) const;
    void SetStyle(int row, int col, uint32_t style);

    // --- columns and rows ---
    const TColInfo *FindColumn(int col) const;
    TColInfo &Column(int col);
    double ColumnWidth(int col) const; // characters
    void SetColumnWidth(int col, double width);
    void SetColumnHidden(int col, bool hidden);
    // Sets the width from the longest content of the column.
    void AutoFitColumn(int col);
    double RowHeight(int row) const; // points
    void SetRowHeight(int row, double points);
    void SetRowHidden(int row, bool hidden);
    // Distance in points from the top of the sheet to the top of the row.
    double RowTop(int row) const;
    double DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(double h) { defaultRowHeight_ = h; }
    double DefaultColumnWidth() const { return defaultColWidth_; }
    void SetDefaultColumnWidth(double w) { defaultColWidth_ = w; }

    // --- structure ---
    void DeleteColumns(int at, int count);
    void InsertColumns(int at, int count);
    void DeleteRows(int at, int count);
    void InsertRows(int at, int count);
    // Shifts the cells of rect and everything right of it in its rows by rect's width.
    void InsertCellsRight(const TCellRect &rect);
    // Copies values, formulas (relative references moved), formats and merges of src to the cell at
    // (dstRow, dstCol) of dst (which may be this sheet or a sheet of another workbook).
    void CopyRange(const TCellRect &src, TWorksheet &dst, int dstRow, int dstCol) const;

    // --- merges ---
    const std::vector<TCellRect> &Merges() const { return merges_; }
    // Merges the rectangle; merges it overlaps are removed first.
    void Merge(const TCellRect &rect);
    void UnMerge(const TCellRect &rect);
    // The merged area holding the cell, or the cell itself.
    TCellRect MergeArea(int row, int col) const;
    // Adds a merge known not to overlap (the build's fast path).
    void AddMergeUnchecked(const TCellRect &rect) { merges_.push_back(rect); }

    // --- kept as read ---
    std::vector<TRangedRule> &ConditionalFormats() { return condFormats_; }
    std::vector<TRangedRule> &DataValidations() { return validations_; }
    const std::vector<TRangedRule> &ConditionalFormats() const { return condFormats_; }
    const std::vector<TRangedRule> &DataValidations() const { return validations_; }
    // Raw elements of the sheet kept for writing: sheetPr, sheetViews, sheetFormatPr, printOptions,
    // pageMargins, pageSetup, headerFooter, rowBreaks, colBreaks, dataValidations (attributes only).
    std::vector<TXmlNode> &KeptElements() { return kept_; }
    const std::vector<TXmlNode> &KeptElements() const { return kept_; }
    const TXmlNode *Kept(std::string_view localName) const;
    // Fits the printed sheet to that many pages wide and high (0: as many as it takes), adding the
    // page setup the sheet may lack.
    void SetFitToPages(int width, int height);
    // Namespace declarations of the sheet as read, repeated on the written root.
    std::vector<std::pair<std::string, std::string>> &RootAttributes() { return rootAttrs_; }
    const std::vector<std::pair<std::string, std::string>> &RootAttributes() const { return rootAttrs_; }
    // The drawing part of the sheet in the workbook's drawing list, -1 for none.
    int DrawingIndex() const { return drawing_; }
    void SetDrawingIndex(int index) { drawing_ = index; }
    // The selected cell ("" keeps the sheet view as read).
    const std::string &ActiveCell() const { return activeCell_; }
    void SetActiveCell(std::string cell) { activeCell_ = std::move(cell); }

    // Listeners told of every structural change (the report's band ranges follow them).
    void AddShiftListener(std::function<void(const TSheetShift &)> fn) {
        listeners_.push_back(std::move(fn));
    }

    // Copies column settings, default sizes and kept elements of another sheet (not cells).
    void CopyLayoutFrom(const TWorksheet &other);

    // A range of this sheet by A1 address; throws Exception naming the sheet and the address when malformed.
    TRange Range(std::string_view address);
    TRange Range(const TCellRect &rect);
    TRange Cells(int row, int col);

    // Bytes held by the cell storage, for the benchmarks.
    size_t MemoryBytes() const;

private:
    TCell *CellPtr(uint64_t handle);
    const TCell *CellPtr(uint64_t handle) const;
    uint64_t Allocate(uint32_t count);
    void Notify(const TSheetShift &s);
    void AdjustFormulas(bool rows, int at, int count);
    void AdjustRules(bool rows, int at, int count);
    uint32_t DefaultStyleAt(int row, int col) const;

    TWorkbook *book_;
    std::string name_;
    std::vector<TRowInfo> rows_;
    std::vector<std::unique_ptr<TCell[]>> blocks_;
    uint32_t blockUsed_ = 0;
    std::vector<TColInfo> cols_;
    std::vector<TCellRect> merges_;
    std::vector<TRangedRule> condFormats_, validations_;
    std::vector<TXmlNode> kept_;
    std::vector<std::pair<std::string, std::string>> rootAttrs_;
    double defaultRowHeight_ = 15;
    double defaultColWidth_ = 8.43;
    int drawing_ = -1;
    std::string activeCell_;
    std::vector<std::function<void(const TSheetShift &)>> listeners_;
};

// Line style constants of the spreadsheet automation the modules pass.
inline constexpr int xlLineStyleNone = -4142;
inline constexpr int xlShiftToRight = -4161;
inline constexpr int xlShiftUp = -4162;
inline constexpr int xlShiftToLeft = -4159;
inline constexpr int xlShiftDown = -4121;

// A rectangle of a worksheet with the operations of spreadsheet automation.
class TRange {
public:
    TRange(TWorksheet &sheet, const TCellRect &rect) : sheet_(&sheet), rect_(rect) {}

    TWorksheet &Worksheet() const { return *sheet_; }
    const TCellRect &Rect() const { return rect_; }
    std::string Address() const { return RangeName(rect_); }
    int Row() const { return rect_.Row1; }
    int Column() const { return rect_.Col1; }
    int RowsCount() const { return rect_.Rows(); }
    int ColumnsCount() const { return rect_.Columns(); }
    TRange Cells(int row, int col) const; // 1-based inside the range
    TRange EntireColumn() const;
    TRange EntireRow() const;

    // Value of the first cell; setting writes every cell of the range.
    Variant Value() const;
    void SetValue(const Variant &value);
    // Formula of the first cell as "=..." (or its value as text); setting writes every cell, the
    // relative references moved for each cell as a spreadsheet fills a range.
    std::string Formula() const;
    void SetFormula(const std::string &formula);
    void SetFormulaR1C1(const std::string &formula);
    // Local-language formulas: this filler's local language is the file format's own (English names,
    // "," between arguments).
    std::string FormulaLocal() const { return Formula(); }
    void SetFormulaLocal(const std::string &formula) { SetFormula(formula); }
    void ClearContents();
    // Clears contents, formats and merges.
    void Clear();

    std::string NumberFormat() const;
    void SetNumberFormat(const std::string &code);
    // Border line style of every edge; only xlLineStyleNone (-4142) is supported.
    void SetBorderLineStyle(int style);
    void SetWrapText(bool wrap);
    bool WrapText() const;
    TFontInfo Font() const;
    void SetFontBold(bool bold);
    void Select();

    // Deletes the range's whole columns or whole rows, or its cells shifting the rest up/left.
    void Delete(int shift = xlShiftUp);
    // Inserts cells of the range's size: shifting right (-4161) or down (-4121); whole columns and
    // rows are inserted as such.
    void Insert(int shift = xlShiftDown);
    void AutoFit();
    double ColumnWidth() const;
    void SetColumnWidth(double width);
    double RowHeight() const;
    void SetRowHeight(double points);
    bool Hidden() const;
    void SetHidden(bool hidden);
    // Copies values, formulas and formats to the destination's first cell.
    void Copy(const TRange &destination) const;
    // Top and left of the range in points.
    double Top() const;
    double Left() const;
    TRange MergeArea() const;
    bool MergeCells() const;
    void Merge();
    void UnMerge();

private:
    TWorksheet *sheet_;
    TCellRect rect_;
};

} // namespace hub::xlsx
