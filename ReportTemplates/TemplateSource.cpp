/*
 * Turns the readable sheet sources into a workbook. Each source text gets a fresh TSheetReader,
 * which splits every line into words and dispatches on the first word to size rows and columns,
 * define named styles, write cells, merge, set up the page, add print titles and record bands. A
 * source must open with "sheet" and holds exactly one sheet, and its styles and band checks are
 * not seen by other sources. Every error is an Exception naming the source and line, and one
 * failing source fails the whole workbook.
 */
#include "ReportTemplates/TemplateSource.h"

#include <fstream>
#include <map>
#include <sstream>

#include "outside/rtl/SysUtils.h"

namespace hub::templates {

namespace {

using namespace hub::xlsx;

// Splits a line into words; "double quoted" words may hold blanks, "" stands for one quote.
std::vector<std::string> Words(const std::string &line, const std::string &where) {
    // Blanks, tabs and carriage returns separate words. A quoted word is stored behind a \x01
    // marker so later code can tell quoted text from a bare number. Example: cell A1 "say ""hi"""
    // gives cell, A1 and the marker followed by say "hi".
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::string w;
            size_t j = i + 1;
            bool closed = false;
            while (j < line.size()) {
                if (line[j] == '"') {
                    // A doubled quote inside quoted text stands for one quote and does not end the
                    // word.
                    if (j + 1 < line.size() && line[j + 1] == '"') {
                        w += '"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                w += line[j++];
            }
            // A line is read on its own, so quoted text cannot continue onto the next line.
            if (!closed)
                throw Exception(where + ": unterminated quoted text");
            out.push_back("\x01" + w); // marked as quoted
            // Resumes just past the closing quote; text touching it, as in "a"b, starts a new
            // word.
            i = j + 1;
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool Quoted(const std::string &w) {
    return !w.empty() && w[0] == '\x01';
}
// Keyword tests elsewhere compare the raw word, so a quoted keyword is not recognised; names,
// references and values go through Plain.
std::string Plain(const std::string &w) {
    return Quoted(w) ? w.substr(1) : w;
}

double Number(const std::string &w, const std::string &where) {
    double d;
    // The decimal separator is '.' for this parse whatever the locale says. A quoted number is
    // accepted too.
    TDecimalSeparatorScope scope('.');
    if (!TryStrToFloat(Plain(w), d))
        throw Exception(where + ": \"" + Plain(w) + "\" is not a number");
    return d;
}

TCellRect Rect(TWorksheet &s, const std::string &w, const std::string &where) {
    TCellRect r;
    if (!ParseRange(Plain(w), r))
        throw Exception(where + ": \"" + Plain(w) + "\" is not a cell range");
    return r;
}

class TSheetReader {
public:
    // bands may be null; band lines are then checked but not recorded.
    TSheetReader(TWorkbook &book, std::vector<TBandNote> *bands) : book_(book), bands_(bands) {}

    void Read(const std::string &name, const std::string &text) {
        std::istringstream in(text);
        std::string line;
        // lineNo counts blank and comment lines as well, so each message matches the file's own
        // numbering.
        int lineNo = 0;
        sheet_ = nullptr;
        styles_.clear();
        while (std::getline(in, line)) {
            ++lineNo;
            std::string where = name + ":" + std::to_string(lineNo);
            std::string trimmed = Trim(line);
            // The line is trimmed before the # test, so an indented # line is also a comment.
            if (trimmed.empty() || trimmed[0] == '#')
                continue;
            Line(Words(trimmed, where), where);
        }
        // A source of only comments or blanks fails here.
        if (!sheet_)
            throw Exception(name + ": no \"sheet\" line");
    }

private:
    void Need(const std::vector<std::string> &w, size_t n, const std::string &where, const char *usage) {
        // Checks only a minimum word count; each keyword deals with extra words itself.
        if (w.size() < n)
            throw Exception(where + ": expected " + usage);
    }

    uint32_t StyleNamed(const std::string &n, const std::string &where) {
        auto it = styles_.find(n);
        if (it == styles_.end())
            throw Exception(where + ": style \"" + n + "\" is not defined above");
        return it->second;
    }

    // Reads the options after a cell or range: "style NAME".
    uint32_t OptionalStyle(const std::vector<std::string> &w, size_t from, const std::string &where) {
        // No words after the value apply style index 0. Anything else must be exactly "style NAME"
        // as the last two words.
        if (w.size() <= from)
            return 0;
        if (w[from] != "style" || w.size() != from + 2)
            throw Exception(where + ": expected \"style NAME\" after the value");
        return StyleNamed(w[from + 1], where);
    }

    void Line(const std::vector<std::string> &w, const std::string &where) {
        const std::string &kw = w[0];
        if (kw == "sheet") {
            Need(w, 2, where, "sheet \"NAME\"");
            if (sheet_)
                throw Exception(where + ": one sheet per source file");
            if (book_.FindSheet(Plain(w[1])))
                throw Exception(where + ": sheet \"" + Plain(w[1]) + "\" is defined twice");
            sheet_ = &book_.AddSheet(Plain(w[1]));
            return;
        }
        if (!sheet_)
            throw Exception(where + ": \"sheet\" must come first");
        TWorksheet &s = *sheet_;
        if (kw == "default-row-height") {
            Need(w, 2, where, "default-row-height POINTS");
            s.SetDefaultRowHeight(Number(w[1], where));
        } else if (kw == "column") {
            Need(w, 3, where, "column A[:C] width N | hidden");
            // A single column such as B is widened to B:B before parsing. The settings may repeat
            // and apply left to right, so "column B:D width 12 hidden" sizes and hides B, C and D.
            // A trailing "width" with no value falls through to the unknown-setting error.
            TCellRect r = Rect(
                s, Plain(w[1]).find(':') == std::string::npos ? Plain(w[1]) + ":" + Plain(w[1]) : Plain(w[1]),
                where);
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "width" && i + 1 < w.size()) {
                    double width = Number(w[++i], where);
                    for (int c = r.Col1; c <= r.Col2; ++c)
                        s.SetColumnWidth(c, width);
                } else if (w[i] == "hidden") {
                    for (int c = r.Col1; c <= r.Col2; ++c)
                        s.SetColumnHidden(c, true);
                } else {
                    throw Exception(where + ": unknown column setting \"" + Plain(w[i]) + "\"");
                }
            }
        } else if (kw == "row") {
            Need(w, 3, where, "row N[:M] height P | hidden");
            std::string rangeText = Plain(w[1]);
            // A single row such as 5 becomes 5:5, as columns do above.
            TCellRect r = Rect(s, rangeText.find(':') == std::string::npos ? rangeText + ":" + rangeText : rangeText, where);
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "height" && i + 1 < w.size()) {
                    double h = Number(w[++i], where);
                    for (int row = r.Row1; row <= r.Row2; ++row)
                        s.SetRowHeight(row, h);
                } else if (w[i] == "hidden") {
                    for (int row = r.Row1; row <= r.Row2; ++row)
                        s.SetRowHidden(row, true);
                } else {
                    throw Exception(where + ": unknown row setting \"" + Plain(w[i]) + "\"");
                }
            }
        } else if (kw == "style") {
            Need(w, 2, where, "style NAME settings...");
            // "style NAME" with no settings registers the request as default-constructed.
            TCellFormatRequest request;
            for (size_t i = 2; i < w.size(); ++i) {
                const std::string &o = w[i];
                // Takes the next word as the value and moves i past it, so the loop does not read
                // the value as a setting.
                auto arg = [&]() -> std::string {
                    if (i + 1 >= w.size())
                        throw Exception(where + ": \"" + o + "\" needs a value");
                    return Plain(w[++i]);
                };
                if (o == "font")
                    request.FontName = arg();
                else if (o == "size")
                    request.FontSize = Number(arg(), where);
                else if (o == "bold")
                    request.Bold = true;
                else if (o == "italic")
                    request.Italic = true;
                else if (o == "fill")
                    request.FillRgb = arg();
                else if (o == "border")
                    request.ThinBorder = true;
                else if (o == "align")
                    request.HAlign = arg();
                else if (o == "valign")
                    request.VAlign = arg();
                else if (o == "wrap")
                    request.Wrap = true;
                else if (o == "format")
                    request.NumberFormat = arg();
                else
                    throw Exception(where + ": unknown style setting \"" + Plain(o) + "\"");
            }
            // The raw word is the key, so a quoted name and the same name unquoted are different
            // styles. Redefining a name points later lines at the new format; cells styled earlier
            // keep the old one.
            styles_[w[1]] = book_.Styles().AddFormat(request);
        } else if (kw == "cell" || kw == "formula") {
            Need(w, 3, where, "cell REF VALUE [style NAME]");
            int row, col;
            if (!ParseCell(Plain(w[1]), row, col))
                throw Exception(where + ": \"" + Plain(w[1]) + "\" is not a cell");
            // A formula stores its text as written, quoted or not. A cell stores quoted text as a
            // string and anything else as a number: cell B2 "12" writes the text 12, cell B2 12
            // the number 12.
            if (kw == "formula")
                s.SetFormula(row, col, Plain(w[2]));
            else if (Quoted(w[2]))
                s.SetString(row, col, Plain(w[2]));
            else
                s.SetNumber(row, col, Number(w[2], where));
            s.SetStyle(row, col, OptionalStyle(w, 3, where));
        } else if (kw == "range") {
            // Four words are required, so unlike cell lines a range must name a style, and
            // OptionalStyle then allows nothing after it.
            Need(w, 4, where, "range A1:C3 style NAME");
            TCellRect r = Rect(s, w[1], where);
            uint32_t style = OptionalStyle(w, 2, where);
            for (int row = r.Row1; row <= r.Row2; ++row)
                for (int col = r.Col1; col <= r.Col2; ++col)
                    s.SetStyle(row, col, style);
        } else if (kw == "merge") {
            Need(w, 2, where, "merge A1:C1");
            s.Merge(Rect(s, w[1], where));
        } else if (kw == "page") {
            TXmlNode setup;
            setup.Name = "pageSetup";
            for (size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "landscape" || w[i] == "portrait")
                    setup.SetAttr("orientation", w[i]);
                else if ((w[i] == "fit-width" || w[i] == "fit-height" || w[i] == "paper") &&
                         i + 1 < w.size()) {
                    std::string attr = w[i] == "fit-width"    ? "fitToWidth"
                                       : w[i] == "fit-height" ? "fitToHeight"
                                                              : "paperSize";
                    // Fit and paper values are truncated to integers, so fit-width 1.7 writes 1.
                    setup.SetAttr(attr, std::to_string(static_cast<int>(Number(w[++i], where))));
                } else
                    throw Exception(where + ": unknown page setting \"" + Plain(w[i]) + "\"");
            }
            // In SpreadsheetML the fitToWidth and fitToHeight settings take effect only with
            // fitToPage set in sheetPr, so that element is added before the page setup.
            if (setup.Attr("fitToWidth") || setup.Attr("fitToHeight")) {
                TXmlNode pr;
                pr.Name = "sheetPr";
                TXmlNode fit;
                fit.Name = "pageSetUpPr";
                fit.SetAttr("fitToPage", "1");
                pr.Children.push_back(fit);
                s.KeptElements().push_back(pr);
            }
            s.KeptElements().push_back(setup);
        } else if (kw == "margins") {
            // Words after the four margins are ignored. Header and footer margins are always 0.3.
            Need(w, 5, where, "margins LEFT RIGHT TOP BOTTOM (inches)");
            TXmlNode m;
            m.Name = "pageMargins";
            const char *names[] = {"left", "right", "top", "bottom"};
            for (int i = 0; i < 4; ++i) {
                TDecimalSeparatorScope scope('.');
                m.SetAttr(names[i], FloatToStr(Number(w[i + 1], where)));
            }
            m.SetAttr("header", "0.3");
            m.SetAttr("footer", "0.3");
            s.KeptElements().push_back(m);
        } else if (kw == "print-titles") {
            Need(w, 2, where, "print-titles 1:8");
            TCellRect r = Rect(s, w[1], where);
            TDefinedName n;
            n.Name = "_xlnm.Print_Titles";
            n.LocalSheet = book_.SheetIndex(s);
            // Only the rows of the range are used: print-titles 1:8 on sheet O'K gives
            // 'O''K'!$1:$8, with the sheet name's quote doubled.
            n.Text = "'" + StringReplaceAll(s.Name(), "'", "''") + "'!$" + std::to_string(r.Row1) + ":$" +
                     std::to_string(r.Row2);
            book_.DefinedNames().push_back(n);
        } else if (kw == "band") {
            Need(w, 4, where, "band NAME RANGE KIND ...");
            TCellRect r = Rect(s, w[2], where);
            // Overlap is tested on rows only: rows 3–5 and 5–7 overlap, since neither 5 < 5 nor 3
            // > 7. Bands of the same name are exempt, so one name may cover several ranges.
            for (const auto &b : sheetBands_)
                if (b.first != Plain(w[1]) && !(b.second.Row2 < r.Row1 || b.second.Row1 > r.Row2))
                    throw Exception(where + ": band \"" + Plain(w[1]) + "\" overlaps band \"" + b.first +
                                    "\"");
            sheetBands_.emplace_back(Plain(w[1]), r);
            if (bands_)
                bands_->push_back({s.Name(), Plain(w[1]), RangeName(r), Plain(w[3])});
        } else {
            throw Exception(where + ": unknown line \"" + Plain(kw) + "\"");
        }
    }

    TWorkbook &book_;
    std::vector<TBandNote> *bands_;
    TWorksheet *sheet_ = nullptr;
    // Style names defined so far in this source, mapped to the workbook's format index.
    std::map<std::string, uint32_t> styles_;
    // Name and range of each band of this source, for the overlap test.
    std::vector<std::pair<std::string, TCellRect>> sheetBands_;
};

} // namespace

std::unique_ptr<TWorkbook>
BuildTemplateWorkbookFromTexts(const std::vector<std::pair<std::string, std::string>> &sources,
                               std::vector<TBandNote> *bands) {
    auto book = std::make_unique<TWorkbook>();
    for (const auto &[name, text] : sources) {
        // The reader is per source, but the book is shared, so sheet names and defined names
        // accumulate across sources.
        TSheetReader reader(*book, bands);
        reader.Read(name, text);
    }
    // Reached with an empty list of sources, since each source that reads successfully adds a
    // sheet.
    if (book->SheetCount() == 0)
        throw Exception("the template has no sheets");
    return book;
}

std::unique_ptr<TWorkbook> BuildTemplateWorkbook(const std::vector<std::string> &files,
                                                 std::vector<TBandNote> *bands) {
    std::vector<std::pair<std::string, std::string>> sources;
    for (const auto &f : files) {
        // The file is read whole and in binary; its path becomes the name shown in errors.
        std::ifstream in(f, std::ios::binary);
        if (!in)
            throw Exception("cannot read template source \"" + f + "\"");
        std::ostringstream ss;
        ss << in.rdbuf();
        sources.emplace_back(f, ss.str());
    }
    return BuildTemplateWorkbookFromTexts(sources, bands);
}

} // namespace hub::templates
