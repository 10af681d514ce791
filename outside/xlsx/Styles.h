// The style sheet of a workbook (number formats, fonts, fills, borders, cell formats) as read from
// a template, with the derived cell formats the filler adds at run time (number formats, borders,
// wrapping), and its writer for xl/styles.xml.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "outside/xlsx/Xml.h"

namespace hub::xlsx {

// What a report reads of a cell's font.
struct TFontInfo {
    std::string Name;
    double Size = 11;
    bool Bold = false;
    bool Italic = false;
};

// A cell format described by its parts, for building templates.
struct TCellFormatRequest {
    std::string FontName = "Calibri";
    double FontSize = 11;
    bool Bold = false;
    bool Italic = false;
    std::string FillRgb;     // "FFDDEEFF"; "" for no fill
    bool ThinBorder = false; // thin line on all four edges
    std::string HAlign;      // "left", "center", "right", "" for general
    std::string VAlign;      // "top", "center", "bottom", ""
    bool Wrap = false;
    std::string NumberFormat; // "" for General
};

class TStyles {
public:
    // The minimal style sheet of a new workbook: one font, the two required fills, one border, one format.
    TStyles();
    // Reads xl/styles.xml; sourceName names the part in error texts.
    static TStyles Parse(const std::string &xml, const std::string &sourceName);

    int CellFormatCount() const { return static_cast<int>(cellXfs_.size()); }
    // The number format code of a cell format ("General", "0.00", "dd.mm.yyyy").
    std::string NumberFormat(uint32_t xf) const;
    // True when the cell format shows numbers as dates or times.
    bool IsDateFormat(uint32_t xf) const;
    TFontInfo Font(uint32_t xf) const;
    bool WrapText(uint32_t xf) const;

    // Cell formats derived from xf with one property changed; equal requests give the same index.
    uint32_t WithNumberFormat(uint32_t xf, const std::string &code);
    uint32_t WithoutBorders(uint32_t xf);
    uint32_t WithWrapText(uint32_t xf, bool wrap);
    uint32_t WithFontBold(uint32_t xf, bool bold);
    // A date style for a value written into a cell whose format shows no date.
    uint32_t DateStyleFor(uint32_t xf, bool withTime);

    // A cell format with exactly these parts (fonts, fills and borders shared when equal).
    uint32_t AddFormat(const TCellFormatRequest &request);

    // Writes the whole xl/styles.xml.
    std::string Write() const;

private:
    uint32_t AddXf(TXmlNode xf);
    static int FindOrAdd(std::vector<TXmlNode> &list, const TXmlNode &node);
    int NumFmtId(const std::string &code);
    std::string CodeOf(int numFmtId) const;

    std::map<int, std::string> numFmts_; // custom codes by id
    std::vector<TXmlNode> fonts_, fills_, borders_, cellStyleXfs_, cellXfs_;
    std::vector<TXmlNode> tail_; // cellStyles, dxfs, tableStyles, colors, extLst as read
    std::vector<std::pair<std::string, std::string>> rootAttrs_;
    std::map<std::string, uint32_t> xfIndex_; // serialized xf -> index, for deduplication
};

// The code of a built-in number format id ("" for ids without a fixed code).
std::string BuiltinNumberFormat(int id);

} // namespace hub::xlsx
