// Assembles a workbook package from its parts in a fixed order, so that equal workbooks give equal
// bytes, and moves it onto the target only when it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "outside/rtl/SysUtils.h"
#include "outside/xlsx/PartWriters.h"
#include "outside/xlsx/Workbook.h"

namespace hub::xlsx {

namespace {

// Namespace bound to the r prefix in workbook.xml, so each sheet's r:id attribute names an entry
// of xl/_rels/workbook.xml.rels.
const char *kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Common prefix of relationship types; callers append the kind, as in kRelType + "worksheet" or
// kRelType + "styles".
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Returns the text after the last slash, or the whole path when it has none: "xl/workbook.xml"
// gives "workbook.xml".
std::string FileNameOf(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Places a part's relationships in a "_rels" folder beside it: "xl/worksheets/sheet1.xml" gives
// "xl/worksheets/_rels/sheet1.xml.rels", and "a.xml" with no folder gives "_rels/a.xml.rels".
std::string RelsPathOf(const std::string &path) {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return dir + "_rels/" + FileNameOf(path) + ".rels";
}

// Writes docProps/core.xml: no dates, so that equal inputs give equal files.
std::string CorePart() {
    // Takes no input, so this part is the same in every package written.
    return std::string(kXmlDeclaration) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator>RepRedoRade_Hub</dc:creator></cp:coreProperties>";
}

// Writes docProps/app.xml.
std::string AppPart(const TWorkbook &book) {
    // The sheet count appears twice, as the worksheet count under HeadingPairs and as the size of
    // the TitlesOfParts vector; both must equal the number of lpstr titles the loop below adds.
    std::string s =
        std::string(kXmlDeclaration) +
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>RepRedoRade_Hub</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
        "<HeadingPairs><vt:vector size=\"2\" "
        "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
        "<vt:variant><vt:i4>" +
        std::to_string(book.SheetCount()) +
        "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
        std::to_string(book.SheetCount()) + "\" baseType=\"lpstr\">";
    for (int i = 0; i < book.SheetCount(); ++i) {
        s += "<vt:lpstr>";
        AppendXmlText(s, book.Sheet(i).Name());
        s += "</vt:lpstr>";
    }
    s += "</vt:vector></TitlesOfParts><AppVersion>12.0000</AppVersion></Properties>";
    return s;
}

// Writes xl/workbook.xml.
std::string WorkbookPart(const TWorkbook &book) {
    std::string s =
        std::string(kXmlDeclaration) +
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + kRelNs +
        "\">";
    // date1904 is written only when set; otherwise the attribute is left out rather than written
    // as 0.
    s += book.Date1904() ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
    s += "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    // Sheet i gets sheetId and r:id both equal to i + 1. Save numbers the worksheet relationships
    // rId1 to rIdN in the same sheet order, so the two must change together.
    for (int i = 0; i < book.SheetCount(); ++i) {
        s += "<sheet name=\"";
        AppendXmlAttr(s, book.Sheet(i).Name());
        s += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    }
    s += "</sheets>";
    // The definedNames element is written only when there is at least one name.
    if (!book.DefinedNames().empty()) {
        s += "<definedNames>";
        for (const auto &n : book.DefinedNames()) {
            s += "<definedName name=\"";
            AppendXmlAttr(s, n.Name);
            s += '"';
            // A negative LocalSheet writes no localSheetId, so the name covers the whole workbook;
            // 0 or more ties it to that sheet position.
            if (n.LocalSheet >= 0)
                s += " localSheetId=\"" + std::to_string(n.LocalSheet) + "\"";
            if (n.Hidden)
                s += " hidden=\"1\"";
            s += '>';
            AppendXmlText(s, n.Text);
            s += "</definedName>";
        }
        s += "</definedNames>";
    }
    // No values are cached in formula cells: the spreadsheet computes them on opening.
    s += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return s;
}

} // namespace

// Writes the entries in the order given, passing Id, Type and Target through AppendXmlAttr;
// callers choose the ids. An empty vector gives a Relationships element with no children.
std::string WriteRelationshipsPart(const std::vector<TRelationship> &rels) {
    std::string s = std::string(kXmlDeclaration) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto &r : rels) {
        s += "<Relationship Id=\"";
        AppendXmlAttr(s, r.Id);
        s += "\" Type=\"";
        AppendXmlAttr(s, r.Type);
        s += "\" Target=\"";
        AppendXmlAttr(s, r.Target);
        s += '"';
        if (r.External)
            s += " TargetMode=\"External\"";
        s += "/>";
    }
    s += "</Relationships>";
    return s;
}

// Default elements come first, in the order given, then one Override per part. A part with an
// empty ContentType gets no Override and relies on a Default for its extension. Paths are stored
// without the leading slash, which is added here because PartName is absolute.
std::string WriteContentTypesPart(const std::vector<TPartEntry> &parts,
                                  const std::vector<std::pair<std::string, std::string>> &defaults) {
    std::string s = std::string(kXmlDeclaration) +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto &[ext, ct] : defaults)
        s += "<Default Extension=\"" + ext + "\" ContentType=\"" + ct + "\"/>";
    for (const auto &p : parts) {
        if (p.ContentType.empty())
            continue;
        s += "<Override PartName=\"/";
        AppendXmlAttr(s, p.Path);
        s += "\" ContentType=\"";
        AppendXmlAttr(s, p.ContentType);
        s += "\"/>";
    }
    s += "</Types>";
    return s;
}

TWorkbook::TWorkbook() = default;
TWorkbook::~TWorkbook() = default;

// Returns the first sheet whose name AnsiSameText matches, or nullptr when none does; when several
// match, the later ones are never found.
TWorksheet *TWorkbook::FindSheet(const std::string &name) {
    for (auto &s : sheets_)
        if (AnsiSameText(s->Name(), name))
            return s.get();
    return nullptr;
}

// Compares addresses, not names, so a sheet from another workbook gives -1 even when a sheet here
// has the same name.
int TWorkbook::SheetIndex(const TWorksheet &sheet) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == &sheet)
            return static_cast<int>(i);
    return -1;
}

// No check for a duplicate name is made here. The returned reference stays valid as more sheets
// are added, because the vector holds pointers and the sheets themselves do not move.
TWorksheet &TWorkbook::AddSheet(const std::string &name) {
    sheets_.push_back(std::make_unique<TWorksheet>(*this, name));
    return *sheets_.back();
}

// Gives "." for item 3, "," for items 4 and 5, and "" for every other item.
std::string TXlsxApplication::International(int item) {
    switch (item) {
    case 3:
        return ".";
    case 4:
        return ",";
    case 5:
        return ",";
    default:
        return "";
    }
}

// Builds the full part list and the workbook relationships before writing anything, because
// [Content_Types].xml is the first entry and must list every part. The entries then follow in a
// fixed order: package rels, properties, workbook and its rels, styles, theme, sheets with their
// rels, drawings, extra parts, shared strings, VBA.
void TWorkbook::Save(const std::string &path, const TSaveOptions &options) const {
    TZipWriter zip(path, options.CompressionLevel);
    std::vector<TPartEntry> entries;
    std::vector<TRelationship> wbRels;
    bool hasStrings = strings_.Count() > 0;
    // VBA is stored only when the options ask for macros and project data exists; the main content
    // type below depends on MacroEnabled alone.
    bool withVba = options.MacroEnabled && !vba_.empty();

    // The part list first, so that [Content_Types].xml can lead the package.
    for (int i = 0; i < SheetCount(); ++i) {
        entries.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"});
        wbRels.push_back({"rId" + std::to_string(i + 1), kRelType + "worksheet",
                          "worksheets/sheet" + std::to_string(i + 1) + ".xml", false});
    }
    // Relationship ids stay contiguous: sheets take rId1 to rIdN, then styles, then theme, shared
    // strings and VBA only when present. With 3 sheets, a theme and strings but no VBA, sheets get
    // rId1 to rId3, styles rId4, theme rId5 and sharedStrings rId6.
    int next = SheetCount() + 1;
    wbRels.push_back({"rId" + std::to_string(next++), kRelType + "styles", "styles.xml", false});
    entries.push_back(
        {"xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"});
    if (!theme_.empty()) {
        wbRels.push_back({"rId" + std::to_string(next++), kRelType + "theme", "theme/theme1.xml", false});
        entries.push_back({"xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"});
    }
    if (hasStrings) {
        wbRels.push_back(
            {"rId" + std::to_string(next++), kRelType + "sharedStrings", "sharedStrings.xml", false});
        entries.push_back({"xl/sharedStrings.xml",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"});
    }
    if (withVba) {
        wbRels.push_back({"rId" + std::to_string(next++),
                          "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                          "vbaProject.bin", false});
        entries.push_back({"xl/vbaProject.bin", "application/vnd.ms-office.vbaProject"});
    }
    // Drawings: numbered by the sheets that use them.
    std::vector<int> drawingOf(SheetCount(), -1);
    int drawingCount = 0;
    // Numbers drawings 1, 2, ... in sheet order, only for sheets whose DrawingIndex points into
    // drawings_; the others keep -1. Sheets 0 and 2 with drawings and sheet 1 without give
    // drawingOf {1, -1, 2} and parts drawing1.xml and drawing2.xml. Drawings are related from
    // their sheets, not from the workbook.
    for (int i = 0; i < SheetCount(); ++i)
        if (sheets_[i]->DrawingIndex() >= 0 &&
            sheets_[i]->DrawingIndex() < static_cast<int>(drawings_.size())) {
            drawingOf[i] = ++drawingCount;
            entries.push_back({"xl/drawings/drawing" + std::to_string(drawingCount) + ".xml",
                               "application/vnd.openxmlformats-officedocument.drawing+xml"});
        }
    std::set<std::string> extensions;
    // Extra stored parts are listed with their own content types. Paths ending in ".rels" are
    // skipped here because the "rels" default covers them, though they are still written below.
    for (const auto &[p, part] : parts_) {
        if (p.size() > 5 && p.compare(p.size() - 5, 5, ".rels") == 0)
            continue;
        entries.push_back({p, part.ContentType});
    }
    entries.push_back({"docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"});
    entries.push_back(
        {"docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"});
    std::string mainType = options.MacroEnabled
                               ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                               : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    // Placed at the front so the workbook gets the first Override.
    entries.insert(entries.begin(), {"xl/workbook.xml", mainType});

    zip.AddEntry(
        "[Content_Types].xml",
        WriteContentTypesPart(entries, {{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                                        {"xml", "application/xml"}}));
    // The package relationships are fixed: workbook, core properties and app properties as rId1 to
    // rId3.
    zip.AddEntry(
        "_rels/.rels",
        WriteRelationshipsPart(
            {{"rId1", kRelType + "officeDocument", "xl/workbook.xml", false},
             {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
              "docProps/core.xml", false},
             {"rId3", kRelType + "extended-properties", "docProps/app.xml", false}}));
    zip.AddEntry("docProps/app.xml", AppPart(*this));
    zip.AddEntry("docProps/core.xml", CorePart());
    zip.AddEntry("xl/workbook.xml", WorkbookPart(*this));
    zip.AddEntry("xl/_rels/workbook.xml.rels", WriteRelationshipsPart(wbRels));
    zip.AddEntry("xl/styles.xml", styles_->Write());
    if (!theme_.empty())
        zip.AddEntry("xl/theme/theme1.xml", theme_);
    for (int i = 0; i < SheetCount(); ++i) {
        std::string path = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        // Each worksheet is streamed into its entry rather than built as one string, and the
        // stream is ended before the next entry is added.
        TZipEntryStream &stream = zip.BeginStream(path);
        // Only the first sheet is marked selected, matching activeTab="0" in workbook.xml. The
        // drawing id is always "rId1" because the sheet's own relationships part, written next,
        // holds only that one relationship.
        WriteWorksheetPart(stream, *sheets_[i], i == 0, drawingOf[i] > 0 ? "rId1" : "");
        zip.EndStream();
        // The target is relative to the sheet folder: sheet 3 with drawing 2 gets
        // "xl/worksheets/_rels/sheet3.xml.rels" pointing to "../drawings/drawing2.xml".
        if (drawingOf[i] > 0)
            zip.AddEntry(RelsPathOf(path),
                         WriteRelationshipsPart(
                             {{"rId1", kRelType + "drawing",
                               "../drawings/drawing" + std::to_string(drawingOf[i]) + ".xml", false}}));
    }
    // Walks the sheets in the same order as the numbering pass, so drawing K here is the one whose
    // Override and sheet relationship were made above.
    for (int i = 0; i < SheetCount(); ++i) {
        if (drawingOf[i] <= 0)
            continue;
        const TDrawing &d = drawings_[sheets_[i]->DrawingIndex()];
        std::string path = "xl/drawings/drawing" + std::to_string(drawingOf[i]) + ".xml";
        zip.AddEntry(path, std::string(kXmlDeclaration) + XmlNodeText(d.Root));
        if (!d.Rels.empty())
            zip.AddEntry(RelsPathOf(path), WriteRelationshipsPart(d.Rels));
    }
    // Each stored part is written with its bytes as held, including the .rels parts left out of
    // the content types.
    for (const auto &[p, part] : parts_)
        zip.AddEntry(p, part.Data);
    if (hasStrings) {
        TZipEntryStream &stream = zip.BeginStream("xl/sharedStrings.xml");
        WriteSharedStringsPart(stream, strings_);
        zip.EndStream();
    }
    if (withVba)
        zip.AddEntry("xl/vbaProject.bin", vba_);
    zip.Close();
}

// Writes to a temporary file beside the target and renames it over the target only after Save
// succeeds; on failure the temporary file is removed and the target is not replaced.
void TWorkbook::SaveAs(const std::string &path, int compressionLevel) const {
    namespace fs = std::filesystem;
    fs::path target(path);
    // A bare file name has an empty parent, which is read as the current folder.
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing; any error counts as a missing
    // folder.
    if (!fs::is_directory(dir, ec))
        throw Exception("cannot write \"" + path + "\": folder \"" + dir.string() + "\" does not exist");
    // The extension is compared in lower case, so "Book.XLSM" is saved macro-enabled.
    std::string ext = LowerCase(target.extension().string());
    TSaveOptions options;
    options.MacroEnabled = ext == ".xlsm";
    options.CompressionLevel = compressionLevel;
    // A hidden name in the same folder, such as "out/.Book.xlsx.XXXXXX", keeps the final rename
    // within one file system.
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X's in place, so it needs a writable, zero-terminated copy of the
    // template.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemp creates the file, which reserves the name. The descriptor is then closed because
    // Save opens the file again by path.
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw Exception("cannot write \"" + path + "\": " + std::strerror(errno));
    ::close(fd);
    std::string tmp(name.data());
    try {
        Save(tmp, options);
        // Keep the usual permissions of a new file rather than the private ones of a temporary file.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(tmp.c_str(), 0666 & ~mask);
        // rename replaces an existing target in one step, so readers see either the old file or
        // the complete new one.
        if (std::rename(tmp.c_str(), path.c_str()) != 0)
            throw Exception("cannot write \"" + path + "\": " + std::strerror(errno));
    } catch (const Exception &e) {
        // The temporary file is removed on every failure, and the message is rewritten to name the
        // target instead.
        std::remove(tmp.c_str());
        // The operator knows the target, not the temporary name beside it.
        throw Exception(StringReplaceAll(e.Message(), tmp, path));
    } catch (...) {
        // Any other exception gets the same cleanup and is rethrown unchanged.
        std::remove(tmp.c_str());
        throw;
    }
}

} // namespace hub::xlsx
