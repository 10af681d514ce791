// Writes the worksheet part: elements in the order the file format fixes, cells streamed row by row.
#include <charconv>
#include <cmath>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/PartWriters.h"

namespace hub::xlsx {

namespace {

// Formats v in decimal with std::to_chars, which ignores the locale; 24 bytes hold any long long
// (at most 20 characters with the sign), so r.ptr marks the end of the digits.
void AppendInt(std::string &s, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// std::to_chars without a format gives the shortest text that reads back as the same double, and
// always uses '.' as the decimal point, so 8.43 is written as "8.43".
void AppendDouble(std::string &s, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Joins the RangeName of every range with single spaces, the list form an sqref attribute takes;
// an empty vector yields an empty string.
std::string SqrefText(const std::vector<TCellRect> &ranges) {
    std::string s;
    for (const auto &r : ranges) {
        if (!s.empty())
            s += ' ';
        s += RangeName(r);
    }
    return s;
}

// Writes <cols>, joining neighbouring columns with equal settings.
void WriteCols(std::string &s, const TWorksheet &sheet) {
    // Column elements are collected separately so that <cols> is left out entirely when no column
    // has settings.
    std::string body;
    // The first pass checks every column up to kMaxColumns and keeps the highest one with
    // settings, so the grouping pass stops there.
    int last = 0;
    for (int c = 1; c <= kMaxColumns; ++c)
        if (sheet.FindColumn(c))
            last = c;
    for (int c = 1; c <= last;) {
        const TColInfo *ci = sheet.FindColumn(c);
        if (!ci) {
            ++c;
            continue;
        }
        // Extends the run while the next column has settings equal in all five fields; e.g.
        // columns 2, 3 and 4 alike and column 5 wider give <col min="2" max="4"> and then a run
        // from 5. A column without settings ends the run.
        int e = c;
        while (e + 1 <= last) {
            const TColInfo *n = sheet.FindColumn(e + 1);
            if (!n || n->Width != ci->Width || n->Style != ci->Style || n->Hidden != ci->Hidden ||
                n->BestFit != ci->BestFit || n->Outline != ci->Outline)
                break;
            ++e;
        }
        body += "<col min=\"";
        AppendInt(body, c);
        body += "\" max=\"";
        AppendInt(body, e);
        body += "\" width=\"";
        // A negative Width means the column has no width of its own: the sheet's default width is
        // written and customWidth below is left out.
        AppendDouble(body, ci->Width >= 0 ? ci->Width : sheet.DefaultColumnWidth());
        body += '"';
        if (ci->Style) {
            body += " style=\"";
            AppendInt(body, ci->Style);
            body += '"';
        }
        if (ci->Hidden)
            body += " hidden=\"1\"";
        if (ci->BestFit)
            body += " bestFit=\"1\"";
        if (ci->Width >= 0)
            body += " customWidth=\"1\"";
        if (ci->Outline) {
            body += " outlineLevel=\"";
            AppendInt(body, ci->Outline);
            body += '"';
        }
        body += "/>";
        // Continues after the run, so each column lands in exactly one <col>.
        c = e + 1;
    }
    if (!body.empty())
        s += "<cols>" + body + "</cols>";
}

// Writes <sheetViews>: the template's view with the selection set to the active cell.
void WriteSheetViews(std::string &s, const TWorksheet &sheet, bool selected) {
    TXmlNode views;
    // The kept node is copied, so the sheet's stored template is untouched while tabSelected and
    // the selection are edited.
    if (const TXmlNode *kept = sheet.Kept("sheetViews"))
        views = *kept;
    else
        views.Name = "sheetViews";
    // With no kept view, or one without children, a single sheetView on workbook view 0 is made so
    // there is always a first view to edit.
    if (views.Children.empty()) {
        TXmlNode v;
        v.Name = "sheetView";
        v.SetAttr("workbookViewId", "0");
        views.Children.push_back(v);
    }
    // Only the first sheetView is changed; any further views are written as kept.
    TXmlNode &view = views.Children.front();
    // tabSelected is set only when selected is true and removed otherwise, so a template that had
    // another sheet selected does not leave two tabs carrying it.
    if (selected)
        view.SetAttr("tabSelected", "1");
    else
        view.RemoveAttr("tabSelected");
    if (!sheet.ActiveCell().empty()) {
        // The selection lives in the pane the view shows; a frozen pane keeps its own.
        bool frozen = view.Child("pane") != nullptr;
        // Without a pane every old selection is dropped and one selection naming the active cell,
        // as both activeCell and sqref, goes last; with a pane all children, old selections
        // included, stay as they were. An empty ActiveCell leaves the children untouched.
        std::vector<TXmlNode> children;
        for (auto &c : view.Children)
            if (c.LocalName() != "selection" || frozen)
                children.push_back(c);
        if (!frozen) {
            TXmlNode sel;
            sel.Name = "selection";
            sel.SetAttr("activeCell", sheet.ActiveCell());
            sel.SetAttr("sqref", sheet.ActiveCell());
            children.push_back(sel);
        }
        view.Children = std::move(children);
    }
    WriteXmlNode(s, views);
}

// Writes one <c>.
inline void WriteCell(std::string &s, const TWorksheet &sheet, const TCell &c, const std::string &colName,
                      const char *rowText, size_t rowLen) {
    // An empty unstyled cell produces nothing, matching the row check in WriteWorksheetPart; an
    // empty styled cell becomes a self-closed <c> carrying only r and s.
    if (c.Kind == TCellKind::Empty && c.Style == 0)
        return;
    // The reference is the cached column letters followed by the row digits the caller formatted
    // once for the whole row.
    s += "<c r=\"";
    s += colName;
    s.append(rowText, rowLen);
    s += '"';
    if (c.Style) {
        s += " s=\"";
        AppendInt(s, c.Style);
        s += '"';
    }
    switch (c.Kind) {
    case TCellKind::Empty:
        s += "/>";
        return;
    case TCellKind::Number:
        s += "><v>";
        AppendDouble(s, c.Num);
        s += "</v></c>";
        return;
    case TCellKind::String:
        // A string cell holds an index into the shared strings part, written from c.Id with t="s".
        s += " t=\"s\"><v>";
        AppendInt(s, c.Id);
        s += "</v></c>";
        return;
    case TCellKind::Boolean:
        // Any nonzero Num is written as 1, so 2.5 becomes TRUE.
        s += c.Num != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
        return;
    case TCellKind::Formula:
        // The formula text is looked up by Id in the workbook's Formulas pool and escaped; no
        // cached value is written.
        s += "><f>";
        AppendXmlText(s, sheet.Workbook().Formulas().Get(c.Id));
        s += "</f></c>";
        return;
    case TCellKind::Error:
        // The error text is also fetched from the Formulas pool by Id and written as the value of
        // a t="e" cell.
        s += " t=\"e\"><v>";
        AppendXmlText(s, sheet.Workbook().Formulas().Get(c.Id));
        s += "</v></c>";
        return;
    }
}

} // namespace

// Appends the whole worksheet to the stream's buffer in the element order the format requires,
// calling MaybeFlush after each row and each merge so the buffer can be handed on while a large
// sheet is still being written.
void WriteWorksheetPart(TZipEntryStream &out, const TWorksheet &sheet, bool selected,
                        const std::string &drawingRelId) {
    std::string &s = out.Buffer();
    s += kXmlDeclaration;
    s += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Attributes kept from the template's root element follow the two namespace declarations,
    // escaped as attribute values.
    for (const auto &a : sheet.RootAttributes()) {
        s += ' ' + a.first + "=\"";
        AppendXmlAttr(s, a.second);
        s += '"';
    }
    s += '>';
    // Kept template elements are written only when present; sheetFormatPr alone falls back to a
    // generated element carrying the default row height.
    if (const TXmlNode *n = sheet.Kept("sheetPr"))
        WriteXmlNode(s, *n);
    // The dimension is written from sheet.Dimension() as one range name.
    s += "<dimension ref=\"" + RangeName(sheet.Dimension()) + "\"/>";
    WriteSheetViews(s, sheet, selected);
    if (const TXmlNode *n = sheet.Kept("sheetFormatPr"))
        WriteXmlNode(s, *n);
    else {
        s += "<sheetFormatPr defaultRowHeight=\"";
        AppendDouble(s, sheet.DefaultRowHeight());
        s += "\"/>";
    }
    WriteCols(s, sheet);

    // Writes <sheetData>.
    s += "<sheetData>";
    // colNames caches column letters by column number; index 0 is an unused slot, so the vector
    // starts with size 1.
    std::vector<std::string> colNames(1);
    char rowText[16];
    // Every row number up to RowCount is visited, taking its settings from FindRow and its cells
    // from RowCells.
    for (int row = 1; row <= sheet.RowCount(); ++row) {
        const TRowInfo *ri = sheet.FindRow(row);
        auto cells = sheet.RowCells(row);
        // A row is written when it has a setting or a cell WriteCell would emit; a row with only
        // unstyled empty cells and no height, style, hidden flag or outline yields no <row>.
        bool hasProps = ri->Height >= 0 || ri->Hidden || ri->CustomFormat || ri->Outline;
        bool hasCells = false;
        for (const TCell &c : cells)
            if (c.Kind != TCellKind::Empty || c.Style) {
                hasCells = true;
                break;
            }
        if (!hasProps && !hasCells)
            continue;
        // The row digits are formatted once and reused for the row's r attribute and every cell
        // reference in it; 16 bytes hold any int.
        size_t rowLen =
            static_cast<size_t>(std::to_chars(rowText, rowText + sizeof rowText, row).ptr - rowText);
        s += "<row r=\"";
        s.append(rowText, rowLen);
        s += '"';
        // The row style is written only together with customFormat="1".
        if (ri->CustomFormat) {
            s += " s=\"";
            AppendInt(s, ri->Style);
            s += "\" customFormat=\"1\"";
        }
        if (ri->Height >= 0) {
            s += " ht=\"";
            AppendDouble(s, ri->Height);
            s += "\" customHeight=\"1\"";
        }
        if (ri->Hidden)
            s += " hidden=\"1\"";
        if (ri->Outline) {
            s += " outlineLevel=\"";
            AppendInt(s, ri->Outline);
            s += '"';
        }
        // A row kept only for its settings is self-closed.
        if (!hasCells) {
            s += "/>";
        } else {
            s += '>';
            for (const TCell &c : cells) {
                // Grows the cache up to the cell's column and fills every new slot; e.g. a first
                // cell in column 28 with size 1 resizes to 29 and fills letters for columns 1 to
                // 28.
                if (c.Col >= colNames.size()) {
                    size_t old = colNames.size();
                    colNames.resize(c.Col + 1);
                    for (size_t k = old; k < colNames.size(); ++k)
                        colNames[k] = ColumnLetters(static_cast<int>(k));
                }
                WriteCell(s, sheet, c, colNames[c.Col], rowText, rowLen);
            }
            s += "</row>";
        }
        out.MaybeFlush();
    }
    s += "</sheetData>";

    // Writes <mergeCells>.
    if (!sheet.Merges().empty()) {
        s += "<mergeCells count=\"";
        AppendInt(s, static_cast<long long>(sheet.Merges().size()));
        s += "\">";
        for (const auto &m : sheet.Merges()) {
            s += "<mergeCell ref=\"" + RangeName(m) + "\"/>";
            out.MaybeFlush();
        }
        s += "</mergeCells>";
    }
    // Writes <conditionalFormatting> elements.
    for (const auto &rule : sheet.ConditionalFormats()) {
        // The stored rule is copied, not changed; sqref is inserted as the first attribute of the
        // copy.
        TXmlNode n = rule.Node;
        n.Attrs.insert(n.Attrs.begin(), {"sqref", SqrefText(rule.Ranges)});
        WriteXmlNode(s, n);
    }
    // Writes <dataValidations>.
    if (!sheet.DataValidations().empty()) {
        s += "<dataValidations count=\"";
        AppendInt(s, static_cast<long long>(sheet.DataValidations().size()));
        s += "\">";
        for (const auto &rule : sheet.DataValidations()) {
            TXmlNode n = rule.Node;
            // For data validations sqref replaces an attribute of that name in place or is
            // appended last.
            n.SetAttr("sqref", SqrefText(rule.Ranges));
            WriteXmlNode(s, n);
        }
        s += "</dataValidations>";
    }
    // Page layout elements kept from the template follow in this fixed order, each only when
    // present.
    for (const char *name :
         {"printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks"})
        if (const TXmlNode *n = sheet.Kept(name))
            WriteXmlNode(s, *n);
    // Writes <drawing>.
    if (!drawingRelId.empty())
        s += "<drawing r:id=\"" + drawingRelId + "\"/>";
    s += "</worksheet>";
}

// Writes every pooled string as one <si> in index order, so a string's position matches the Id
// string cells refer to; count and uniqueCount are both the pool size.
void WriteSharedStringsPart(TZipEntryStream &out, const TStringPool &strings) {
    std::string &s = out.Buffer();
    s += kXmlDeclaration;
    s += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    AppendInt(s, strings.Count());
    s += "\" uniqueCount=\"";
    AppendInt(s, strings.Count());
    s += "\">";
    for (uint32_t i = 0; i < strings.Count(); ++i) {
        std::string_view t = strings.Get(i);
        // A cell holds at most 32767 characters; longer texts are cut at a character boundary.
        if (t.size() > 32767) {
            // Walks back from byte offset 32767 while the byte there is a UTF-8 continuation byte
            // (10xxxxxx), so no sequence is split; e.g. if a 3-byte character starts at offset
            // 32766, cut stops at 32766 and that whole character is dropped.
            size_t cut = 32767;
            while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80)
                --cut;
            t = t.substr(0, cut);
        }
        // xml:space="preserve" is added when the text starts or ends with a space or newline, or
        // starts with a tab, so readers keep that whitespace.
        bool keepSpace = !t.empty() && (t.front() == ' ' || t.back() == ' ' || t.front() == '\n' ||
                                        t.back() == '\n' || t.front() == '\t');
        s += keepSpace ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        AppendXmlText(s, t);
        s += "</t></si>";
        // Offers the buffer to the stream after each string, as the worksheet writer does after
        // each row.
        out.MaybeFlush();
    }
    s += "</sst>";
}

} // namespace hub::xlsx
