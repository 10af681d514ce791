/*
 * Keeps a sheet's cells row by row, each row a run of cells sorted by column. The runs live in
 * large shared blocks and are addressed by a 64-bit handle: the block index in the high half, the
 * offset in the low half. Values enter through SetValue and the typed setters. Strings and
 * formulas are interned in the workbook's pools, and date values get a date style from the shared
 * style table. Inserting or deleting rows and columns moves the cells first, then merges,
 * conditional formats, validations, formulas and the defined names that mention the sheet, and
 * then notifies the listeners. TRange pairs a sheet with a rectangle and applies each operation
 * through the sheet, position by position or existing cell by existing cell (ForEachCell).
 */
#include "outside/xlsx/Worksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Formula.h"
#include "outside/xlsx/Workbook.h"

namespace hub::xlsx {

namespace {
// Each block is one array of 65536 TCells. A row's run is always taken from a single block, and
// Cell caps a run's capacity at kMaxColumns, so even the widest row fits in one block.
constexpr uint32_t kBlockCells = 1 << 16; // a block holds the widest row (16384 cells)

// Gives the shortest text that reads back as the same double, with no locale involved: 0.5 gives
// "0.5" and 3.0 gives "3". Thirty-two characters hold any such result.
std::string NumberText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
} // namespace

// Only a pointer to the workbook is kept; the sheet uses it for the string and formula pools, the
// styles and the defined names, so the workbook must outlive the sheet.
TWorksheet::TWorksheet(TWorkbook &book, std::string name) : book_(&book), name_(std::move(name)) {}

// --- cell storage -------------------------------------------------------------------------------

TCell *TWorksheet::CellPtr(uint64_t h) {
    // Decodes a handle from Allocate: the high 32 bits index blocks_ and the low 32 bits are the
    // offset of the run's first cell. There is no check, so the handle must predate no ClearCells.
    return blocks_[h >> 32].get() + (h & 0xFFFFFFFFu);
}
const TCell *TWorksheet::CellPtr(uint64_t h) const {
    return blocks_[h >> 32].get() + (h & 0xFFFFFFFFu);
}

// Bump allocation: count consecutive cells are taken from the last block, and a fresh block opens
// when they do not fit. For example, with blockUsed_ at 65530 and count 8, a new block n is
// opened, the handle is (n<<32)|0 and blockUsed_ becomes 8. Cells left behind by a run that moved
// are not reused; only ClearCells frees them. count must not exceed kBlockCells.
uint64_t TWorksheet::Allocate(uint32_t count) {
    if (blocks_.empty() || blockUsed_ + count > kBlockCells) {
        blocks_.emplace_back(new TCell[kBlockCells]);
        blockUsed_ = 0;
    }
    uint64_t h = (static_cast<uint64_t>(blocks_.size() - 1) << 32) | blockUsed_;
    blockUsed_ += count;
    return h;
}

// An estimate: every block counts in full even when it is partly used, and the vectors count by
// capacity rather than size.
size_t TWorksheet::MemoryBytes() const {
    return blocks_.size() * kBlockCells * sizeof(TCell) + rows_.capacity() * sizeof(TRowInfo) +
           cols_.capacity() * sizeof(TColInfo) + merges_.capacity() * sizeof(TCellRect);
}

// Every handle becomes invalid here. Column settings, kept nodes and the conditional formats and
// validations stay.
void TWorksheet::ClearCells() {
    rows_.clear();
    blocks_.clear();
    blockUsed_ = 0;
    merges_.clear();
}

// Rows are 1-based. Asking for a row past the stored ones grows rows_ with default TRowInfo
// entries, so a reference returned earlier may dangle after a later call.
TRowInfo &TWorksheet::Row(int row) {
    if (row < 1 || row > kMaxRows)
        throw Exception(Format("sheet \"%s\": row %d lies outside the sheet", name_.c_str(), row));
    if (row > RowCount())
        rows_.resize(row);
    return rows_[row - 1];
}

// Rows never created and rows without cells both give an empty span. The span points into block
// storage and holds only until that row's run moves (Cell, SetRowCells) or ClearCells runs.
std::span<const TCell> TWorksheet::RowCells(int row) const {
    const TRowInfo *r = FindRow(row);
    if (!r || !r->Count)
        return {};
    return {CellPtr(r->Cells), r->Count};
}

// Does its own bounds check instead of FindRow, so this span too is empty for rows that were never
// made.
std::span<TCell> TWorksheet::RowCells(int row) {
    if (row < 1 || row > RowCount())
        return {};
    TRowInfo &r = rows_[row - 1];
    if (!r.Count)
        return {};
    return {CellPtr(r.Cells), r.Count};
}

// The binary search depends on each row's cells being sorted by Col with no duplicates, which Cell
// and SetRowCells keep.
const TCell *TWorksheet::FindCell(int row, int col) const {
    auto cells = RowCells(row);
    auto it =
        std::lower_bound(cells.begin(), cells.end(), col, [](const TCell &c, int v) { return c.Col < v; });
    return it != cells.end() && it->Col == col ? &*it : nullptr;
}

TCell *TWorksheet::FindCell(int row, int col) {
    // Shares the const lookup; the cast is sound because this object is non-const here.
    return const_cast<TCell *>(static_cast<const TWorksheet *>(this)->FindCell(row, col));
}

// Style a new cell takes: the row's style wins when the row is marked CustomFormat, then the
// column's style, then 0. With row 5 custom at style 7 and column C at style 3, a new C5 gets 7.
uint32_t TWorksheet::DefaultStyleAt(int row, int col) const {
    const TRowInfo *r = FindRow(row);
    if (r && r->CustomFormat)
        return r->Style;
    const TColInfo *c = FindColumn(col);
    return c ? c->Style : 0;
}

// Returns the existing cell or inserts a new one at its sorted place with the default style. The
// returned reference holds only until the next cell is added to the same row, because a later
// insert shifts the run or moves it to a new one.
TCell &TWorksheet::Cell(int row, int col) {
    if (col < 1 || col > kMaxColumns)
        throw Exception(Format("sheet \"%s\": column %d lies outside the sheet", name_.c_str(), col));
    if (TCell *c = FindCell(row, col))
        return *c;
    uint32_t style = DefaultStyleAt(row, col);
    TRowInfo &r = Row(row);
    TCell *cells = r.Count ? CellPtr(r.Cells) : nullptr;
    size_t pos =
        std::lower_bound(cells, cells + r.Count, col, [](const TCell &c, int v) { return c.Col < v; }) -
        cells;
    if (r.Count == r.Capacity) {
        // A full run grows by doubling, with at least 4 and at most kMaxColumns cells: a full run
        // of 4 moves into a new run of 8, and the old run is abandoned.
        uint32_t cap = std::max<uint32_t>(4, std::min<uint32_t>(kMaxColumns, r.Capacity * 2u));
        uint64_t h = Allocate(cap);
        TCell *dst = CellPtr(h);
        if (r.Count)
            std::memcpy(dst, CellPtr(r.Cells), r.Count * sizeof(TCell));
        r.Cells = h;
        // Capacity is a 16-bit field, so the stored figure is clamped to 65535.
        r.Capacity = static_cast<uint16_t>(std::min<uint32_t>(cap, 65535));
        cells = dst;
    }
    // Capacity is now above Count, so there is room to shift the tail one place right and open
    // slot pos; pos == Count moves nothing.
    std::memmove(cells + pos + 1, cells + pos, (r.Count - pos) * sizeof(TCell));
    cells[pos] = TCell::Make(col, style);
    ++r.Count;
    return cells[pos];
}

// Replaces a row's cells with a copy of count cells, which must be sorted by Col without
// duplicates for FindCell's search. The current run is reused when it is large enough; otherwise a
// run of exactly count cells is allocated.
void TWorksheet::SetRowCells(int row, const TCell *cells, int count) {
    TRowInfo &r = Row(row);
    if (count > r.Capacity) {
        r.Cells = Allocate(static_cast<uint32_t>(count));
        r.Capacity = static_cast<uint16_t>(count);
    }
    if (count)
        std::memcpy(CellPtr(r.Cells), cells, count * sizeof(TCell));
    r.Count = static_cast<uint16_t>(count);
}

// The bounding rectangle of the rows that hold stored cells, empty-kind cells included. Cells at
// B2 and D5 give {2,2,5,4}, the first and last cell of each row giving its column bounds. A sheet
// without cells reports A1.
TCellRect TWorksheet::Dimension() const {
    TCellRect d{0, 0, 0, 0};
    for (int row = 1; row <= RowCount(); ++row) {
        auto cells = RowCells(row);
        if (cells.empty())
            continue;
        if (!d.Row1)
            d.Row1 = row;
        d.Row2 = row;
        d.Col1 = d.Col1 ? std::min<int>(d.Col1, cells.front().Col) : cells.front().Col;
        d.Col2 = std::max<int>(d.Col2, cells.back().Col);
    }
    if (!d.Row1)
        return {1, 1, 1, 1};
    return d;
}

// --- values -------------------------------------------------------------------------------------

void TWorksheet::SetNumber(int row, int col, double value) {
    // NaN and infinities are not stored as numbers. The cell becomes the error "#NUM!", kept in
    // the formula pool, which is where Value and Text read error texts.
    TCell &c = Cell(row, col);
    c.Kind = std::isfinite(value) ? TCellKind::Number : TCellKind::Error;
    if (c.Kind == TCellKind::Number)
        c.Num = value;
    else
        c.Id = book_->Formulas().Intern("#NUM!");
}

// The cell keeps only the pool id; equal texts share an id.
void TWorksheet::SetString(int row, int col, std::string_view text) {
    TCell &c = Cell(row, col);
    c.Kind = TCellKind::String;
    c.Id = book_->Strings().Intern(text);
}

void TWorksheet::SetBoolean(int row, int col, bool value) {
    TCell &c = Cell(row, col);
    c.Kind = TCellKind::Boolean;
    // Booleans live in Num as 1 or 0, which Value and Text read back.
    c.Num = value ? 1 : 0;
}

// A leading "=" is dropped. A formula that is empty or just "=" clears the cell's contents and
// keeps its style instead of storing an empty formula.
void TWorksheet::SetFormula(int row, int col, std::string_view formula) {
    if (!formula.empty() && formula[0] == '=')
        formula.remove_prefix(1);
    if (formula.empty()) {
        ClearContents(row, col);
        return;
    }
    TCell &c = Cell(row, col);
    c.Kind = TCellKind::Formula;
    c.Id = book_->Formulas().Intern(formula);
}

// The cell and its style stay, only the value goes; a missing cell is not created.
void TWorksheet::ClearContents(int row, int col) {
    if (TCell *c = FindCell(row, col)) {
        c->Kind = TCellKind::Empty;
        c->Num = 0;
    }
}

// Empty and null clear the cell. An array becomes one string, one element per line, with empty
// elements as blank lines: {"a", null, "b"} gives "a\n\nb". Strings starting with "=" and longer
// than one character become formulas; "=" alone is stored as text.
void TWorksheet::SetValue(int row, int col, const Variant &v) {
    if (v.IsEmptyOrNull()) {
        ClearContents(row, col);
        return;
    }
    if (v.IsArray()) {
        std::string joined;
        for (size_t i = 0; i < v.Elements().size(); ++i) {
            if (i)
                joined += '\n';
            joined += v.Elements()[i].IsEmptyOrNull() ? std::string() : v.Elements()[i].AsString();
        }
        SetString(row, col, joined);
        return;
    }
    if (v.IsBoolean()) {
        SetBoolean(row, col, v.AsBoolean());
    } else if (v.IsDate()) {
        // A date is stored as its serial number. When the cell's style shows no date, it is
        // swapped for a date style, with time only when there is a fraction: 45000.5 asks for date
        // and time, 45000.0 for the date alone.
        double d = v.AsDateTime();
        SetNumber(row, col, d);
        TCell &c = Cell(row, col);
        if (!book_->Styles().IsDateFormat(c.Style))
            c.Style = book_->Styles().DateStyleFor(c.Style, d != std::floor(d));
    } else if (v.IsNumeric()) {
        SetNumber(row, col, v.AsFloat());
    } else {
        const std::string &s = v.RawString();
        if (s.size() > 1 && s[0] == '=')
            SetFormula(row, col, s);
        else
            SetString(row, col, s);
    }
}

// Numbers whose style shows a date come back as dates, the reverse of SetValue. Error cells give
// their text. Formula and empty cells give an empty Variant, since no computed value is kept.
Variant TWorksheet::Value(int row, int col) const {
    const TCell *c = FindCell(row, col);
    if (!c)
        return Variant();
    switch (c->Kind) {
    case TCellKind::Number:
        if (book_->Styles().IsDateFormat(c->Style))
            return Variant::Date(c->Num);
        return Variant(c->Num);
    case TCellKind::String:
        return Variant(std::string(book_->Strings().Get(c->Id)));
    case TCellKind::Boolean:
        return Variant(c->Num != 0);
    case TCellKind::Error:
        return Variant(std::string(book_->Formulas().Get(c->Id)));
    default:
        return Variant();
    }
}

// The stored value as raw text, ignoring the number format: numbers through NumberText, booleans
// as TRUE/FALSE, formulas with their "=" restored.
std::string TWorksheet::Text(int row, int col) const {
    const TCell *c = FindCell(row, col);
    if (!c)
        return "";
    switch (c->Kind) {
    case TCellKind::Number:
        return NumberText(c->Num);
    case TCellKind::String:
        return std::string(book_->Strings().Get(c->Id));
    case TCellKind::Boolean:
        return c->Num != 0 ? "TRUE" : "FALSE";
    case TCellKind::Formula:
        return "=" + std::string(book_->Formulas().Get(c->Id));
    case TCellKind::Error:
        return std::string(book_->Formulas().Get(c->Id));
    default:
        return "";
    }
}

// For a cell without a formula this is its value text, as Text gives it.
std::string TWorksheet::Formula(int row, int col) const {
    return Text(row, col);
}

// A missing cell reports the style Cell would give it if created.
uint32_t TWorksheet::Style(int row, int col) const {
    const TCell *c = FindCell(row, col);
    return c ? c->Style : DefaultStyleAt(row, col);
}

void TWorksheet::SetStyle(int row, int col, uint32_t style) {
    Cell(row, col).Style = style;
}

// --- columns and rows ---------------------------------------------------------------------------

const TColInfo *TWorksheet::FindColumn(int col) const {
    return col >= 1 && col <= static_cast<int>(cols_.size()) && cols_[col - 1].Defined ? &cols_[col - 1]
                                                                                       : nullptr;
}

// Grows cols_ to reach col and marks the entry Defined, so FindColumn sees it from now on.
TColInfo &TWorksheet::Column(int col) {
    if (col < 1 || col > kMaxColumns)
        throw Exception(Format("sheet \"%s\": column %d lies outside the sheet", name_.c_str(), col));
    if (col > static_cast<int>(cols_.size()))
        cols_.resize(col);
    cols_[col - 1].Defined = true;
    return cols_[col - 1];
}

// A hidden column measures 0. A negative Width means unset and falls back to the sheet's default
// width.
double TWorksheet::ColumnWidth(int col) const {
    const TColInfo *c = FindColumn(col);
    if (c && c->Hidden)
        return 0;
    return c && c->Width >= 0 ? c->Width : defaultColWidth_;
}

// Width is capped at 255. A width of 0 or less keeps the old width, so showing the column again
// restores it.
void TWorksheet::SetColumnWidth(int col, double width) {
    TColInfo &c = Column(col);
    if (width <= 0) {
        // A width of 0 hides the column, as a spreadsheet does.
        c.Hidden = true;
        return;
    }
    c.Width = std::min(width, 255.0);
    c.Hidden = false;
}

void TWorksheet::SetColumnHidden(int col, bool hidden) {
    Column(col).Hidden = hidden;
}

void TWorksheet::AutoFitColumn(int col) {
    double best = 0;
    for (int row = 1; row <= RowCount(); ++row) {
        const TCell *c = FindCell(row, col);
        if (!c || c->Kind == TCellKind::Empty)
            continue;
        // Merged cells spanning several columns do not decide the width.
        bool merged = false;
        for (const auto &m : merges_)
            if (m.Contains(row, col) && m.Columns() > 1)
                merged = true;
        if (merged)
            continue;
        std::string text = c->Kind == TCellKind::Formula ? std::string() : Text(row, col);
        size_t chars = 0;
        size_t lineChars = 0;
        for (unsigned char ch : text) {
            if (ch == '\n') {
                chars = std::max(chars, lineChars);
                lineChars = 0;
            } else if ((ch & 0xC0) != 0x80) {
                ++lineChars;
            }
        }
        chars = std::max(chars, lineChars);
        // Dates count as the longer of their format code and 10 characters. Numbers whose format
        // has a comma or a space gain a third plus 2: "1234567" under "#,##0" counts 7+2+2 = 11.
        if (c->Kind == TCellKind::Number) {
            std::string fmt = book_->Styles().NumberFormat(c->Style);
            if (book_->Styles().IsDateFormat(c->Style))
                chars = std::max<size_t>(fmt.size(), 10);
            else if (fmt.find(',') != std::string::npos || fmt.find(' ') != std::string::npos)
                chars += chars / 3 + 2;
        }
        TFontInfo f = book_->Styles().Font(c->Style);
        double w = static_cast<double>(chars) * (f.Size / 11.0) * (f.Bold ? 1.1 : 1.0) + 1.5;
        best = std::max(best, w);
    }
    TColInfo &c = Column(col);
    c.Width = best > 0 ? std::min(best, 255.0) : defaultColWidth_;
    c.BestFit = true;
    c.Hidden = false;
}

// Same rules as ColumnWidth: hidden rows measure 0, and a negative Height means the default.
double TWorksheet::RowHeight(int row) const {
    const TRowInfo *r = FindRow(row);
    if (r && r->Hidden)
        return 0;
    return r && r->Height >= 0 ? r->Height : defaultRowHeight_;
}

// Heights are capped at 409 points. Zero or less hides the row and keeps its old height.
void TWorksheet::SetRowHeight(int row, double points) {
    TRowInfo &r = Row(row);
    if (points <= 0) {
        r.Hidden = true;
        return;
    }
    r.Height = static_cast<float>(std::min(points, 409.0));
    r.Hidden = false;
}

void TWorksheet::SetRowHidden(int row, bool hidden) {
    Row(row).Hidden = hidden;
}

// The distance from the sheet top in points. Stored rows add their own height (0 when hidden), and
// rows past the stored ones add the default. Row 5 with two stored rows of 20 points and a default
// of 15 gives 40 + 2*15 = 70.
double TWorksheet::RowTop(int row) const {
    double top = 0;
    int defined = std::min(row - 1, RowCount());
    for (int r = 1; r <= defined; ++r)
        top += RowHeight(r);
    if (row - 1 > defined)
        top += (row - 1 - defined) * defaultRowHeight_;
    return top;
}

// --- structure ----------------------------------------------------------------------------------

void TWorksheet::Notify(const TSheetShift &s) {
    for (auto &fn : listeners_)
        fn(s);
}

// Rewrites every formula cell of this sheet and every defined name whose text mentions this sheet
// as Name! or 'Name'!. Each result is interned again and the cell takes the new id.
void TWorksheet::AdjustFormulas(bool rowsAxis, int at, int count) {
    TStringPool &pool = book_->Formulas();
    for (int row = 1; row <= RowCount(); ++row)
        for (TCell &c : RowCells(row))
            if (c.Kind == TCellKind::Formula) {
                std::string f = AdjustFormula(pool.Get(c.Id), rowsAxis, at, count);
                c.Id = pool.Intern(f);
            }
    for (auto &n : book_->DefinedNames()) {
        // Names that address this sheet follow its rows and columns.
        if (n.Text.find(name_ + "!") == std::string::npos &&
            n.Text.find("'" + name_ + "'!") == std::string::npos)
            continue;
        n.Text = AdjustFormula(n.Text, rowsAxis, at, count);
    }
}

namespace {
// Moves one axis interval [lo, hi] for an insert/delete; false when it vanishes.
bool ShiftInterval(int &lo, int &hi, int at, int count) {
    if (count > 0) {
        if (lo >= at)
            lo += count;
        if (hi >= at)
            hi += count;
        return true;
    }
    int delEnd = at - count - 1;
    if (lo >= at && hi <= delEnd)
        return false;
    int nlo = lo >= at && lo <= delEnd ? at : (lo > delEnd ? lo + count : lo);
    int nhi = hi >= at && hi <= delEnd ? at - 1 : (hi > delEnd ? hi + count : hi);
    lo = nlo;
    hi = nhi;
    return lo <= hi;
}

// A span covering the whole axis (1..limit) is left as it is. A rectangle pushed wholly past the
// last row or column is dropped, and one pushed partly past is cut at the limit.
bool ShiftRect(TCellRect &r, bool rows, int at, int count) {
    int limit = rows ? kMaxRows : kMaxColumns;
    int &lo = rows ? r.Row1 : r.Col1;
    int &hi = rows ? r.Row2 : r.Col2;
    bool whole = lo == 1 && hi == limit;
    if (whole)
        return true;
    if (!ShiftInterval(lo, hi, at, count))
        return false;
    if (lo > limit)
        return false;
    hi = std::min(hi, limit);
    return true;
}
} // namespace

// Merges shrunk to one cell are dropped. A conditional format or validation survives with the
// ranges it has left, and is dropped when none is left.
void TWorksheet::AdjustRules(bool rowsAxis, int at, int count) {
    std::vector<TCellRect> merges;
    for (TCellRect m : merges_)
        if (ShiftRect(m, rowsAxis, at, count) && (m.Rows() > 1 || m.Columns() > 1))
            merges.push_back(m);
    merges_.swap(merges);
    for (auto *list : {&condFormats_, &validations_}) {
        std::vector<TRangedRule> kept;
        for (auto &rule : *list) {
            std::vector<TCellRect> ranges;
            for (TCellRect r : rule.Ranges)
                if (ShiftRect(r, rowsAxis, at, count))
                    ranges.push_back(r);
            if (ranges.empty())
                continue;
            rule.Ranges = std::move(ranges);
            kept.push_back(std::move(rule));
        }
        list->swap(kept);
    }
}

// Each row is compacted in place: cells in at..end go and later cells move left by count. Then
// column settings are erased (only the part that exists), and rules, formulas and listeners
// follow. Deleting 3 columns at 2 with 3 column entries removes entries 2 and 3.
void TWorksheet::DeleteColumns(int at, int count) {
    if (count <= 0)
        return;
    int end = at + count - 1;
    for (int row = 1; row <= RowCount(); ++row) {
        TRowInfo &r = rows_[row - 1];
        if (!r.Count)
            continue;
        TCell *cells = CellPtr(r.Cells);
        int w = 0;
        for (int i = 0; i < r.Count; ++i) {
            TCell c = cells[i];
            if (c.Col >= at && c.Col <= end)
                continue;
            if (c.Col > end)
                c.Col = static_cast<uint16_t>(c.Col - count);
            cells[w++] = c;
        }
        r.Count = static_cast<uint16_t>(w);
    }
    if (at <= static_cast<int>(cols_.size()))
        cols_.erase(cols_.begin() + (at - 1),
                    cols_.begin() + std::min<int>(end, static_cast<int>(cols_.size())));
    AdjustRules(false, at, -count);
    AdjustFormulas(false, at, -count);
    Notify({false, at, -count});
}

// Two passes. The first only checks, so a refused insert leaves the sheet unchanged. The second
// moves the cells, dropping only empty formatted cells that would pass the last column.
void TWorksheet::InsertColumns(int at, int count) {
    if (count <= 0)
        return;
    // As a spreadsheet program does, refuse rather than push cells off the sheet: the insert would
    // lose them without a word.
    for (int row = 1; row <= RowCount(); ++row) {
        const TRowInfo &r = rows_[row - 1];
        if (r.Count == 0)
            continue;
        const TCell *cells = CellPtr(r.Cells);
        // Cells are sorted by column, so the scan starts at the row's end and stops at the first
        // cell that would still fit.
        for (int i = r.Count - 1; i >= 0 && cells[i].Col >= at && cells[i].Col + count > kMaxColumns; --i) {
            if (cells[i].Kind == TCellKind::Empty)
                continue;
            throw Exception(Format("sheet \"%s\": inserting %d columns in front of column %s would push cell %s "
                                   "past the last column %s",
                                   name_.c_str(), count, ColumnLetters(at).c_str(),
                                   CellName(row, cells[i].Col).c_str(), ColumnLetters(kMaxColumns).c_str()));
        }
    }
    for (int row = 1; row <= RowCount(); ++row) {
        TRowInfo &r = rows_[row - 1];
        TCell *cells = r.Count ? CellPtr(r.Cells) : nullptr;
        int w = 0;
        for (int i = 0; i < r.Count; ++i) {
            if (cells[i].Col >= at) {
                if (cells[i].Col + count > kMaxColumns)
                    continue; // an empty formatted cell: nothing is lost
                cells[i].Col = static_cast<uint16_t>(cells[i].Col + count);
            }
            cells[w++] = cells[i];
        }
        r.Count = static_cast<uint16_t>(w);
    }
    if (at <= static_cast<int>(cols_.size())) {
        // New columns take the settings of the column left of them, as a spreadsheet does.
        TColInfo like = at > 1 ? cols_[at - 2] : TColInfo{};
        // Only when at lies within the stored settings are count copies inserted, taken from
        // column at-1 or a default TColInfo for column 1. Entries pushed past kMaxColumns are then
        // cut.
        cols_.insert(cols_.begin() + (at - 1), count, like);
        if (static_cast<int>(cols_.size()) > kMaxColumns)
            cols_.resize(kMaxColumns);
    }
    AdjustRules(false, at, count);
    AdjustFormulas(false, at, count);
    Notify({false, at, count});
}

// A rectangle less than whole columns shifts only the cells of rows Row1..Row2 at or right of
// Col1; cells that would pass the last column are dropped. Merges move only when they lie within
// the row band and start at or right of Col1. Formulas and rules keep their addresses, and the
// notice tells listeners the row band.
void TWorksheet::InsertCellsRight(const TCellRect &rect) {
    if (rect.WholeColumns()) {
        InsertColumns(rect.Col1, rect.Columns());
        return;
    }
    int count = rect.Columns();
    for (int row = rect.Row1; row <= std::min(rect.Row2, RowCount()); ++row) {
        TRowInfo &r = rows_[row - 1];
        TCell *cells = r.Count ? CellPtr(r.Cells) : nullptr;
        int w = 0;
        for (int i = 0; i < r.Count; ++i) {
            if (cells[i].Col >= rect.Col1) {
                if (cells[i].Col + count > kMaxColumns)
                    continue;
                cells[i].Col = static_cast<uint16_t>(cells[i].Col + count);
            }
            cells[w++] = cells[i];
        }
        r.Count = static_cast<uint16_t>(w);
    }
    for (auto &m : merges_)
        if (m.Row1 >= rect.Row1 && m.Row2 <= rect.Row2 && m.Col1 >= rect.Col1) {
            m.Col1 += count;
            m.Col2 += count;
        }
    Notify({false, rect.Col1, count, rect.Row1, rect.Row2});
}

// Erases only the stored row entries in the range; the cell runs they pointed to stay allocated in
// their blocks. Rules, formulas and listeners follow as for columns.
void TWorksheet::DeleteRows(int at, int count) {
    if (count <= 0)
        return;
    if (at <= RowCount())
        rows_.erase(rows_.begin() + (at - 1), rows_.begin() + std::min(at - 1 + count, RowCount()));
    AdjustRules(true, at, -count);
    AdjustFormulas(true, at, -count);
    Notify({true, at, -count});
}

// Rows hold handles rather than cells, so inserting empty entries moves every later row without
// touching any cell storage. Nothing is inserted when at lies past the stored rows. Rows pushed
// past kMaxRows are cut.
void TWorksheet::InsertRows(int at, int count) {
    if (count <= 0)
        return;
    if (at <= RowCount()) {
        rows_.insert(rows_.begin() + (at - 1), count, TRowInfo{});
        if (RowCount() > kMaxRows)
            rows_.resize(kMaxRows);
    }
    AdjustRules(true, at, count);
    AdjustFormulas(true, at, count);
    Notify({true, at, count});
}

// Copies to the position whose offset from the source is dr rows and dc columns: A1:B2 to D5 gives
// dr 4 and dc 3. Formulas pass through ShiftFormula with that offset. Destination cells in the
// target area that already exist become empty, keeping their styles, before the source is written.
// Source merges wholly inside the range are merged again at the destination.
void TWorksheet::CopyRange(const TCellRect &src, TWorksheet &dst, int dstRow, int dstCol) const {
    int dr = dstRow - src.Row1, dc = dstCol - src.Col1;
    bool sameBook = &dst.Workbook() == book_;
    // Gather first so that an overlapping copy inside one sheet reads the source as it was.
    struct TItem {
        int Row;
        TCell Cell;
        std::string Text;
    };
    std::vector<TItem> items;
    int lastRow = std::min(src.Row2, RowCount());
    for (int row = src.Row1; row <= lastRow; ++row)
        for (const TCell &c : RowCells(row)) {
            if (c.Col < src.Col1 || c.Col > src.Col2)
                continue;
            TItem it{row, c, {}};
            if (c.Kind == TCellKind::Formula)
                it.Text = ShiftFormula(book_->Formulas().Get(c.Id), dr, dc);
            else if (c.Kind == TCellKind::String)
                it.Text = std::string(book_->Strings().Get(c.Id));
            else if (c.Kind == TCellKind::Error)
                it.Text = std::string(book_->Formulas().Get(c.Id));
            items.push_back(std::move(it));
        }
    // Cells of the destination that the source leaves empty are cleared, as a paste does.
    for (int row = src.Row1; row <= src.Row2 && row + dr <= dst.RowCount(); ++row)
        for (TCell &c : dst.RowCells(row + dr))
            if (c.Col >= src.Col1 + dc && c.Col <= src.Col2 + dc)
                c.Kind = TCellKind::Empty;
    // Cells that would land off the sheet are skipped. A style index is kept when both sheets
    // share a workbook or the destination's style table has that index, and becomes 0 otherwise.
    for (auto &it : items) {
        int col = it.Cell.Col + dc;
        if (col < 1 || col > kMaxColumns || it.Row + dr < 1 || it.Row + dr > kMaxRows)
            continue;
        TCell &d = dst.Cell(it.Row + dr, col);
        d.Style = sameBook || it.Cell.Style < static_cast<uint32_t>(dst.Workbook().Styles().CellFormatCount())
                      ? it.Cell.Style
                      : 0;
        d.Kind = it.Cell.Kind;
        switch (it.Cell.Kind) {
        case TCellKind::Formula:
        case TCellKind::Error:
            d.Id = dst.Workbook().Formulas().Intern(it.Text);
            break;
        case TCellKind::String:
            d.Id = dst.Workbook().Strings().Intern(it.Text);
            break;
        default:
            d.Num = it.Cell.Num;
        }
    }
    // The new merges are gathered first because dst may be this same sheet, and dst.Merge changes
    // merges_ while it would still be iterated.
    std::vector<TCellRect> newMerges;
    for (const auto &m : merges_)
        if (m.Row1 >= src.Row1 && m.Row2 <= src.Row2 && m.Col1 >= src.Col1 && m.Col2 <= src.Col2)
            newMerges.push_back({m.Row1 + dr, m.Col1 + dc, m.Row2 + dr, m.Col2 + dc});
    for (const auto &m : newMerges)
        dst.Merge(m);
}

// --- merges -------------------------------------------------------------------------------------

void TWorksheet::Merge(const TCellRect &rect) {
    if (rect.Rows() == 1 && rect.Columns() == 1)
        return;
    std::erase_if(merges_, [&](const TCellRect &m) { return m.Intersects(rect); });
    merges_.push_back(rect);
}

// Removes every merge that overlaps rect, including one that reaches outside it.
void TWorksheet::UnMerge(const TCellRect &rect) {
    std::erase_if(merges_, [&](const TCellRect &m) { return m.Intersects(rect); });
}

// The first merge holding the cell, or the cell alone as a 1x1 rectangle.
TCellRect TWorksheet::MergeArea(int row, int col) const {
    for (const auto &m : merges_)
        if (m.Contains(row, col))
            return m;
    return {row, col, row, col};
}

// The first kept node with that local name, ignoring any prefix, or null.
const TXmlNode *TWorksheet::Kept(std::string_view localName) const {
    for (const auto &n : kept_)
        if (n.LocalName() == localName)
            return &n;
    return nullptr;
}

// Finds or appends the kept sheetPr and pageSetup nodes, sets fitToPage on sheetPr's pageSetUpPr,
// and writes the page counts with negatives turned into 0. pr and fit are not used after the
// second lookup, which may grow kept_ and move its nodes.
void TWorksheet::SetFitToPages(int width, int height) {
    auto kept = [&](const char *name) -> TXmlNode & {
        for (auto &n : kept_)
            if (n.LocalName() == name)
                return n;
        TXmlNode n;
        n.Name = name;
        kept_.push_back(n);
        return kept_.back();
    };
    TXmlNode &pr = kept("sheetPr");
    TXmlNode *fit = pr.Child("pageSetUpPr");
    if (!fit) {
        TXmlNode n;
        n.Name = "pageSetUpPr";
        // <pageSetUpPr> follows <tabColor> and <outlinePr> in a sheet's properties.
        pr.Children.push_back(n);
        fit = &pr.Children.back();
    }
    fit->SetAttr("fitToPage", "1");
    TXmlNode &setup = kept("pageSetup");
    setup.SetAttr("fitToWidth", std::to_string(std::max(width, 0)));
    setup.SetAttr("fitToHeight", std::to_string(std::max(height, 0)));
}

// Copies column settings, default sizes, kept nodes and root attributes. Cells, rows, merges and
// rules stay as they are.
void TWorksheet::CopyLayoutFrom(const TWorksheet &other) {
    cols_ = other.cols_;
    defaultRowHeight_ = other.defaultRowHeight_;
    defaultColWidth_ = other.defaultColWidth_;
    kept_ = other.kept_;
    rootAttrs_ = other.rootAttrs_;
}

// Semicolons and commas both separate areas, and empty pieces are skipped: "A1;C3:D4" gives
// {1,1,4,4}, A1:D4. An address with no area, such as "" or ";", throws just like a malformed one.
TRange TWorksheet::Range(std::string_view address) {
    TCellRect r;
    std::string a(address);
    // A union of areas ("A1;C3:D4") is addressed by its bounding rectangle.
    for (char &ch : a)
        if (ch == ';' || ch == ',')
            ch = ' ';
    bool first = true;
    TCellRect all{};
    for (const auto &part : SplitString(a, ' ')) {
        if (part.empty())
            continue;
        if (!ParseRange(part, r))
            throw Exception(Format("sheet \"%s\": \"%s\" is not a cell range", name_.c_str(),
                                   std::string(address).c_str()));
        if (first)
            all = r;
        else
            all = {std::min(all.Row1, r.Row1), std::min(all.Col1, r.Col1), std::max(all.Row2, r.Row2),
                   std::max(all.Col2, r.Col2)};
        first = false;
    }
    if (first)
        throw Exception(
            Format("sheet \"%s\": \"%s\" is not a cell range", name_.c_str(), std::string(address).c_str()));
    return TRange(*this, all);
}

// An invalid rectangle throws here, so every TRange made through Range holds a valid one.
TRange TWorksheet::Range(const TCellRect &rect) {
    if (!rect.Valid())
        throw Exception(
            Format("sheet \"%s\": range %s lies outside the sheet", name_.c_str(), RangeName(rect).c_str()));
    return TRange(*this, rect);
}

TRange TWorksheet::Cells(int row, int col) {
    return Range(TCellRect{row, col, row, col});
}

// --- TRange -------------------------------------------------------------------------------------

TRange TRange::Cells(int row, int col) const {
    return sheet_->Range(
        TCellRect{rect_.Row1 + row - 1, rect_.Col1 + col - 1, rect_.Row1 + row - 1, rect_.Col1 + col - 1});
}
TRange TRange::EntireColumn() const {
    return TRange(*sheet_, {1, rect_.Col1, kMaxRows, rect_.Col2});
}
TRange TRange::EntireRow() const {
    return TRange(*sheet_, {rect_.Row1, 1, rect_.Row2, kMaxColumns});
}

namespace {
// Calls fn(row, col) for every cell of the range that exists or, for small ranges, every position.
template <class F> void ForEachCell(TWorksheet &s, const TCellRect &r, bool create, F fn) {
    if (create && static_cast<int64_t>(r.Rows()) * r.Columns() <= 1'000'000) {
        for (int row = r.Row1; row <= r.Row2; ++row)
            for (int col = r.Col1; col <= r.Col2; ++col)
                fn(row, col);
        return;
    }
    for (int row = r.Row1; row <= std::min(r.Row2, s.RowCount()); ++row) {
        std::vector<int> cols;
        for (const TCell &c : s.RowCells(row))
            if (c.Col >= r.Col1 && c.Col <= r.Col2)
                cols.push_back(c.Col);
        for (int col : cols)
            fn(row, col);
    }
}
} // namespace

// Reads the top-left cell only, as Formula, NumberFormat, Font and WrapText also do.
Variant TRange::Value() const {
    return sheet_->Value(rect_.Row1, rect_.Col1);
}

// An empty value visits only existing cells, so clearing a large range creates nothing.
void TRange::SetValue(const Variant &value) {
    ForEachCell(*sheet_, rect_, !value.IsEmptyOrNull(), [&](int r, int c) { sheet_->SetValue(r, c, value); });
}

std::string TRange::Formula() const {
    return sheet_->Formula(rect_.Row1, rect_.Col1);
}

// With "=", each cell gets the body passed through ShiftFormula with its offset from the top-left.
// Without it, numeric text is stored as a number ("12.5" becomes 12.5), "" clears the range, and
// "=" alone stays text.
void TRange::SetFormula(const std::string &formula) {
    if (formula.size() > 1 && formula[0] == '=') {
        std::string body = formula.substr(1);
        ForEachCell(*sheet_, rect_, true, [&](int r, int c) {
            sheet_->SetFormula(r, c, ShiftFormula(body, r - rect_.Row1, c - rect_.Col1));
        });
    } else {
        // A formula without "=" is a value, as a spreadsheet takes it.
        Variant v = formula.empty() ? Variant() : Variant(formula);
        double d;
        if (!formula.empty() && TryStrToFloat(formula, d))
            v = Variant(d);
        SetValue(v);
    }
}

// Each cell's R1C1 body is turned into A1 form against that cell's own row and column.
void TRange::SetFormulaR1C1(const std::string &formula) {
    if (formula.size() > 1 && formula[0] == '=') {
        std::string body = formula.substr(1);
        ForEachCell(*sheet_, rect_, true,
                    [&](int r, int c) { sheet_->SetFormula(r, c, R1C1ToA1(body, r, c)); });
    } else {
        SetFormula(formula);
    }
}

void TRange::ClearContents() {
    ForEachCell(*sheet_, rect_, false, [&](int r, int c) { sheet_->ClearContents(r, c); });
}

// Existing cells lose their values and go back to style 0, and every merge overlapping the range
// is dissolved.
void TRange::Clear() {
    ForEachCell(*sheet_, rect_, false, [&](int r, int c) {
        sheet_->ClearContents(r, c);
        sheet_->SetStyle(r, c, 0);
    });
    sheet_->UnMerge(rect_);
}

std::string TRange::NumberFormat() const {
    return sheet_->Workbook().Styles().NumberFormat(sheet_->Style(rect_.Row1, rect_.Col1));
}

// For whole columns, each column's default style is mapped too, so cells created later in it pick
// up the format. Whole rows and whole columns touch only existing cells, and other ranges touch
// every position. WithNumberFormat gives equal requests the same index, so the style table does
// not grow per cell.
void TRange::SetNumberFormat(const std::string &code) {
    TStyles &st = sheet_->Workbook().Styles();
    if (rect_.WholeColumns())
        for (int col = rect_.Col1; col <= rect_.Col2; ++col) {
            TColInfo &ci = sheet_->Column(col);
            ci.Style = st.WithNumberFormat(ci.Style, code);
        }
    ForEachCell(*sheet_, rect_, !rect_.WholeColumns() && !rect_.WholeRows(), [&](int r, int c) {
        TCell &cell = sheet_->Cell(r, c);
        cell.Style = st.WithNumberFormat(cell.Style, code);
    });
}

// Only removing borders is supported; any other line style throws before anything changes.
void TRange::SetBorderLineStyle(int style) {
    if (style != xlLineStyleNone)
        throw Exception(Format("sheet \"%s\", range %s: border line style %d is not supported",
                               sheet_->Name().c_str(), Address().c_str(), style));
    TStyles &st = sheet_->Workbook().Styles();
    ForEachCell(*sheet_, rect_, true, [&](int r, int c) {
        TCell &cell = sheet_->Cell(r, c);
        cell.Style = st.WithoutBorders(cell.Style);
    });
}

void TRange::SetWrapText(bool wrap) {
    TStyles &st = sheet_->Workbook().Styles();
    ForEachCell(*sheet_, rect_, true, [&](int r, int c) {
        TCell &cell = sheet_->Cell(r, c);
        cell.Style = st.WithWrapText(cell.Style, wrap);
    });
}

bool TRange::WrapText() const {
    return sheet_->Workbook().Styles().WrapText(sheet_->Style(rect_.Row1, rect_.Col1));
}

TFontInfo TRange::Font() const {
    return sheet_->Workbook().Styles().Font(sheet_->Style(rect_.Row1, rect_.Col1));
}

void TRange::SetFontBold(bool bold) {
    TStyles &st = sheet_->Workbook().Styles();
    ForEachCell(*sheet_, rect_, true, [&](int r, int c) {
        TCell &cell = sheet_->Cell(r, c);
        cell.Style = st.WithFontBold(cell.Style, bold);
    });
}

// Selecting a range makes its top-left cell the active cell.
void TRange::Select() {
    sheet_->SetActiveCell(CellName(rect_.Row1, rect_.Col1));
}

// For xlShiftToLeft, each row is rebuilt without the range's cells, and later cells move left by
// the range's width. The new cells are collected first because SetRowCells may write into the very
// run the span points at. Merges, formulas and rules keep their addresses.
void TRange::Delete(int shift) {
    if (rect_.WholeColumns()) {
        sheet_->DeleteColumns(rect_.Col1, rect_.Columns());
    } else if (rect_.WholeRows()) {
        sheet_->DeleteRows(rect_.Row1, rect_.Rows());
    } else if (shift == xlShiftToLeft) {
        // Cells right of the range move left within its rows.
        int count = rect_.Columns();
        ClearContents();
        for (int row = rect_.Row1; row <= std::min(rect_.Row2, sheet_->RowCount()); ++row) {
            std::vector<TCell> cells;
            for (const TCell &c : sheet_->RowCells(row)) {
                if (c.Col >= rect_.Col1 && c.Col <= rect_.Col2)
                    continue;
                TCell d = c;
                if (d.Col > rect_.Col2)
                    d.Col = static_cast<uint16_t>(d.Col - count);
                cells.push_back(d);
            }
            sheet_->SetRowCells(row, cells.data(), static_cast<int>(cells.size()));
        }
    } else {
        throw Exception(Format("sheet \"%s\": deleting %s shifting up is supported for whole rows only",
                               sheet_->Name().c_str(), Address().c_str()));
    }
}

// Any other shift inserts whole rows as tall as the range, across every column and not just the
// range's own.
void TRange::Insert(int shift) {
    if (rect_.WholeColumns())
        sheet_->InsertColumns(rect_.Col1, rect_.Columns());
    else if (rect_.WholeRows())
        sheet_->InsertRows(rect_.Row1, rect_.Rows());
    else if (shift == xlShiftToRight)
        sheet_->InsertCellsRight(rect_);
    else
        sheet_->InsertRows(rect_.Row1, rect_.Rows()); // shifting down: whole rows make room
}

void TRange::AutoFit() {
    for (int col = rect_.Col1; col <= rect_.Col2; ++col)
        sheet_->AutoFitColumn(col);
}

double TRange::ColumnWidth() const {
    return sheet_->ColumnWidth(rect_.Col1);
}
void TRange::SetColumnWidth(double width) {
    for (int col = rect_.Col1; col <= rect_.Col2; ++col)
        sheet_->SetColumnWidth(col, width);
}
double TRange::RowHeight() const {
    return sheet_->RowHeight(rect_.Row1);
}
void TRange::SetRowHeight(double points) {
    for (int row = rect_.Row1; row <= rect_.Row2; ++row)
        sheet_->SetRowHeight(row, points);
}

// Whole columns report the first column's state; anything else reports the first row's.
bool TRange::Hidden() const {
    if (rect_.WholeColumns()) {
        const TColInfo *c = sheet_->FindColumn(rect_.Col1);
        return c && c->Hidden;
    }
    const TRowInfo *r = sheet_->FindRow(rect_.Row1);
    return r && r->Hidden;
}

void TRange::SetHidden(bool hidden) {
    if (rect_.WholeColumns()) {
        for (int col = rect_.Col1; col <= rect_.Col2; ++col)
            sheet_->SetColumnHidden(col, hidden);
    } else {
        for (int row = rect_.Row1; row <= rect_.Row2; ++row)
            sheet_->SetRowHidden(row, hidden);
    }
}

// Copies into the sheet of the destination range, starting at its top-left cell.
void TRange::Copy(const TRange &destination) const {
    sheet_->CopyRange(rect_, destination.Worksheet(), destination.Row(), destination.Column());
}

double TRange::Top() const {
    return sheet_->RowTop(rect_.Row1);
}

// The sum over the columns left of the range, with hidden columns adding 0. Two visible columns of
// width 8.43 give 2*(8.43*5.25+3.75) ≈ 96.0 points.
double TRange::Left() const {
    double left = 0;
    // Character widths in points at the default font: about 5.25 points a character plus padding.
    for (int col = 1; col < rect_.Col1; ++col)
        left += sheet_->ColumnWidth(col) * 5.25 + 3.75 * (sheet_->ColumnWidth(col) > 0);
    return left;
}

TRange TRange::MergeArea() const {
    return TRange(*sheet_, sheet_->MergeArea(rect_.Row1, rect_.Col1));
}

// True when the top-left cell lies in a merge of more than one cell.
bool TRange::MergeCells() const {
    TCellRect m = sheet_->MergeArea(rect_.Row1, rect_.Col1);
    return m.Rows() > 1 || m.Columns() > 1;
}

void TRange::Merge() {
    sheet_->Merge(rect_);
}
void TRange::UnMerge() {
    sheet_->UnMerge(rect_);
}

} // namespace hub::xlsx
