// Reading a template package: the workbook, its sheets, shared strings, styles, defined names and
// drawings with the parts they refer to.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/Formula.h"
#include "outside/xlsx/Workbook.h"
#include "outside/xlsx/Zip.h"

namespace hub::xlsx {

// "xl/worksheets" + "../drawings/d.xml" -> "xl/drawings/d.xml"; "/xl/a.xml" -> "xl/a.xml".
std::string ResolvePartPath(const std::string &baseDir, const std::string &target) {
    // A leading '/' makes the target start at the package root; otherwise it starts from baseDir's
    // segments. ".." drops one segment but never climbs above the root, so "xl" with "../../a.xml"
    // gives "a.xml".
    std::string t = target;
    std::vector<std::string> parts;
    if (!t.empty() && t[0] == '/')
        t = t.substr(1);
    else
        for (const auto &p : SplitString(baseDir, '/'))
            if (!p.empty())
                parts.push_back(p);
    for (const auto &p : SplitString(t, '/')) {
        if (p.empty() || p == ".")
            continue;
        if (p == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else {
            parts.push_back(p);
        }
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

namespace {

// A part at the package root has the directory "".
std::string DirOf(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// E.g. "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty path gives "_rels/.rels",
// the package's own relationships that Read asks for.
std::string RelsPathOf(const std::string &path) {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

bool EndsWith(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A missing attribute or a text that is no integer gives the fallback.
int ToInt(const std::string *v, int fallback) {
    long long x;
    return v && TryStrToInt(*v, x) ? static_cast<int>(x) : fallback;
}

double ToDouble(const std::string *v, double fallback) {
    double x;
    if (!v)
        return fallback;
    // Attribute numbers always use "." whatever the process-wide separator is.
    TDecimalSeparatorScope scope('.');
    return TryStrToFloat(*v, x) ? x : fallback;
}

// Only "1" and "true" are true; a missing attribute or any other text is false.
bool ToBool(const std::string *v) {
    return v && (*v == "1" || *v == "true");
}

} // namespace

// Reads one package into book_ in a fixed order. Content types come first, then the package and
// workbook relationships with styles and shared strings, then every sheet. Sheets depend on the
// earlier steps: cells index into sst_ and check their style against the styles read before.
class TPackageReader {
public:
    TPackageReader(TWorkbook &book, TZipReader &zip) : book_(book), zip_(zip) {}

    void Read();

private:
    std::string Part(const std::string &path) { return zip_.Read(path); }
    std::vector<TRelationship> ReadRels(const std::string &partPath);
    void ReadContentTypes();
    void ReadSharedStrings(const std::string &path);
    void ReadSheet(TWorksheet &sheet, const std::string &path);
    int ReadDrawing(const std::string &path);
    void CopyPart(const std::string &path);
    std::string ContentTypeOf(const std::string &path) const;
    std::string Where(const std::string &part) const {
        return book_.SourceName() + ": part \"" + part + "\"";
    }

    TWorkbook &book_;
    TZipReader &zip_;
    std::map<std::string, std::string> overrides_, defaults_;
    std::vector<std::string> sst_;
};

// An Override for the exact part, whose PartName carries a leading '/', wins over the Default for
// the extension. The extension is matched in lower case, and anything unmatched gets the generic
// binary type.
std::string TPackageReader::ContentTypeOf(const std::string &path) const {
    auto it = overrides_.find("/" + path);
    if (it != overrides_.end())
        return it->second;
    auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        auto d = defaults_.find(LowerCase(path.substr(dot + 1)));
        if (d != defaults_.end())
            return d->second;
    }
    return "application/octet-stream";
}

void TPackageReader::ReadContentTypes() {
    // A package without a content types part is rejected before anything else is read.
    if (!zip_.Has("[Content_Types].xml"))
        throw Exception(book_.SourceName() + " is not a workbook (the package has no [Content_Types].xml)");
    TXmlNode ct = ParseXml(Part("[Content_Types].xml"), Where("[Content_Types].xml"));
    for (const auto &c : ct.Children) {
        if (c.LocalName() == "Override")
            overrides_[c.AttrOr("PartName", "")] = c.AttrOr("ContentType", "");
        else if (c.LocalName() == "Default")
            defaults_[LowerCase(c.AttrOr("Extension", ""))] = c.AttrOr("ContentType", "");
    }
}

std::vector<TRelationship> TPackageReader::ReadRels(const std::string &partPath) {
    std::string relsPath = RelsPathOf(partPath);
    std::vector<TRelationship> rels;
    // A part without a relationships part simply has no relationships; this is not an error.
    if (!zip_.Has(relsPath))
        return rels;
    TXmlNode root = ParseXml(Part(relsPath), Where(relsPath));
    for (const auto &c : root.Children) {
        if (c.LocalName() != "Relationship")
            continue;
        TRelationship r;
        r.Id = c.AttrOr("Id", "");
        r.Type = c.AttrOr("Type", "");
        r.Target = c.AttrOr("Target", "");
        r.External = c.AttrOr("TargetMode", "") == "External";
        rels.push_back(r);
    }
    return rels;
}

void TPackageReader::ReadSharedStrings(const std::string &path) {
    TXmlNode root = ParseXml(Part(path), Where(path));
    // Indices into sst_ follow the order of the si elements, as cells of type "s" count them;
    // other children take no index.
    for (const auto &si : root.Children) {
        if (si.LocalName() != "si")
            continue;
        std::string text;
        for (const auto &c : si.Children) {
            if (c.LocalName() == "t")
                text += c.Text;
            else if (c.LocalName() == "r")
                // Rich text runs are read as their plain text.
                for (const auto &t : c.Children)
                    if (t.LocalName() == "t")
                        text += t.Text;
        }
        sst_.push_back(std::move(text));
    }
}

void TPackageReader::CopyPart(const std::string &path) {
    // A part already in Parts() is not copied again. Because a part is stored before its
    // relationships are followed, cycles between parts end here. A part missing from the package
    // is skipped silently.
    if (book_.Parts().count(path) || !zip_.Has(path))
        return;
    book_.Parts()[path] = TPart{ContentTypeOf(path), Part(path)};
    std::string relsPath = RelsPathOf(path);
    if (!zip_.Has(relsPath))
        return;
    // The relationships part goes along, so the copied part still finds its own targets, which are
    // copied recursively.
    book_.Parts()[relsPath] =
        TPart{"application/vnd.openxmlformats-package.relationships+xml", Part(relsPath)};
    for (const auto &r : ReadRels(path))
        if (!r.External)
            CopyPart(ResolvePartPath(DirOf(path), r.Target));
}

// The drawing's XML is kept parsed, while the images and other parts it refers to are copied raw.
// The return value is the drawing's index in Drawings(), which the sheet stores.
int TPackageReader::ReadDrawing(const std::string &path) {
    TDrawing d;
    d.Root = ParseXml(Part(path), Where(path));
    d.Rels = ReadRels(path);
    for (const auto &r : d.Rels)
        if (!r.External)
            CopyPart(ResolvePartPath(DirOf(path), r.Target));
    book_.Drawings().push_back(std::move(d));
    return static_cast<int>(book_.Drawings().size() - 1);
}

void TPackageReader::ReadSheet(TWorksheet &sheet, const std::string &path) {
    std::string where = book_.SourceName() + ": sheet \"" + sheet.Name() + "\"";
    TXmlNode root = ParseXml(Part(path), where);
    if (root.LocalName() != "worksheet")
        throw Exception(where + " is not a worksheet (it may be a chart sheet)");
    // The root's namespace declarations and mc:Ignorable are kept for writing the sheet again;
    // xmlns:r is left out.
    for (const auto &a : root.Attrs)
        if ((a.first.rfind("xmlns:", 0) == 0 && a.first != "xmlns:r") || a.first == "mc:Ignorable")
            sheet.RootAttributes().push_back(a);
    std::vector<TRelationship> rels = ReadRels(path);
    // Shared formulas: the cell that carries the text is the master for its si. A later cell with
    // the same si and no text gets the master's formula shifted by its distance from the master,
    // e.g. "A1*2" at B1 becomes "A2*2" at B2.
    struct TShared {
        std::string Text;
        int Row, Col;
    };
    std::map<std::string, TShared> shared;
    for (auto &child : root.Children) {
        std::string_view name = child.LocalName();
        if (name == "sheetPr" || name == "sheetViews" || name == "printOptions" || name == "pageMargins" ||
            name == "pageSetup" || name == "headerFooter" || name == "rowBreaks" || name == "colBreaks") {
            // A printer settings part is not carried over.
            child.RemoveAttr("r:id");
            sheet.KeptElements().push_back(child);
        } else if (name == "sheetFormatPr") {
            // The default row height is 15 when absent. Without defaultColWidth, the default width
            // is baseColWidth plus 0.71, e.g. 8 gives 8.71.
            sheet.SetDefaultRowHeight(ToDouble(child.Attr("defaultRowHeight"), 15));
            if (child.Attr("defaultColWidth"))
                sheet.SetDefaultColumnWidth(ToDouble(child.Attr("defaultColWidth"), 8.43));
            else if (child.Attr("baseColWidth"))
                sheet.SetDefaultColumnWidth(ToDouble(child.Attr("baseColWidth"), 8) + 0.71);
            sheet.KeptElements().push_back(child);
        } else if (name == "cols") {
            for (const auto &c : child.Children) {
                // min and max are clamped to the sheet's columns; a missing max gives the single
                // column min.
                int lo = std::max(1, ToInt(c.Attr("min"), 1)),
                    hi = std::min(kMaxColumns, ToInt(c.Attr("max"), lo));
                // A span wider than 1024 columns that is neither hidden nor styled is cut to
                // lo+1024, e.g. min 1 max 16384 becomes 1..1025.
                if (hi - lo > 1024 && !ToBool(c.Attr("hidden")) && !c.Attr("style"))
                    hi = std::min(hi, lo + 1024);
                for (int col = lo; col <= hi; ++col) {
                    TColInfo &ci = sheet.Column(col);
                    if (c.Attr("width"))
                        ci.Width = ToDouble(c.Attr("width"), -1);
                    ci.Style = static_cast<uint32_t>(std::max(0, ToInt(c.Attr("style"), 0)));
                    ci.Hidden = ToBool(c.Attr("hidden"));
                    ci.BestFit = ToBool(c.Attr("bestFit"));
                    ci.Outline = static_cast<uint8_t>(ToInt(c.Attr("outlineLevel"), 0));
                }
            }
        } else if (name == "sheetData") {
            int rowNo = 0;
            for (const auto &r : child.Children) {
                if (r.LocalName() != "row")
                    continue;
                // A row without r follows the previous one; an r value may skip rows.
                rowNo = ToInt(r.Attr("r"), rowNo + 1);
                // A row number outside the sheet stops the read with the sheet named.
                if (rowNo < 1 || rowNo > kMaxRows)
                    throw Exception(Format("%s: row number %d lies outside the sheet", where.c_str(), rowNo));
                TRowInfo &ri = sheet.Row(rowNo);
                if (r.Attr("ht") && ToBool(r.Attr("customHeight")))
                    ri.Height = static_cast<float>(ToDouble(r.Attr("ht"), -1));
                else if (r.Attr("ht"))
                    ri.Height = static_cast<float>(ToDouble(r.Attr("ht"), -1));
                ri.Hidden = ToBool(r.Attr("hidden"));
                ri.CustomFormat = ToBool(r.Attr("customFormat"));
                ri.Style = static_cast<uint32_t>(std::max(0, ToInt(r.Attr("s"), 0)));
                ri.Outline = static_cast<uint8_t>(ToInt(r.Attr("outlineLevel"), 0));
                // A cell without r takes the column after the previous cell; a given r must name a
                // cell of this same row.
                int colNo = 0;
                for (const auto &c : r.Children) {
                    if (c.LocalName() != "c")
                        continue;
                    int row = rowNo, col = colNo + 1;
                    if (const std::string *ref = c.Attr("r")) {
                        if (!ParseCell(*ref, row, col) || row != rowNo)
                            throw Exception(Format("%s, row %d: \"%s\" is not a cell of that row",
                                                   where.c_str(), rowNo, ref->c_str()));
                    }
                    if (col < 1 || col > kMaxColumns)
                        throw Exception(Format("%s, row %d: cell outside the sheet", where.c_str(), rowNo));
                    colNo = col;
                    TCell &cell = sheet.Cell(row, col);
                    // A style index outside the workbook's cell formats falls back to format 0;
                    // this relies on the styles having been read before the sheets.
                    int style = ToInt(c.Attr("s"), 0);
                    cell.Style = style >= 0 && style < book_.Styles().CellFormatCount()
                                     ? static_cast<uint32_t>(style)
                                     : 0;
                    std::string type = c.AttrOr("t", "n");
                    const TXmlNode *v = c.Child("v");
                    const TXmlNode *f = c.Child("f");
                    std::string cellName = CellName(row, col);
                    // A formula wins over any cached value and type: the cell keeps only the
                    // formula. A shared formula whose master is unknown has empty text and is read
                    // as a plain value.
                    if (f) {
                        std::string text = f->Text;
                        if (f->AttrOr("t", "") == "shared") {
                            std::string si = f->AttrOr("si", "");
                            if (!text.empty())
                                shared[si] = {text, row, col};
                            else if (auto it = shared.find(si); it != shared.end())
                                text =
                                    ShiftFormula(it->second.Text, row - it->second.Row, col - it->second.Col);
                        }
                        if (!text.empty()) {
                            cell.Kind = TCellKind::Formula;
                            cell.Id = book_.Formulas().Intern(text);
                            continue;
                        }
                    }
                    // A shared string index outside sst_, or a missing value, stops the read with
                    // the cell named.
                    if (type == "s") {
                        int idx = v ? ToInt(&v->Text, -1) : -1;
                        if (idx < 0 || idx >= static_cast<int>(sst_.size()))
                            throw Exception(Format("%s, cell %s: shared string %s does not exist",
                                                   where.c_str(), cellName.c_str(),
                                                   v ? v->Text.c_str() : "(none)"));
                        cell.Kind = TCellKind::String;
                        cell.Id = book_.Strings().Intern(sst_[idx]);
                    } else if (type == "inlineStr") {
                        std::string text;
                        if (const TXmlNode *is = c.Child("is"))
                            for (const auto &t : is->Children) {
                                if (t.LocalName() == "t")
                                    text += t.Text;
                                else if (t.LocalName() == "r")
                                    for (const auto &tt : t.Children)
                                        if (tt.LocalName() == "t")
                                            text += tt.Text;
                            }
                        cell.Kind = TCellKind::String;
                        cell.Id = book_.Strings().Intern(text);
                    } else if (type == "str") {
                        cell.Kind = TCellKind::String;
                        cell.Id = book_.Strings().Intern(v ? v->Text : "");
                    } else if (type == "b") {
                        cell.Kind = TCellKind::Boolean;
                        cell.Num = v && (v->Text == "1" || v->Text == "true") ? 1 : 0;
                    } else if (type == "e") {
                        cell.Kind = TCellKind::Error;
                        cell.Id = book_.Formulas().Intern(v ? v->Text : "#N/A");
                    } else if (v) {
                        double d;
                        // Numbers in the XML always use '.', whatever the process-wide separator
                        // is.
                        TDecimalSeparatorScope scope('.');
                        if (!TryStrToFloat(v->Text, d))
                            throw Exception(Format("%s, cell %s: \"%s\" is not a number", where.c_str(),
                                                   cellName.c_str(), v->Text.c_str()));
                        cell.Kind = TCellKind::Number;
                        cell.Num = d;
                    }
                }
            }
        } else if (name == "mergeCells") {
            for (const auto &m : child.Children) {
                TCellRect r;
                std::string ref = m.AttrOr("ref", "");
                // A malformed merged range stops the read instead of being dropped.
                if (!ParseRange(ref, r))
                    throw Exception(where + ": merged range \"" + ref + "\" is malformed");
                sheet.Merge(r);
            }
        } else if (name == "conditionalFormatting" || name == "dataValidations") {
            // The rule element is kept whole apart from sqref. Its space-separated ranges are
            // parsed into Ranges so that they can be moved; pieces that do not parse are dropped.
            auto readRule = [&](const TXmlNode &n) {
                TRangedRule rule;
                rule.Node = n;
                for (const auto &part : SplitString(n.AttrOr("sqref", ""), ' ')) {
                    TCellRect r;
                    if (!part.empty() && ParseRange(part, r))
                        rule.Ranges.push_back(r);
                }
                rule.Node.RemoveAttr("sqref");
                return rule;
            };
            // A conditionalFormatting element carries its own sqref, whereas dataValidations holds
            // one rule per child. A rule with no range left is not kept.
            if (name == "conditionalFormatting") {
                TRangedRule rule = readRule(child);
                if (!rule.Ranges.empty())
                    sheet.ConditionalFormats().push_back(std::move(rule));
            } else {
                for (const auto &dv : child.Children) {
                    TRangedRule rule = readRule(dv);
                    if (!rule.Ranges.empty())
                        sheet.DataValidations().push_back(std::move(rule));
                }
            }
        } else if (name == "drawing") {
            // The drawing is found through the sheet's relationship id; an external or unknown id
            // leaves the sheet without a drawing.
            std::string id = child.AttrOr("r:id", "");
            for (const auto &r : rels)
                if (r.Id == id && !r.External)
                    sheet.SetDrawingIndex(ReadDrawing(ResolvePartPath(DirOf(path), r.Target)));
        }
        // Hyperlinks, comments, tables, auto-filters and controls of a template are not carried over.
    }
}

void TPackageReader::Read() {
    ReadContentTypes();
    // The main part defaults to xl/workbook.xml unless the package relationships name another
    // officeDocument target.
    std::string wbPath = "xl/workbook.xml";
    for (const auto &r : ReadRels(""))
        if (EndsWith(r.Type, "/officeDocument"))
            wbPath = ResolvePartPath("", r.Target);
    if (!zip_.Has(wbPath))
        throw Exception(book_.SourceName() + " is not a workbook (no workbook part)");
    TXmlNode wb = ParseXml(Part(wbPath), Where(wbPath));
    if (wb.LocalName() != "workbook")
        throw Exception(book_.SourceName() + " is not a workbook (the main part is not a workbook)");
    // Relationship ids to part paths, used below to find each sheet's part.
    std::map<std::string, std::string> targets;
    std::string wbDir = DirOf(wbPath);
    for (const auto &r : ReadRels(wbPath)) {
        if (r.External)
            continue;
        std::string p = ResolvePartPath(wbDir, r.Target);
        targets[r.Id] = p;
        // Missing parts are skipped here; a sheet whose part is missing is reported when the
        // sheets are read.
        if (!zip_.Has(p))
            continue;
        if (EndsWith(r.Type, "/styles"))
            book_.SetStyles(TStyles::Parse(Part(p), Where(p)));
        else if (EndsWith(r.Type, "/sharedStrings"))
            ReadSharedStrings(p);
        else if (EndsWith(r.Type, "/theme"))
            book_.Theme() = Part(p);
        else if (EndsWith(r.Type, "/vbaProject"))
            book_.VbaProject() = Part(p);
    }
    // The 1904 date system flag is carried into the book.
    if (const TXmlNode *pr = wb.Child("workbookPr"))
        book_.SetDate1904(ToBool(pr->Attr("date1904")));
    std::vector<std::string> sheetOrder;
    if (const TXmlNode *sheets = wb.Child("sheets")) {
        for (const auto &s : sheets->Children) {
            if (s.LocalName() != "sheet")
                continue;
            std::string name = s.AttrOr("name", "");
            std::string id;
            // The id is taken from any attribute whose prefix ends in ":id", not only "r:id".
            for (const auto &a : s.Attrs)
                if (a.first == "r:id" || EndsWith(a.first, ":id"))
                    id = a.second;
            auto it = targets.find(id);
            if (name.empty() || it == targets.end() || !zip_.Has(it->second))
                throw Exception(book_.SourceName() + ": sheet \"" + name + "\" has no worksheet part");
            // A sheet name already read is rejected, so each name maps to one sheet.
            if (book_.FindSheet(name))
                throw Exception(book_.SourceName() + ": sheet name \"" + name + "\" appears twice");
            TWorksheet &sheet = book_.AddSheet(name);
            ReadSheet(sheet, it->second);
        }
    }
    if (book_.SheetCount() == 0)
        throw Exception(book_.SourceName() + " is not a workbook (it has no sheets)");
    // localSheetId is -1 when absent; entries without a name are dropped, and the text is kept as
    // written.
    if (const TXmlNode *names = wb.Child("definedNames"))
        for (const auto &n : names->Children) {
            TDefinedName d;
            d.Name = n.AttrOr("name", "");
            d.LocalSheet = ToInt(n.Attr("localSheetId"), -1);
            d.Hidden = ToBool(n.Attr("hidden"));
            d.Text = n.Text;
            if (!d.Name.empty())
                book_.DefinedNames().push_back(d);
        }
}

std::unique_ptr<TWorkbook> TWorkbook::FromBytes(std::string data, const std::string &sourceName) {
    auto book = std::make_unique<TWorkbook>();
    // The source name is set before reading because every error text of the reader starts with it.
    book->source_ = sourceName;
    TZipReader zip(std::move(data), sourceName);
    TPackageReader reader(*book, zip);
    reader.Read();
    return book;
}

std::unique_ptr<TWorkbook> TWorkbook::Open(const std::string &path) {
    std::string source = "template \"" + path + "\"";
    // The whole file is read into memory and then parsed as bytes; when the open fails, errno
    // supplies the reason.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("cannot open " + source + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    // A read error, as opposed to a normal end of file, is reported rather than parsed.
    if (in.bad())
        throw Exception("cannot read " + source);
    return FromBytes(ss.str(), source);
}

} // namespace hub::xlsx
