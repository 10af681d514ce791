/*
 * Converts between column numbers and letters and parses A1-style cell and range references into
 * TCellRect, accepting $ markers, whole-row ranges such as "3:5" and whole-column ranges such as
 * "A:C". Each side of a reference is split into letters and digits and checked against kMaxColumns
 * and kMaxRows; RangeName writes a rectangle back in the shortest of these forms.
 */
#include "outside/xlsx/CellRef.h"

#include <algorithm>

namespace hub::xlsx {

// Bijective base 26 built from the right: 28 gives remainder 1 ('B'), then 1 gives remainder 0
// ('A'), so "AB"; the minus one makes 26 give "Z". A column out of range gives an empty text.
std::string ColumnLetters(int col) {
    if (col < 1 || col > kMaxColumns)
        return "";
    std::string s;
    while (col > 0) {
        int rem = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

int ColumnNumber(std::string_view letters) {
    // More than three letters is rejected before summing, which keeps the total small; lower case
    // is accepted, and "AB" gives 1*26+2 = 28. A result of 0 means invalid.
    if (letters.empty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z')
            return 0;
        n = n * 26 + (c - 'A' + 1);
    }
    return n <= kMaxColumns ? n : 0;
}

std::string CellName(int row, int col) {
    return ColumnLetters(col) + std::to_string(row);
}

namespace {

// Splits "$AB$12" into letters and digits; either may be empty.
bool SplitRef(std::string_view t, std::string_view &letters, std::string_view &digits) {
    // Reads an optional $, letters, an optional $ and digits, and fails unless the whole text is
    // used, so "$AB$12" gives "AB" and "12" while "A1B" fails.
    size_t i = 0;
    if (i < t.size() && t[i] == '$')
        ++i;
    size_t ls = i;
    while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z')))
        ++i;
    letters = t.substr(ls, i - ls);
    if (i < t.size() && t[i] == '$') {
        if (letters.empty())
            ++i; // "$3" row reference
        else
            ++i;
    }
    size_t ds = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    digits = t.substr(ds, i - ds);
    return i == t.size() && (!letters.empty() || !digits.empty());
}

bool ParseRow(std::string_view digits, int &row) {
    // At most seven digits keeps row*10 inside int; a leading zero, as in "012", is rejected.
    if (digits.empty() || digits.size() > 7 || digits[0] == '0')
        return false;
    row = 0;
    for (char c : digits)
        row = row * 10 + (c - '0');
    return row >= 1 && row <= kMaxRows;
}

} // namespace

bool ParseCell(std::string_view text, int &row, int &col) {
    std::string_view l, d;
    if (!SplitRef(text, l, d) || l.empty() || d.empty())
        return false;
    col = ColumnNumber(l);
    return col != 0 && ParseRow(d, row);
}

bool ParseRange(std::string_view text, TCellRect &rect) {
    auto colon = text.find(':');
    // Without a colon both sides are the same text, so "B2" yields a one-cell rectangle.
    std::string_view a = text.substr(0, colon),
                     b = colon == std::string_view::npos ? a : text.substr(colon + 1);
    std::string_view al, ad, bl, bd;
    if (!SplitRef(a, al, ad) || !SplitRef(b, bl, bd))
        return false;
    // Both sides must have the same form, so "A1:B" is rejected.
    if (al.empty() != bl.empty() || ad.empty() != bd.empty())
        return false;
    TCellRect r;
    if (al.empty()) { // rows
        // A bare row or column such as "3" or "C" is valid only as one side of a range with a
        // colon.
        if (colon == std::string_view::npos)
            return false;
        r.Col1 = 1;
        r.Col2 = kMaxColumns;
    } else {
        r.Col1 = ColumnNumber(al);
        r.Col2 = ColumnNumber(bl);
        if (!r.Col1 || !r.Col2)
            return false;
    }
    if (ad.empty()) { // columns
        if (colon == std::string_view::npos)
            return false;
        r.Row1 = 1;
        r.Row2 = kMaxRows;
    } else if (!ParseRow(ad, r.Row1) || !ParseRow(bd, r.Row2)) {
        return false;
    }
    // Corners are normalised, so "C5:A1" gives rows 1 to 5 and columns 1 to 3.
    if (r.Row1 > r.Row2)
        std::swap(r.Row1, r.Row2);
    if (r.Col1 > r.Col2)
        std::swap(r.Col1, r.Col2);
    rect = r;
    return true;
}

std::string RangeName(const TCellRect &r) {
    if (r.WholeColumns())
        return ColumnLetters(r.Col1) + ":" + ColumnLetters(r.Col2);
    if (r.WholeRows())
        return std::to_string(r.Row1) + ":" + std::to_string(r.Row2);
    // A single cell is written without a colon.
    if (r.Row1 == r.Row2 && r.Col1 == r.Col2)
        return CellName(r.Row1, r.Col1);
    return CellName(r.Row1, r.Col1) + ":" + CellName(r.Row2, r.Col2);
}

} // namespace hub::xlsx
