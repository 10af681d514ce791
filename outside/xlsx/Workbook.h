// A workbook of the template filler: its sheets, pools of texts and formulas, styles, defined names,
// drawings and the parts passed through unchanged; read from a template package and written as a
// new .xlsx/.xlsm package.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/rtl/Variant.h"
#include "outside/xlsx/StringPool.h"
#include "outside/xlsx/Styles.h"
#include "outside/xlsx/Worksheet.h"
#include "outside/xlsx/Xml.h"

namespace hub::xlsx {

// The package path a relationship target names from a folder: "xl/worksheets" + "../drawings/d.xml"
// gives "xl/drawings/d.xml"; an absolute target "/xl/a.xml" gives "xl/a.xml".
std::string ResolvePartPath(const std::string &baseDir, const std::string &target);

struct TDefinedName {
    std::string Name;
    int LocalSheet = -1; // sheet index for a sheet-local name
    std::string Text;    // the reference or formula, without "="
    bool Hidden = false;
};

// A package part copied through as bytes (images, charts, theme, macro project).
struct TPart {
    std::string ContentType;
    std::string Data;
};

struct TRelationship {
    std::string Id, Type, Target;
    bool External = false;
};

// A drawing part: its anchors as read (or added) and its relationships (targets relative to
// xl/drawings/).
struct TDrawing {
    TXmlNode Root;
    std::vector<TRelationship> Rels;
};

// Options of writing.
struct TSaveOptions {
    bool MacroEnabled = false; // .xlsm content type
    int CompressionLevel = 1;  // deflate level of the sheet data
};

class TWorkbook {
public:
    TWorkbook();
    ~TWorkbook();
    // Reads a template (.xlsx, .xlsm); errors name the file and the part or sheet that is wrong.
    static std::unique_ptr<TWorkbook> Open(const std::string &path);
    static std::unique_ptr<TWorkbook> FromBytes(std::string data, const std::string &sourceName);

    // The name used in error texts: template "path".
    const std::string &SourceName() const { return source_; }

    TStringPool &Strings() { return strings_; }
    const TStringPool &Strings() const { return strings_; }
    TStringPool &Formulas() { return formulas_; }
    const TStringPool &Formulas() const { return formulas_; }
    TStyles &Styles() { return *styles_; }
    const TStyles &Styles() const { return *styles_; }
    void SetStyles(const TStyles &styles) { styles_ = std::make_shared<TStyles>(styles); }
    // Uses the other workbook's style table itself, so a style either workbook adds is valid in
    // both: a build writes the template's cell styles into the result, and a module may format the
    // template sheet while the result is being built.
    void ShareStyles(const TWorkbook &other) { styles_ = other.styles_; }

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    TWorksheet &Sheet(int index) { return *sheets_.at(index); }
    const TWorksheet &Sheet(int index) const { return *sheets_.at(index); }
    // Sheet by name ignoring case (Latin and Cyrillic), or null.
    TWorksheet *FindSheet(const std::string &name);
    int SheetIndex(const TWorksheet &sheet) const;
    TWorksheet &AddSheet(const std::string &name);

    std::vector<TDefinedName> &DefinedNames() { return names_; }
    const std::vector<TDefinedName> &DefinedNames() const { return names_; }
    bool Date1904() const { return date1904_; }
    void SetDate1904(bool v) { date1904_ = v; }

    // Parts passed through by package path ("xl/media/image1.png").
    std::map<std::string, TPart> &Parts() { return parts_; }
    const std::map<std::string, TPart> &Parts() const { return parts_; }
    std::vector<TDrawing> &Drawings() { return drawings_; }
    const std::vector<TDrawing> &Drawings() const { return drawings_; }
    // Theme part as read (empty for none) and the macro project (empty for none).
    std::string &Theme() { return theme_; }
    std::string &VbaProject() { return vba_; }

    // Writes the package to path (no temporary file; see SaveAs).
    void Save(const std::string &path, const TSaveOptions &options) const;
    // Writes into a temporary file beside the target and moves it onto the target when complete;
    // ".xlsm" gives the macro-enabled type. Nothing is left at the target on failure.
    void SaveAs(const std::string &path, int compressionLevel = 1) const;

    // Runs a macro of the workbook by name ("RedoRadeHubRep.xlsx!DiagrammFormQuestion"); the chart
    // macro is the only one. Throws Exception naming an unknown macro.
    Variant Run(const std::string &macro, const std::vector<Variant> &args);

private:
    friend class TPackageReader;
    std::string source_ = "workbook";
    TStringPool strings_, formulas_;
    std::shared_ptr<TStyles> styles_ = std::make_shared<TStyles>();
    std::vector<std::unique_ptr<TWorksheet>> sheets_;
    std::vector<TDefinedName> names_;
    bool date1904_ = false;
    std::map<std::string, TPart> parts_;
    std::vector<TDrawing> drawings_;
    std::string theme_, vba_;
};

// The spreadsheet application behind the workbooks, as the modules ask it.
struct TXlsxApplication {
    // Version text of the file format written ("12.0": Office Open XML).
    static std::string Version() { return "12.0"; }
    // International settings: 3 decimal separator ".", 4 thousands separator ",", 5 list separator
    // "," (the file format's own, whatever the process locale).
    static std::string International(int item);
};

} // namespace hub::xlsx
