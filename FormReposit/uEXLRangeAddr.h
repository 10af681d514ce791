// A1-style addresses as the report modules handle them: column letters and numbers, cells and
// ranges split, joined, moved and walked.
#pragma once

#include <string>

namespace hub {

// Upper-cases; one letter gives its position ("A" = 1), two letters first * 26 + second (at most
// 256); anything else 0.
int ColumnLetterToIndex(const std::string& letters);
// 1 = "A" ... 26 = "Z", 27 = "AA"; numbers below 1 give "".
std::string ColumnIndexToLetter(int index);

// "A1:C5" -> "A1" and "C5"; a single cell gives itself as both.
void SplitRangeAddr(const std::string& range, std::string& first, std::string& last);
// "AB12" -> "AB" and 12 (letters upper-cased; row 0 when there is none).
void SplitCellAddr(const std::string& cell, std::string& letters, int& row);
// Moves a cell by a number of rows, never above row 1.
std::string MoveCellAddr(const std::string& cell, int rows);
// Moves the last cell of a range by a number of rows (a single cell becomes a range).
std::string MoveRangeEnd(const std::string& range, int rows);
std::string JoinRangeAddr(const std::string& first, const std::string& last);

int RangeRowsCount(const std::string& range);    // last row - first row + 1
int RangeColumnsCount(const std::string& range); // last column - first column + 1
int RangeFirstRow(const std::string& range);
int RangeLastRow(const std::string& range);
int RangeFirstColumn(const std::string& range);
int RangeLastColumn(const std::string& range);
std::string RangeFirstColumnLetters(const std::string& range);
std::string RangeLastColumnLetters(const std::string& range);

// Walks the rectangle of the range cell by cell: row by row (left to right, then down) or column by
// column (top to bottom, then right). Start with row and col 0; each call moves to the next cell
// and answers false after the last one.
bool NextCellByRows(const std::string& range, int& row, int& col);
bool NextCellByColumns(const std::string& range, int& row, int& col);

} // namespace hub
