// A small XML tree read with expat, and the escaping helpers every part writer of the workbook uses.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hub::xlsx {

// One element with its attributes, child elements and character data (the text of all its
// character runs joined; spreadsheet parts never mix text and elements in one element).
struct TXmlNode {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attrs;
    std::vector<TXmlNode> Children;
    std::string Text;

    // The element name without its namespace prefix ("x:c" -> "c").
    std::string_view LocalName() const;
    const std::string *Attr(std::string_view name) const;
    std::string AttrOr(std::string_view name, const std::string &fallback) const;
    void SetAttr(const std::string &name, const std::string &value);
    void RemoveAttr(std::string_view name);
    // First child of that local name, or null.
    const TXmlNode *Child(std::string_view localName) const;
    TXmlNode *Child(std::string_view localName);
};

// Parses a whole document; throws Exception naming the source (for example `template "a.xlsx":
// part "xl/workbook.xml"`) with the line and expat's message when it is not well-formed.
TXmlNode ParseXml(std::string_view data, const std::string &sourceName);

// Appends the element (and its subtree) as XML text.
void WriteXmlNode(std::string &out, const TXmlNode &node);
std::string XmlNodeText(const TXmlNode &node);

// Appends text escaped for character data (&, <, >) / for a double-quoted attribute value.
void AppendXmlText(std::string &out, std::string_view text);
void AppendXmlAttr(std::string &out, std::string_view text);

// The standard declaration every part starts with.
inline constexpr const char *kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace hub::xlsx
