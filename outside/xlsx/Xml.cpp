/*
 * Reads an XML document into a TXmlNode tree with expat and writes trees back as text. ParseXml
 * feeds the bytes to one parser whose callbacks share a TParseState: OnStart adds each element
 * under the innermost open element on a stack, OnText appends its character data, and OnEnd pops
 * it. A document type declaration or nesting past kMaxDepth stops the parse, and every failure
 * becomes an Exception naming the source and line. WriteXmlNode walks a tree recursively and
 * escapes text and attribute values through AppendEscaped, which replaces bytes that are not valid
 * UTF-8 with '?'.
 */
#include "outside/xlsx/Xml.h"

#include <expat.h>

#include "outside/rtl/SysUtils.h"

namespace hub::xlsx {

std::string_view TXmlNode::LocalName() const {
    std::string_view n = Name;
    auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Linear scan returning the first attribute of that name, or null; the pointer stays valid only
// while Attrs is not changed.
const std::string *TXmlNode::Attr(std::string_view name) const {
    for (const auto &a : Attrs)
        if (a.first == name)
            return &a.second;
    return nullptr;
}

std::string TXmlNode::AttrOr(std::string_view name, const std::string &fallback) const {
    const std::string *v = Attr(name);
    return v ? *v : fallback;
}

// An existing attribute keeps its position and takes the new value; a new one goes last, so the
// template's attribute order is preserved.
void TXmlNode::SetAttr(const std::string &name, const std::string &value) {
    for (auto &a : Attrs)
        if (a.first == name) {
            a.second = value;
            return;
        }
    Attrs.emplace_back(name, value);
}

// Removes only the first attribute of that name; an absent name is ignored.
void TXmlNode::RemoveAttr(std::string_view name) {
    for (auto it = Attrs.begin(); it != Attrs.end(); ++it)
        if (it->first == name) {
            Attrs.erase(it);
            return;
        }
}

// Compares local names, so children named "x:pane" and "pane" both match "pane".
const TXmlNode *TXmlNode::Child(std::string_view localName) const {
    for (const auto &c : Children)
        if (c.LocalName() == localName)
            return &c;
    return nullptr;
}

TXmlNode *TXmlNode::Child(std::string_view localName) {
    for (auto &c : Children)
        if (c.LocalName() == localName)
            return &c;
    return nullptr;
}

namespace {

// Deep templates are refused rather than walked into a stack overflow.
constexpr size_t kMaxDepth = 256;

// root owns the whole tree and stack points at the open elements, root first. The pointers stay
// valid because only the innermost open element's Children grows, while every ancestor sits in a
// vector that is not changed until it closes. haveRoot records that the first top-level element
// was seen.
struct TParseState {
    TXmlNode root;
    std::vector<TXmlNode *> stack;
    bool haveRoot = false;
    std::string error;
    XML_Parser parser = nullptr;
};

void XMLCALL OnStart(void *data, const XML_Char *name, const XML_Char **attrs) {
    auto *st = static_cast<TParseState *>(data);
    // After an error every further start tag is ignored until the parser stops.
    if (!st->error.empty())
        return;
    TXmlNode *node;
    if (st->stack.empty()) {
        // Elements after the first top-level one are not recorded.
        if (st->haveRoot)
            return;
        st->haveRoot = true;
        node = &st->root;
    } else {
        if (st->stack.size() >= kMaxDepth) {
            st->error = "elements nested too deeply";
            XML_StopParser(st->parser, XML_FALSE);
            return;
        }
        // The address is taken only after emplace_back, since growing the vector may move the
        // parent's earlier children.
        st->stack.back()->Children.emplace_back();
        node = &st->stack.back()->Children.back();
    }
    node->Name = name;
    // expat passes attributes as a null-terminated array of alternating names and values.
    for (int i = 0; attrs[i]; i += 2)
        node->Attrs.emplace_back(attrs[i], attrs[i + 1]);
    st->stack.push_back(node);
}

void XMLCALL OnEnd(void *data, const XML_Char *) {
    auto *st = static_cast<TParseState *>(data);
    // With the stack empty the end tag belongs to an element that was not recorded, such as one
    // after the root.
    if (st->stack.empty())
        return;
    // e.g. a <row> whose only text is the newlines and spaces between its <c> children ends with
    // empty Text, while a leaf <t> </t> keeps its single space, because the check needs children.
    TXmlNode *node = st->stack.back();
    // Indentation between child elements is not content.
    if (!node->Children.empty() && node->Text.find_first_not_of(" \t\r\n") == std::string::npos)
        node->Text.clear();
    st->stack.pop_back();
}

void XMLCALL OnText(void *data, const XML_Char *s, int len) {
    auto *st = static_cast<TParseState *>(data);
    // expat may deliver one element's character data in several calls, so runs are appended; text
    // outside the root is dropped.
    if (!st->stack.empty())
        st->stack.back()->Text.append(s, static_cast<size_t>(len));
}

// Document type declarations are refused: no entity expansion from a template.
void XMLCALL OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
    auto *st = static_cast<TParseState *>(data);
    // XML_FALSE makes the stop final, so XML_Parse reports an error and ParseXml shows this
    // message instead of expat's.
    st->error = "document type declarations are not allowed";
    XML_StopParser(st->parser, XML_FALSE);
}

} // namespace

TXmlNode ParseXml(std::string_view data, const std::string &sourceName) {
    // The callbacks reach st through the user-data pointer set below.
    TParseState st;
    XML_Parser p = XML_ParserCreate("UTF-8");
    if (!p)
        throw Exception(sourceName + ": out of memory while reading XML");
    st.parser = p;
    XML_SetUserData(p, &st);
    XML_SetElementHandler(p, OnStart, OnEnd);
    XML_SetCharacterDataHandler(p, OnText);
    XML_SetStartDoctypeDeclHandler(p, OnDoctype);
    bool ok = true;
    size_t pos = 0;
    // Fed in slices so that sizes beyond int range still parse.
    constexpr size_t kSlice = 1 << 26;
    // A do-while, so even empty input reaches XML_Parse once with the final flag set. 1 << 26 is
    // 64 MiB, which fits in int; a 150 MiB input goes in as 64, 64 and 22 MiB slices, only the
    // last marked final.
    do {
        size_t n = std::min(kSlice, data.size() - pos);
        bool last = pos + n == data.size();
        if (XML_Parse(p, data.data() + pos, static_cast<int>(n), last) == XML_STATUS_ERROR) {
            ok = false;
            break;
        }
        pos += n;
    } while (pos < data.size());
    // The message is chosen in order: a callback's own error, then "no root element" when expat
    // succeeded without seeing one, then expat's description of its error code.
    if (!ok || !st.error.empty() || !st.haveRoot) {
        std::string msg = !st.error.empty() ? st.error
                          : ok              ? std::string("no root element")
                                            : std::string(XML_ErrorString(XML_GetErrorCode(p)));
        // The line is read before XML_ParserFree releases the parser.
        unsigned long line = XML_GetCurrentLineNumber(p);
        XML_ParserFree(p);
        throw Exception(
            Format("%s is not well-formed XML (line %lu): %s", sourceName.c_str(), line, msg.c_str()));
    }
    XML_ParserFree(p);
    return std::move(st.root);
}

namespace {

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the bytes are not UTF-8.
size_t Utf8Length(const unsigned char *p, size_t left) {
    // Lead bytes below 0xC2 (continuation bytes and the overlong C0, C1) or above 0xF4 start no
    // sequence; C2 to DF start 2 bytes, E0 to EF 3 and F0 to F4 4. Each following byte must be
    // 10xxxxxx, and the second byte is restricted for leads E0, ED, F0 and F4.
    unsigned char c = p[0];
    size_t n = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (n == 0 || n > left)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // e.g. E0 80 80 would be U+0000 in three bytes and is refused.
    if (c == 0xE0 && p[1] < 0xA0)
        return 0; // overlong
    if (c == 0xED && p[1] >= 0xA0)
        return 0; // surrogates
    // F0 with a second byte below 90 is an overlong 4-byte form, and F4 with 90 or above would
    // pass U+10FFFF.
    if (c == 0xF0 && p[1] < 0x90)
        return 0;
    if (c == 0xF4 && p[1] >= 0x90)
        return 0;
    return n;
}

// Appends text with the given escapes; bytes that are not UTF-8 become "?", so that a text in
// another code page cannot make the part unreadable.
template <bool Attr> void AppendEscaped(std::string &out, std::string_view text) {
    // Bytes from 0x80 up are copied as one whole valid sequence or replaced one at a time by '?',
    // e.g. Latin-1 "caf\xE9" becomes "caf?" because E9 announces 3 bytes with only 1 left; ASCII
    // bytes go through the switch.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c >= 0x80) {
            size_t len = Utf8Length(p + i, n - i);
            if (len == 0) {
                out += '?';
                ++i;
            } else {
                out.append(text.data() + i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // In attributes the quote, newline and tab become references, since a literal quote would
        // end the value and a parser turns literal newlines and tabs in values into spaces; in
        // text they pass through unchanged.
        case '"':
            if (Attr)
                out += "&quot;";
            else
                out += '"';
            break;
        case '\r':
            // CR is always a reference because XML parsers turn a literal CR into LF.
            out += "&#13;";
            break;
        case '\n':
            if (Attr)
                out += "&#10;";
            else
                out += '\n';
            break;
        case '\t':
            if (Attr)
                out += "&#9;";
            else
                out += '\t';
            break;
        default:
            // Other control characters cannot appear in XML 1.0.
            if (c >= 0x20)
                out += static_cast<char>(c);
        }
        ++i;
    }
}

} // namespace

void AppendXmlText(std::string &out, std::string_view text) {
    AppendEscaped<false>(out, text);
}

void AppendXmlAttr(std::string &out, std::string_view text) {
    AppendEscaped<true>(out, text);
}

// Text is written before the children and an element with neither is self-closed; element and
// attribute names are written as stored, without escaping.
void WriteXmlNode(std::string &out, const TXmlNode &node) {
    out += '<';
    out += node.Name;
    for (const auto &a : node.Attrs) {
        out += ' ';
        out += a.first;
        out += "=\"";
        AppendXmlAttr(out, a.second);
        out += '"';
    }
    if (node.Children.empty() && node.Text.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    AppendXmlText(out, node.Text);
    for (const auto &c : node.Children)
        WriteXmlNode(out, c);
    out += "</";
    out += node.Name;
    out += '>';
}

// Returns as a new string the text WriteXmlNode would append.
std::string XmlNodeText(const TXmlNode &node) {
    std::string s;
    WriteXmlNode(s, node);
    return s;
}

} // namespace hub::xlsx
