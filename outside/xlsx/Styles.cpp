/*
 * Keeps a workbook's style sheet as lists of XML nodes for fonts, fills, borders and cell formats,
 * plus custom number formats by id and the remaining elements as they were read. The constructor
 * builds a minimal sheet and Parse rebuilds one from a styles part; both leave index 0 valid in
 * every list. The With methods and AddFormat derive a format by copying or building an xf node and
 * passing it to AddXf, which returns the index of an equal existing format instead of adding a
 * duplicate. Queries read an xf by index and fall back to defaults when the index is out of range,
 * and Write serializes everything in a fixed order.
 */
#include "outside/xlsx/Styles.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "outside/rtl/SysUtils.h"

namespace hub::xlsx {

namespace {

TXmlNode Elem(const std::string &name, std::vector<std::pair<std::string, std::string>> attrs = {}) {
    TXmlNode n;
    n.Name = name;
    n.Attrs = std::move(attrs);
    return n;
}

TXmlNode DefaultFont() {
    TXmlNode f = Elem("font");
    f.Children.push_back(Elem("sz", {{"val", "11"}}));
    f.Children.push_back(Elem("name", {{"val", "Calibri"}}));
    f.Children.push_back(Elem("family", {{"val", "2"}}));
    return f;
}

TXmlNode Fill(const char *pattern) {
    TXmlNode f = Elem("fill");
    f.Children.push_back(Elem("patternFill", {{"patternType", pattern}}));
    return f;
}

// Five empty sides in a fixed order. WithoutBorders finds an existing empty border by comparing
// serialized text with this node, so the order must stay.
TXmlNode EmptyBorder() {
    TXmlNode b = Elem("border");
    for (const char *side : {"left", "right", "top", "bottom", "diagonal"})
        b.Children.push_back(Elem(side));
    return b;
}

// Drops the main namespace prefix from element names so that parts written with "x:" prefixes
// read the same; other prefixes (extensions) stay.
void StripPrefix(TXmlNode &n, const std::string &prefix) {
    // Only a leading prefix is removed, and only from element names: with root "x:styleSheet" the
    // prefix is "x:", so "x:fonts" becomes "fonts" while attribute names keep their prefixes.
    if (n.Name.rfind(prefix, 0) == 0)
        n.Name = n.Name.substr(prefix.size());
    for (auto &c : n.Children)
        StripPrefix(c, prefix);
}

// Gives the fallback when the attribute is missing or not an integer; a parsed value is cast to
// int.
int AttrInt(const TXmlNode &n, const char *name, int fallback = 0) {
    const std::string *v = n.Attr(name);
    if (!v)
        return fallback;
    long long x;
    return TryStrToInt(*v, x) ? static_cast<int>(x) : fallback;
}

} // namespace

// Ids not listed (5 to 8, 23 to 36, 41 to 44, above 49) give "", which callers read as General or
// as not built in.
std::string BuiltinNumberFormat(int id) {
    switch (id) {
    case 0:
        return "General";
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 12:
        return "# ?/?";
    case 13:
        return "# ?\?/?\?";
    case 14:
        return "mm-dd-yy";
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    case 18:
        return "h:mm AM/PM";
    case 19:
        return "h:mm:ss AM/PM";
    case 20:
        return "h:mm";
    case 21:
        return "h:mm:ss";
    case 22:
        return "m/d/yy h:mm";
    case 37:
        return "#,##0 ;(#,##0)";
    case 38:
        return "#,##0 ;[Red](#,##0)";
    case 39:
        return "#,##0.00;(#,##0.00)";
    case 40:
        return "#,##0.00;[Red](#,##0.00)";
    case 45:
        return "mm:ss";
    case 46:
        return "[h]:mm:ss";
    case 47:
        return "mmss.0";
    case 48:
        return "##0.0E+0";
    case 49:
        return "@";
    default:
        return "";
    }
}

// Index 0 of each list is what the default xf points to. The "Normal" cell style goes into tail_,
// so Write places it after cellXfs.
TStyles::TStyles() {
    fonts_.push_back(DefaultFont());
    fills_.push_back(Fill("none"));
    fills_.push_back(Fill("gray125"));
    borders_.push_back(EmptyBorder());
    cellStyleXfs_.push_back(
        Elem("xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}}));
    AddXf(
        Elem("xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}, {"xfId", "0"}}));
    TXmlNode cellStyles = Elem("cellStyles", {{"count", "1"}});
    cellStyles.Children.push_back(Elem("cellStyle", {{"name", "Normal"}, {"xfId", "0"}, {"builtinId", "0"}}));
    tail_.push_back(cellStyles);
}

TStyles TStyles::Parse(const std::string &xml, const std::string &sourceName) {
    TXmlNode root = ParseXml(xml, sourceName);
    // The prefix is taken from the root's own name and stripped from the whole tree, so a prefixed
    // part is read under the same names as an unprefixed one.
    auto colon = root.Name.find(':');
    if (colon != std::string::npos)
        StripPrefix(root, root.Name.substr(0, colon + 1));
    if (root.Name != "styleSheet")
        throw Exception(sourceName + " is not a style sheet");
    // s starts with the constructor's defaults. They are cleared so parsed formats are not added
    // after the default xf and cellStyles is not written twice.
    TStyles s;
    s.fonts_.clear();
    s.fills_.clear();
    s.borders_.clear();
    s.cellStyleXfs_.clear();
    s.cellXfs_.clear();
    s.xfIndex_.clear();
    s.tail_.clear();
    // Of the root's attributes, only namespace declarations and "mc:" attributes are kept, for
    // Write to copy.
    for (const auto &a : root.Attrs)
        if (a.first.rfind("xmlns", 0) == 0 || a.first.rfind("mc:", 0) == 0)
            s.rootAttrs_.push_back(a);
    for (auto &c : root.Children) {
        // A numFmt without formatCode reads as "General"; a repeated numFmtId keeps the last code.
        if (c.Name == "numFmts") {
            for (auto &f : c.Children)
                if (f.Name == "numFmt")
                    s.numFmts_[AttrInt(f, "numFmtId")] = f.AttrOr("formatCode", "General");
        } else if (c.Name == "fonts") {
            s.fonts_ = c.Children;
        } else if (c.Name == "fills") {
            s.fills_ = c.Children;
        } else if (c.Name == "borders") {
            s.borders_ = c.Children;
        } else if (c.Name == "cellStyleXfs") {
            s.cellStyleXfs_ = c.Children;
        } else if (c.Name == "cellXfs") {
            // cellXfs go through AddXf, so a format equal to an earlier one is not stored a second
            // time.
            for (auto &x : c.Children)
                s.AddXf(x);
        } else {
            // Any other child, such as cellStyles, is kept whole and written back after cellXfs in
            // its original order.
            s.tail_.push_back(c);
        }
    }
    // A style sheet must hold at least one of each for the indexes 0 that cells assume.
    if (s.fonts_.empty())
        s.fonts_.push_back(DefaultFont());
    if (s.fills_.empty()) {
        s.fills_.push_back(Fill("none"));
        s.fills_.push_back(Fill("gray125"));
    }
    if (s.borders_.empty())
        s.borders_.push_back(EmptyBorder());
    if (s.cellStyleXfs_.empty())
        s.cellStyleXfs_.push_back(
            Elem("xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}}));
    if (s.cellXfs_.empty())
        s.AddXf(Elem(
            "xf", {{"numFmtId", "0"}, {"fontId", "0"}, {"fillId", "0"}, {"borderId", "0"}, {"xfId", "0"}}));
    // Indexes pointing past the lists would make the workbook unreadable: clamp them to 0.
    for (auto &x : s.cellXfs_) {
        // For example, an xf with fontId 5 in a sheet with 3 fonts gets fontId 0. A missing id
        // reads as 0, passes both tests and stays missing.
        if (AttrInt(x, "fontId") >= static_cast<int>(s.fonts_.size()) || AttrInt(x, "fontId") < 0)
            x.SetAttr("fontId", "0");
        if (AttrInt(x, "fillId") >= static_cast<int>(s.fills_.size()) || AttrInt(x, "fillId") < 0)
            x.SetAttr("fillId", "0");
        if (AttrInt(x, "borderId") >= static_cast<int>(s.borders_.size()) || AttrInt(x, "borderId") < 0)
            x.SetAttr("borderId", "0");
        if (AttrInt(x, "xfId") >= static_cast<int>(s.cellStyleXfs_.size()) || AttrInt(x, "xfId") < 0)
            x.SetAttr("xfId", "0");
    }
    // The index is rebuilt because clamping changed the serialized text; emplace keeps the first
    // index when two formats now serialize alike.
    s.xfIndex_.clear();
    for (size_t i = 0; i < s.cellXfs_.size(); ++i)
        s.xfIndex_.emplace(XmlNodeText(s.cellXfs_[i]), static_cast<uint32_t>(i));
    return s;
}

// The key is the whole serialized node, so two formats count as equal only when every attribute
// and child matches.
uint32_t TStyles::AddXf(TXmlNode xf) {
    std::string key = XmlNodeText(xf);
    auto it = xfIndex_.find(key);
    if (it != xfIndex_.end())
        return it->second;
    cellXfs_.push_back(std::move(xf));
    uint32_t id = static_cast<uint32_t>(cellXfs_.size() - 1);
    xfIndex_.emplace(std::move(key), id);
    return id;
}

// The workbook's own codes are checked first, so a custom entry with a built-in id overrides it;
// an id known to neither gives "General".
std::string TStyles::CodeOf(int id) const {
    auto it = numFmts_.find(id);
    if (it != numFmts_.end())
        return it->second;
    std::string b = BuiltinNumberFormat(id);
    return b.empty() ? "General" : b;
}

// Empty and "General" give 0; then built-in ids 1 to 49 and existing custom codes are searched.
// Only a new code is stored, at the highest custom id plus one and never below 164: with custom
// ids 164 and 170, a new code gets 171.
int TStyles::NumFmtId(const std::string &code) {
    if (code.empty() || code == "General")
        return 0;
    for (int id = 1; id <= 49; ++id)
        if (BuiltinNumberFormat(id) == code)
            return id;
    for (const auto &[id, c] : numFmts_)
        if (c == code)
            return id;
    int id = 164;
    if (!numFmts_.empty())
        id = std::max(164, numFmts_.rbegin()->first + 1);
    numFmts_[id] = code;
    return id;
}

std::string TStyles::NumberFormat(uint32_t xf) const {
    if (xf >= cellXfs_.size())
        return "General";
    return CodeOf(AttrInt(cellXfs_[xf], "numFmtId"));
}

bool TStyles::IsDateFormat(uint32_t xf) const {
    if (xf >= cellXfs_.size())
        return false;
    int id = AttrInt(cellXfs_[xf], "numFmtId");
    // Built-in ids 14 to 22 and 45 to 47 are dates; any other id below 164 is not.
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    if (id < 164)
        return false;
    // A custom code is a date when it has date or time letters outside quotes and brackets.
    std::string code = CodeOf(id);
    // Traces: "yyyy-mm-dd" stops at 'y' and is a date; "[Red]0.00" skips the bracket and is not; a
    // quoted "days" is skipped; "0\d" skips the escaped 'd'; "[h]:mm" is a date through the 'm'
    // after the bracket.
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\' || c == '_' || c == '*')
            ++i;
        else if (c == '[')
            bracket = true;
        else if (c == ']')
            bracket = false;
        else if (!bracket && std::strchr("dmyhsDMYHS", c))
            return true;
    }
    return false;
}

// Fields not found keep TFontInfo's defaults, and a sz that does not parse as a number keeps the
// default size.
TFontInfo TStyles::Font(uint32_t xf) const {
    TFontInfo info;
    if (xf >= cellXfs_.size())
        return info;
    int fontId = AttrInt(cellXfs_[xf], "fontId");
    if (fontId < 0 || fontId >= static_cast<int>(fonts_.size()))
        return info;
    const TXmlNode &f = fonts_[fontId];
    if (const TXmlNode *n = f.Child("name"))
        info.Name = n->AttrOr("val", "");
    if (const TXmlNode *n = f.Child("sz")) {
        double d;
        if (TryStrToFloat(n->AttrOr("val", "11"), d))
            info.Size = d;
    }
    // An element present without val counts as on, so <b/> is bold; only "0" and "false" turn it
    // off.
    auto flag = [&](const char *name) {
        const TXmlNode *n = f.Child(name);
        if (!n)
            return false;
        std::string v = n->AttrOr("val", "1");
        return v != "0" && v != "false";
    };
    info.Bold = flag("b");
    info.Italic = flag("i");
    return info;
}

bool TStyles::WrapText(uint32_t xf) const {
    if (xf >= cellXfs_.size())
        return false;
    const TXmlNode *a = cellXfs_[xf].Child("alignment");
    if (!a)
        return false;
    // Only "1" and "true" count as wrapping.
    std::string v = a->AttrOr("wrapText", "0");
    return v == "1" || v == "true";
}

uint32_t TStyles::WithNumberFormat(uint32_t xf, const std::string &code) {
    // Copies the given xf, or xf 0 when the index is out of range, and changes only the number
    // format. AddXf returns an existing index when the result matches one, so repeated calls with
    // the same code do not grow the list.
    TXmlNode n = cellXfs_[xf < cellXfs_.size() ? xf : 0];
    n.SetAttr("numFmtId", std::to_string(NumFmtId(code)));
    n.SetAttr("applyNumberFormat", "1");
    return AddXf(std::move(n));
}

uint32_t TStyles::WithoutBorders(uint32_t xf) {
    TXmlNode n = cellXfs_[xf < cellXfs_.size() ? xf : 0];
    std::string empty = XmlNodeText(EmptyBorder());
    int id = -1;
    // Reuses the last border equal to an empty one and appends a new one only when none matches.
    for (size_t i = 0; i < borders_.size(); ++i)
        if (XmlNodeText(borders_[i]) == empty)
            id = static_cast<int>(i);
    if (id < 0) {
        borders_.push_back(EmptyBorder());
        id = static_cast<int>(borders_.size() - 1);
    }
    n.SetAttr("borderId", std::to_string(id));
    n.SetAttr("applyBorder", "1");
    return AddXf(std::move(n));
}

uint32_t TStyles::WithWrapText(uint32_t xf, bool wrap) {
    TXmlNode n = cellXfs_[xf < cellXfs_.size() ? xf : 0];
    TXmlNode *a = n.Child("alignment");
    // A missing alignment is added as the first child. Turning wrap off removes only the attribute
    // and leaves the element and applyAlignment in place.
    if (!a) {
        n.Children.insert(n.Children.begin(), Elem("alignment"));
        a = &n.Children.front();
    }
    if (wrap)
        a->SetAttr("wrapText", "1");
    else
        a->RemoveAttr("wrapText");
    n.SetAttr("applyAlignment", "1");
    return AddXf(std::move(n));
}

uint32_t TStyles::WithFontBold(uint32_t xf, bool bold) {
    TXmlNode n = cellXfs_[xf < cellXfs_.size() ? xf : 0];
    // Works on a copy of the font: the first <b> is removed and, when bold, one is put first. The
    // result reuses the last equal font or is appended, so fonts shared by other formats are never
    // changed.
    TXmlNode font = fonts_[AttrInt(n, "fontId")];
    for (auto it = font.Children.begin(); it != font.Children.end(); ++it)
        if (it->Name == "b") {
            font.Children.erase(it);
            break;
        }
    if (bold)
        font.Children.insert(font.Children.begin(), Elem("b"));
    std::string key = XmlNodeText(font);
    int id = -1;
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (XmlNodeText(fonts_[i]) == key)
            id = static_cast<int>(i);
    if (id < 0) {
        fonts_.push_back(font);
        id = static_cast<int>(fonts_.size() - 1);
    }
    n.SetAttr("fontId", std::to_string(id));
    n.SetAttr("applyFont", "1");
    return AddXf(std::move(n));
}

uint32_t TStyles::DateStyleFor(uint32_t xf, bool withTime) {
    // Uses fixed day.month.year codes. In a workbook without custom formats, the first use of such
    // a code gets id 164 through NumFmtId.
    return WithNumberFormat(xf, withTime ? "dd.mm.yyyy hh:mm:ss" : "dd.mm.yyyy");
}

int TStyles::FindOrAdd(std::vector<TXmlNode> &list, const TXmlNode &node) {
    // Matches by serialized text and returns the first equal entry, appending the node only when
    // none matches.
    std::string key = XmlNodeText(node);
    for (size_t i = 0; i < list.size(); ++i)
        if (XmlNodeText(list[i]) == key)
            return static_cast<int>(i);
    list.push_back(node);
    return static_cast<int>(list.size() - 1);
}

uint32_t TStyles::AddFormat(const TCellFormatRequest &request) {
    // Children are added in a fixed order, so equal requests serialize alike and FindOrAdd finds
    // the earlier font.
    TXmlNode font = Elem("font");
    if (request.Bold)
        font.Children.push_back(Elem("b"));
    if (request.Italic)
        font.Children.push_back(Elem("i"));
    {
        // FloatToStr runs inside this scope so the size is written with a point, such as 10.5
        // rather than 10,5, whatever separator is set outside it.
        TDecimalSeparatorScope scope('.');
        font.Children.push_back(Elem("sz", {{"val", FloatToStr(request.FontSize)}}));
    }
    font.Children.push_back(Elem("name", {{"val", request.FontName}}));
    font.Children.push_back(Elem("family", {{"val", "2"}}));
    int fontId = FindOrAdd(fonts_, font);
    int fillId = 0;
    // With no FillRgb the format keeps fill 0, and with no ThinBorder below it keeps border 0.
    if (!request.FillRgb.empty()) {
        TXmlNode fill = Elem("fill");
        TXmlNode pattern = Elem("patternFill", {{"patternType", "solid"}});
        pattern.Children.push_back(Elem("fgColor", {{"rgb", request.FillRgb}}));
        pattern.Children.push_back(Elem("bgColor", {{"indexed", "64"}}));
        fill.Children.push_back(pattern);
        fillId = FindOrAdd(fills_, fill);
    }
    int borderId = 0;
    if (request.ThinBorder) {
        TXmlNode b = Elem("border");
        for (const char *side : {"left", "right", "top", "bottom"}) {
            TXmlNode e = Elem(side, {{"style", "thin"}});
            e.Children.push_back(Elem("color", {{"indexed", "64"}}));
            b.Children.push_back(e);
        }
        b.Children.push_back(Elem("diagonal"));
        borderId = FindOrAdd(borders_, b);
    }
    // The apply flags below are set only for a nonzero index, so a request whose font equals font
    // 0 gets no applyFont. applyNumberFormat is set for any nonempty code, "General" included.
    TXmlNode xf = Elem("xf", {{"numFmtId", std::to_string(NumFmtId(request.NumberFormat))},
                              {"fontId", std::to_string(fontId)},
                              {"fillId", std::to_string(fillId)},
                              {"borderId", std::to_string(borderId)},
                              {"xfId", "0"}});
    if (!request.NumberFormat.empty())
        xf.SetAttr("applyNumberFormat", "1");
    if (fontId)
        xf.SetAttr("applyFont", "1");
    if (fillId)
        xf.SetAttr("applyFill", "1");
    if (borderId)
        xf.SetAttr("applyBorder", "1");
    if (!request.HAlign.empty() || !request.VAlign.empty() || request.Wrap) {
        xf.SetAttr("applyAlignment", "1");
        TXmlNode a = Elem("alignment");
        if (!request.HAlign.empty())
            a.SetAttr("horizontal", request.HAlign);
        if (!request.VAlign.empty())
            a.SetAttr("vertical", request.VAlign);
        if (request.Wrap)
            a.SetAttr("wrapText", "1");
        xf.Children.push_back(a);
    }
    return AddXf(std::move(xf));
}

std::string TStyles::Write() const {
    std::string s = kXmlDeclaration;
    s += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // The main namespace is always written on the root, so a parsed plain "xmlns" is skipped to
    // keep it from appearing twice; the other kept declarations follow.
    for (const auto &a : rootAttrs_) {
        if (a.first == "xmlns")
            continue;
        s += ' ' + a.first + "=\"";
        AppendXmlAttr(s, a.second);
        s += '"';
    }
    s += '>';
    // Writes <numFmts>.
    if (!numFmts_.empty()) {
        // Custom formats are written in ascending id order, and the element is left out when there
        // are none.
        s += "<numFmts count=\"" + std::to_string(numFmts_.size()) + "\">";
        for (const auto &[id, code] : numFmts_) {
            s += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
            AppendXmlAttr(s, code);
            s += "\"/>";
        }
        s += "</numFmts>";
    }
    // Each list's count attribute is its size, so the count always equals the number of children
    // written.
    auto list = [&](const char *name, const std::vector<TXmlNode> &items) {
        s += std::string("<") + name + " count=\"" + std::to_string(items.size()) + "\">";
        for (const auto &n : items)
            WriteXmlNode(s, n);
        s += std::string("</") + name + ">";
    };
    list("fonts", fonts_);
    list("fills", fills_);
    list("borders", borders_);
    list("cellStyleXfs", cellStyleXfs_);
    list("cellXfs", cellXfs_);
    for (const auto &n : tail_)
        WriteXmlNode(s, n);
    s += "</styleSheet>";
    return s;
}

} // namespace hub::xlsx
