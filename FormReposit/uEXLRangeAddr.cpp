/*
 * Parses and builds A1-style cell and range addresses. Each range query splits the string again
 * through Ends, which uses SplitRangeAddr and SplitCellAddr, so no state is kept between calls.
 * The two walkers also recompute the bounds on each call and carry the position only in the
 * caller's row and col.
 */
#include "FormReposit/uEXLRangeAddr.h"

#include <algorithm>
#include <cctype>

namespace hub {

int ColumnLetterToIndex(const std::string& letters) {
    std::string s;
    for (char c : letters) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto isLetter = [](char c) { return c >= 'A' && c <= 'Z'; };
    // Case is ignored: "c" and "C" both give 3.
    if (s.size() == 1 && isLetter(s[0])) return s[0] - 'A' + 1;
    if (s.size() == 2 && isLetter(s[0]) && isLetter(s[1])) {
        // For example, "AA" = 1*26+1 = 27 and "IV" = 9*26+22 = 256, the last one accepted; "IW"
        // gives 257 and so 0.
        int n = (s[0] - 'A' + 1) * 26 + (s[1] - 'A' + 1);
        return n <= 256 ? n : 0;
    }
    return 0;
}

std::string ColumnIndexToLetter(int index) {
    if (index < 1) return "";
    std::string s;
    // The inverse of the two-letter rule: 28 gives high = 27/26 = 1 and 27%26 = 1, so "AB"; 26
    // gives high 0 and just "Z".
    int high = (index - 1) / 26;
    if (high != 0) s += static_cast<char>('A' + high - 1);
    s += static_cast<char>('A' + (index - 1) % 26);
    return s;
}

void SplitRangeAddr(const std::string& range, std::string& first, std::string& last) {
    auto colon = range.find(':');
    if (colon == std::string::npos) {
        first = last = range;
    } else {
        first = range.substr(0, colon);
        last = range.substr(colon + 1);
    }
}

// Dollar signs are skipped both before the letters and before the digits, so "$ab$12" gives "AB"
// and 12. Parsing stops at the first other character, and a cell without digits gives row 0.
void SplitCellAddr(const std::string& cell, std::string& letters, int& row) {
    letters.clear();
    row = 0;
    size_t i = 0;
    while (i < cell.size() && (cell[i] == '$')) ++i;
    while (i < cell.size() && std::isalpha(static_cast<unsigned char>(cell[i])))
        letters += static_cast<char>(std::toupper(static_cast<unsigned char>(cell[i++])));
    while (i < cell.size() && cell[i] == '$') ++i;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i])))
        row = row * 10 + (cell[i++] - '0');
}

std::string MoveCellAddr(const std::string& cell, int rows) {
    std::string letters;
    int row;
    SplitCellAddr(cell, letters, row);
    // Moving "B3" by -5 gives "B1". The result is rebuilt from the parts, so any dollar signs are
    // dropped.
    return letters + std::to_string(std::max(1, row + rows));
}

std::string MoveRangeEnd(const std::string& range, int rows) {
    std::string first, last;
    SplitRangeAddr(range, first, last);
    // The result always has a colon: "C5" moved by 2 becomes "C5:C7".
    return JoinRangeAddr(first, MoveCellAddr(last, rows));
}

std::string JoinRangeAddr(const std::string& first, const std::string& last) { return first + ":" + last; }

namespace {
void Ends(const std::string& range, std::string& l1, int& r1, std::string& l2, int& r2) {
    std::string first, last;
    SplitRangeAddr(range, first, last);
    SplitCellAddr(first, l1, r1);
    SplitCellAddr(last, l2, r2);
}
} // namespace

// For a single cell the first and last rows match, so "B4" counts 1 row.
int RangeRowsCount(const std::string& range) { return RangeLastRow(range) - RangeFirstRow(range) + 1; }
int RangeColumnsCount(const std::string& range) {
    return RangeLastColumn(range) - RangeFirstColumn(range) + 1;
}
int RangeFirstRow(const std::string& range) {
    std::string l1, l2;
    int r1, r2;
    Ends(range, l1, r1, l2, r2);
    return r1;
}
int RangeLastRow(const std::string& range) {
    std::string l1, l2;
    int r1, r2;
    Ends(range, l1, r1, l2, r2);
    return r2;
}
std::string RangeFirstColumnLetters(const std::string& range) {
    std::string l1, l2;
    int r1, r2;
    Ends(range, l1, r1, l2, r2);
    return l1;
}
std::string RangeLastColumnLetters(const std::string& range) {
    std::string l1, l2;
    int r1, r2;
    Ends(range, l1, r1, l2, r2);
    return l2;
}
int RangeFirstColumn(const std::string& range) { return ColumnLetterToIndex(RangeFirstColumnLetters(range)); }
int RangeLastColumn(const std::string& range) { return ColumnLetterToIndex(RangeLastColumnLetters(range)); }

// A zero row or col puts the walk on the top-left cell and answers whether the rectangle has any
// cell. Otherwise the column advances and wraps to the first column of the next row. "A1:B2"
// yields (1,1), (1,2), (2,1), (2,2), then row 3 gives false.
bool NextCellByRows(const std::string& range, int& row, int& col) {
    int r1 = RangeFirstRow(range), r2 = RangeLastRow(range);
    int c1 = RangeFirstColumn(range), c2 = RangeLastColumn(range);
    if (row == 0 || col == 0) {
        row = r1;
        col = c1;
        return r1 <= r2 && c1 <= c2;
    }
    if (++col > c2) {
        col = c1;
        ++row;
    }
    return row <= r2;
}

// The same walk with the roles swapped: the row advances and wraps to the first row of the next
// column, and the walk ends when the column passes the last one.
bool NextCellByColumns(const std::string& range, int& row, int& col) {
    int r1 = RangeFirstRow(range), r2 = RangeLastRow(range);
    int c1 = RangeFirstColumn(range), c2 = RangeLastColumn(range);
    if (row == 0 || col == 0) {
        row = r1;
        col = c1;
        return r1 <= r2 && c1 <= c2;
    }
    if (++row > r2) {
        row = r1;
        ++col;
    }
    return col <= c2;
}

} // namespace hub
