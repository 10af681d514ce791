// Cell references inside formula texts: found, moved as a spreadsheet moves them on copy, insert
// and delete, and converted from R1C1 notation.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hub::xlsx {

// One corner of a reference; a whole-column reference has no row, a whole-row one no column.
struct TRefPart {
    int Row = 0, Col = 0;
    bool AbsRow = false, AbsCol = false;
    bool HasRow = true, HasCol = true;
};

// A reference as found in a formula: one cell or a range, with its sheet prefix ("Data!", "'A b'!").
struct TRefToken {
    std::string Sheet;
    TRefPart A, B;
    bool IsRange = false;
    // When set by a callback, the whole token (sheet included) is written as this text.
    std::string Replacement;
    bool Invalid = false; // written as #REF!
};

// Calls fn for every reference of the formula (outside string literals, not function names); a call
// returning true rewrites that reference from the token. Formulas are kept without the leading "=".
std::string TransformFormula(std::string_view formula, const std::function<bool(TRefToken &)> &fn);

// Moves the relative parts of every reference by the offsets, as copy and paste does; parts that
// leave the sheet become #REF!.
std::string ShiftFormula(std::string_view formula, int rowOffset, int colOffset);

// Keeps references pointing at the same cells after count rows (or columns) were inserted before
// `at` (count > 0) or deleted from `at` on (count < 0); a reference wholly inside deleted cells
// becomes #REF!, a range that loses some of its rows or columns shrinks.
std::string AdjustFormula(std::string_view formula, bool rows, int at, int count);

// Converts R1C1 references (R9C6, R[-1]C, RC[2]) relative to the given cell into A1 references.
std::string R1C1ToA1(std::string_view formula, int baseRow, int baseCol);

// The text of a reference token (without any replacement).
std::string RefTokenText(const TRefToken &t);

} // namespace hub::xlsx

namespace hub::xlsx {

// A formula split once into literal pieces and references, so that many copies render quickly.
class TFormulaTemplate {
public:
    explicit TFormulaTemplate(std::string_view formula);
    // The formula with relative row parts moved by rowOffset; `widen`, when given, may rewrite a
    // reference first (returning true keeps its rewrite and skips the move).
    std::string Render(int rowOffset, const std::function<bool(TRefToken &)> *widen = nullptr) const;
    const std::vector<TRefToken> &Tokens() const { return tokens_; }

private:
    std::vector<std::string> literals_; // tokens_.size() + 1 pieces
    std::vector<TRefToken> tokens_;
};

} // namespace hub::xlsx
