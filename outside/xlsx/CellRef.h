// A1-style cell and range addresses: parsing, printing and the rectangle they name.
#pragma once

#include <string>
#include <string_view>

namespace hub::xlsx {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// A rectangle of cells, 1-based and inclusive.
struct TCellRect {
    int Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;

    bool Valid() const {
        return Row1 >= 1 && Col1 >= 1 && Row1 <= Row2 && Col1 <= Col2 && Row2 <= kMaxRows &&
               Col2 <= kMaxColumns;
    }
    bool Contains(int row, int col) const { return row >= Row1 && row <= Row2 && col >= Col1 && col <= Col2; }
    bool Intersects(const TCellRect &o) const {
        return !(o.Row2 < Row1 || o.Row1 > Row2 || o.Col2 < Col1 || o.Col1 > Col2);
    }
    int Rows() const { return Row2 - Row1 + 1; }
    int Columns() const { return Col2 - Col1 + 1; }
    bool WholeColumns() const { return Row1 == 1 && Row2 == kMaxRows; }
    bool WholeRows() const { return Col1 == 1 && Col2 == kMaxColumns; }
    bool operator==(const TCellRect &o) const = default;
};

// 1 -> "A", 27 -> "AA"; "" outside 1..16384.
std::string ColumnLetters(int col);
// "A" -> 1, "aa" -> 27; 0 for anything that is not 1 to 3 letters within the sheet.
int ColumnNumber(std::string_view letters);
// "B3" for row 3, column 2.
std::string CellName(int row, int col);
// Parses "B3" or "$B$3"; false for anything else or outside the sheet.
bool ParseCell(std::string_view text, int &row, int &col);
// Parses "A1", "A1:C5", "$A$1:$C$5", "A:C" (whole columns) and "3:5" (whole rows); the corners are
// put in order. False for anything else or outside the sheet.
bool ParseRange(std::string_view text, TCellRect &rect);
// "A1" for one cell, "A1:C5" otherwise; whole columns as "A:C", whole rows as "3:5".
std::string RangeName(const TCellRect &rect);

} // namespace hub::xlsx
