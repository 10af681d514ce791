/*
 * Finds the cell references inside formula text and rewrites them. TransformFormula walks the text
 * once. It copies string literals unchanged and tries a reference, with an optional sheet prefix,
 * only where a new name can begin. It hands each reference it finds to a callback that may rewrite
 * it. ShiftFormula and AdjustFormula are such callbacks: they move relative parts for a copy, or
 * follow rows and columns that were inserted or deleted. R1C1ToA1 is a separate scanner.
 * TFormulaTemplate runs the scan once, keeps the literal pieces and tokens, and Render then only
 * adds a row offset for each copy.
 */
#include "outside/xlsx/Formula.h"

#include <cctype>

#include "outside/xlsx/CellRef.h"

namespace hub::xlsx {

namespace {

// Characters that can continue a name: '.' and '\\' count too, so in "x.A1" the "A1" after the dot
// is not a boundary and is not tried as a reference.
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '\\';
}
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
// Only the ASCII digits '0' to '9'.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Matches one corner at f[i]: $?letters$?digits, or only letters, or only digits.
bool MatchPart(std::string_view f, size_t &i, TRefPart &p) {
    size_t j = i;
    TRefPart r;
    if (j < f.size() && f[j] == '$') {
        r.AbsCol = true;
        ++j;
    }
    size_t ls = j;
    // At most four letters are taken; a zero from ColumnNumber, for letters past the sheet's
    // columns, rejects the match.
    while (j < f.size() && IsLetter(f[j]) && j - ls < 4)
        ++j;
    std::string_view letters = f.substr(ls, j - ls);
    if (!letters.empty()) {
        r.Col = ColumnNumber(letters);
        if (!r.Col)
            return false;
    } else {
        // No letters means a row-only part such as "$5" in "$5:$9"; the '$' read as a column
        // marker is moved over to the row.
        r.HasCol = false;
        r.AbsRow = r.AbsCol;
        r.AbsCol = false;
    }
    // A second '$' marks an absolute row only after column letters; without letters, the first '$'
    // already went to the row.
    if (j < f.size() && f[j] == '$' && !letters.empty()) {
        r.AbsRow = true;
        ++j;
    }
    size_t ds = j;
    // Up to eight digits; a leading zero or a row past kMaxRows rejects the part, so "A0" and
    // "A01" are not references.
    while (j < f.size() && IsDigit(f[j]) && j - ds < 8)
        ++j;
    std::string_view digits = f.substr(ds, j - ds);
    if (!digits.empty()) {
        if (digits[0] == '0')
            return false;
        r.Row = std::stoi(std::string(digits));
        if (r.Row > kMaxRows)
            return false;
    } else {
        // No digits means a column-only part ("B" in "B:D"); a '$' before missing digits, as in
        // "A$", rejects it.
        r.HasRow = false;
        if (r.AbsRow)
            return false;
    }
    if (!r.HasCol && !r.HasRow)
        return false;
    // Only a full match writes back the part and the position, so a failed try leaves the caller's
    // index and token as they were.
    p = r;
    i = j;
    return true;
}

void AppendPart(std::string &out, const TRefPart &p) {
    if (p.HasCol) {
        if (p.AbsCol)
            out += '$';
        out += ColumnLetters(p.Col);
    }
    if (p.HasRow) {
        if (p.AbsRow)
            out += '$';
        out += std::to_string(p.Row);
    }
}

} // namespace

// The sheet prefix is kept even for an invalid token, so "Data!A1" moved off the sheet reads
// "Data!#REF!".
std::string RefTokenText(const TRefToken &t) {
    std::string s = t.Sheet;
    if (t.Invalid) {
        s += "#REF!";
        return s;
    }
    AppendPart(s, t.A);
    if (t.IsRange) {
        s += ':';
        AppendPart(s, t.B);
    }
    return s;
}

std::string TransformFormula(std::string_view f, const std::function<bool(TRefToken &)> &fn) {
    std::string out;
    out.reserve(f.size() + 8);
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        // A string literal, with any doubled quotes inside it, is copied unchanged; an
        // unterminated one runs to the end of the text.
        if (c == '"') { // string literal
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == '"') {
                    if (j + 1 < f.size() && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, f.size());
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // A reference may start only after a character that cannot continue a name or '$', so in
        // "XA1" the "A1" is never tried.
        bool boundary = i == 0 || !(IsIdentChar(f[i - 1]) || f[i - 1] == '$');
        if (!boundary) {
            out += c;
            ++i;
            continue;
        }
        // Optional sheet prefix.
        size_t start = i, j = i;
        std::string sheet;
        // A quoted name is a sheet prefix only when "'!" closes it; otherwise the quoted text is
        // copied as it stands.
        if (c == '\'') {
            size_t k = j + 1;
            while (k < f.size()) {
                if (f[k] == '\'') {
                    if (k + 1 < f.size() && f[k + 1] == '\'') {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            if (k + 1 < f.size() && f[k + 1] == '!') {
                sheet = std::string(f.substr(j, k + 2 - j));
                j = k + 2;
            } else {
                out.append(f.substr(i, std::min(k + 1, f.size()) - i));
                i = std::min(k + 1, f.size());
                continue;
            }
        } else if (IsLetter(c) || c == '_') {
            size_t k = j;
            while (k < f.size() && IsIdentChar(f[k]))
                ++k;
            if (k < f.size() && f[k] == '!') {
                sheet = std::string(f.substr(j, k + 1 - j));
                j = k + 1;
            }
        }
        TRefToken t;
        t.Sheet = sheet;
        size_t k = j;
        bool matched = false;
        if (MatchPart(f, k, t.A)) {
            size_t afterA = k;
            if (k < f.size() && f[k] == ':') {
                size_t m = k + 1;
                // A range needs two corners of the same shape ("A1:B2", "A:C", "1:3"); in "A1:C"
                // only A1 is taken and ":C" is copied as text later.
                if (MatchPart(f, m, t.B) && t.B.HasCol == t.A.HasCol && t.B.HasRow == t.A.HasRow) {
                    t.IsRange = true;
                    k = m;
                }
            }
            if (!t.IsRange)
                k = afterA;
            // Whole columns or rows count only as ranges, so a lone "A" or "15" stays text. A
            // match followed by a name character, '(', '!' or '$' is rejected, which keeps a
            // function name such as "LOG10(" intact.
            bool whole = !t.A.HasCol || !t.A.HasRow;
            bool endOk = k >= f.size() || !(IsIdentChar(f[k]) || f[k] == '(' || f[k] == '!' || f[k] == '$');
            matched = endOk && (!whole || t.IsRange);
        }
        if (!matched) {
            // Not a reference: copy the identifier (or the sheet name and what follows) as it is.
            size_t e = j > start ? j : start + 1;
            // Without a sheet prefix, a run of name characters is copied in one step; its inner
            // characters are no boundary anyway. A prefix, or a single other character, is copied
            // alone.
            if (j == start && (IsLetter(c) || c == '_' || IsDigit(c) || c == '$'))
                while (e < f.size() && (IsIdentChar(f[e]) || f[e] == '$'))
                    ++e;
            out.append(f.substr(start, e - start));
            i = e;
            continue;
        }
        // A callback that returns false leaves the reference's original text, sheet prefix
        // included, exactly as written.
        if (fn(t)) {
            if (!t.Replacement.empty())
                out += t.Replacement;
            else
                out += RefTokenText(t);
        } else {
            out.append(f.substr(start, k - start));
        }
        i = k;
    }
    return out;
}

std::string ShiftFormula(std::string_view formula, int dr, int dc) {
    // With no offset the text is returned without being scanned.
    if (dr == 0 && dc == 0)
        return std::string(formula);
    return TransformFormula(formula, [&](TRefToken &t) {
        bool changed = false;
        for (TRefPart *p : {&t.A, &t.B}) {
            if (p == &t.B && !t.IsRange)
                break;
            if (p->HasRow && !p->AbsRow && dr) {
                p->Row += dr;
                changed = true;
            }
            if (p->HasCol && !p->AbsCol && dc) {
                p->Col += dc;
                changed = true;
            }
            // Every part is checked for the sheet's limits after the move, e.g. "A1" shifted by
            // one row up gives row 0 and is written "#REF!".
            if ((p->HasRow && (p->Row < 1 || p->Row > kMaxRows)) ||
                (p->HasCol && (p->Col < 1 || p->Col > kMaxColumns)))
                t.Invalid = true;
        }
        return changed;
    });
}

std::string AdjustFormula(std::string_view formula, bool rows, int at, int count) {
    return TransformFormula(formula, [&](TRefToken &t) {
        // Picks the row or the column of a part. It gives null for a part without that coordinate,
        // so whole-column references are untouched when rows move, and whole-row references when
        // columns move.
        auto coord = [&](TRefPart &p) -> int * {
            return rows ? (p.HasRow ? &p.Row : nullptr) : (p.HasCol ? &p.Col : nullptr);
        };
        int *a = coord(t.A);
        int *b = t.IsRange ? coord(t.B) : nullptr;
        if (!a)
            return false;
        int lo = *a, hi = b ? *b : *a;
        // Insert: coordinates at or after `at` move by count, e.g. inserting 2 rows at 5 turns
        // A5:A9 into A7:A11, while A1:A4 stays.
        if (count > 0) {
            if (lo >= at)
                lo += count;
            if (hi >= at)
                hi += count;
        } else {
            // Delete, with count negative: deleting 3 rows from 5 gives delEnd 7. A range inside
            // 5..7 becomes #REF!. A corner inside the gap is clamped to the gap's edge, and
            // corners after it move up by 3, so A4:A10 becomes A4:A7 and A6:A10 becomes A5:A7.
            int delEnd = at - count - 1; // last deleted
            auto mapPos = [&](int v) { return v > delEnd ? v + count : v; };
            if (lo >= at && hi <= delEnd) {
                t.Invalid = true;
                return true;
            }
            int nlo = lo >= at && lo <= delEnd ? at : mapPos(lo);
            int nhi = hi >= at && hi <= delEnd ? at - 1 : mapPos(hi);
            lo = nlo;
            hi = nhi;
        }
        bool changed = lo != *a || hi != (b ? *b : *a);
        *a = lo;
        if (b)
            *b = hi;
        // An insert can push a coordinate past the sheet's limit; that reference then becomes
        // #REF!.
        int limit = rows ? kMaxRows : kMaxColumns;
        if (lo > limit || hi > limit)
            t.Invalid = true;
        return changed || t.Invalid;
    });
}

std::string R1C1ToA1(std::string_view f, int baseRow, int baseCol) {
    std::string out;
    size_t i = 0;
    // Reads the number after R or C. "[n]" or "[-n]" is relative to the base, plain digits are
    // absolute, and nothing means the base itself. With baseRow 10, "R[-1]" gives 9 and "R" gives
    // 10, both written as relative.
    auto readPart = [&](size_t &j, int base, int &value, bool &abs) -> bool {
        if (j < f.size() && f[j] == '[') {
            size_t k = j + 1;
            bool neg = k < f.size() && f[k] == '-';
            if (neg || (k < f.size() && f[k] == '+'))
                ++k;
            size_t ds = k;
            while (k < f.size() && IsDigit(f[k]))
                ++k;
            if (k == ds || k >= f.size() || f[k] != ']')
                return false;
            int off = std::stoi(std::string(f.substr(ds, k - ds)));
            value = base + (neg ? -off : off);
            abs = false;
            j = k + 1;
            return true;
        }
        size_t ds = j;
        while (j < f.size() && IsDigit(f[j]))
            ++j;
        if (j > ds) {
            value = std::stoi(std::string(f.substr(ds, std::min<size_t>(j - ds, 8))));
            abs = true;
        } else {
            value = base;
            abs = false;
        }
        return true;
    };
    while (i < f.size()) {
        char c = f[i];
        // A string literal is copied up to the next quote, so text inside it is never converted.
        if (c == '"') {
            size_t j = f.find('"', i + 1);
            j = j == std::string_view::npos ? f.size() : j + 1;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        bool boundary = i == 0 || !IsIdentChar(f[i - 1]);
        if (boundary && (c == 'R' || c == 'r')) {
            size_t j = i + 1;
            int row, col;
            bool absRow, absCol;
            // An R part must be followed by C and a column part, and the whole must end before a
            // name character or '(', so "RC2X" and "ROUND(" stay text.
            if (readPart(j, baseRow, row, absRow) && j < f.size() && (f[j] == 'C' || f[j] == 'c')) {
                ++j;
                if (readPart(j, baseCol, col, absCol) &&
                    (j >= f.size() || !(IsIdentChar(f[j]) || f[j] == '('))) {
                    TRefPart p;
                    p.Row = row;
                    p.Col = col;
                    p.AbsRow = absRow;
                    p.AbsCol = absCol;
                    // A result outside the sheet, e.g. "R[-1]C" at base row 1, becomes #REF!.
                    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
                        out += "#REF!";
                    else
                        AppendPart(out, p);
                    i = j;
                    continue;
                }
            }
        }
        // Other names, with any '!' after them, are copied whole, so that letters inside them are
        // not read as R1C1 references.
        if (boundary && (IsLetter(c) || c == '_')) {
            size_t j = i;
            while (j < f.size() && IsIdentChar(f[j]))
                ++j;
            if (j < f.size() && f[j] == '!')
                ++j;
            if (j > i + 1 || f[i] != 'R') {
                out.append(f.substr(i, j - i));
                i = j;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace hub::xlsx

namespace hub::xlsx {

TFormulaTemplate::TFormulaTemplate(std::string_view formula) {
    // Each token is stored before its Replacement is set, so tokens_ keep an empty Replacement.
    // The \x01 markers then split the text so that literals_ holds one piece more than tokens_.
    std::string marked = TransformFormula(formula, [&](TRefToken &t) {
        tokens_.push_back(t);
        t.Replacement.assign(1, '\x01');
        return true;
    });
    std::string piece;
    for (char c : marked) {
        if (c == '\x01') {
            literals_.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    literals_.push_back(piece);
}

// Rebuilds literal, token, literal and so on. Only relative row parts move and columns never do,
// e.g. "A1+$A$1" with offset 3 gives "A4+$A$1". A token that widen rewrites is written as widen
// left it.
std::string TFormulaTemplate::Render(int dr, const std::function<bool(TRefToken &)> *widen) const {
    std::string out = literals_[0];
    for (size_t i = 0; i < tokens_.size(); ++i) {
        // A copy, so that tokens_ stays unchanged for the next render.
        TRefToken t = tokens_[i];
        if (widen && (*widen)(t)) {
            out += t.Replacement.empty() ? RefTokenText(t) : t.Replacement;
        } else {
            for (TRefPart *p : {&t.A, &t.B}) {
                if (p == &t.B && !t.IsRange)
                    break;
                if (p->HasRow && !p->AbsRow) {
                    p->Row += dr;
                    if (p->Row < 1 || p->Row > kMaxRows)
                        t.Invalid = true;
                }
            }
            out += RefTokenText(t);
        }
        out += literals_[i + 1];
    }
    return out;
}

} // namespace hub::xlsx
