/*
 * Builds item rows and the lists that hold them. TDBItem keeps a row of values whose first element
 * is the key. TDBItemList owns its items and refuses a row equal to one it already holds;
 * TDBItemListEx replaces that scan with a sorted checksum set plus a map from checksum to item.
 * The checksum comes from ItemValueBytes, which lays each element out as little-endian bytes,
 * UTF-16 for wide strings and raw bytes for 8-bit strings, and then runs the table-driven CRC32.
 * Add calls the virtual IsDuplicate before taking an item and the virtual Accepted after it, so a
 * subclass sees each accepted item once, already owned by the list.
 */
#include "ComUnits/uItemID.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

// The key as text for DisplayText: a scalar row is the key itself, an empty array gives an empty
// text, and a nested array in front gives an empty text too.
std::string KeyText(const Variant& values) {
    if (!values.IsArray())
        return values.AsString();
    if (values.Elements().empty())
        return "";
    const Variant& key = values.Elements().front();
    return key.IsArray() ? "" : key.AsString();
}

// Builds the 256-entry table at compile time. Entry n is n shifted right eight times, XORing in
// the polynomial whenever the bit shifted out was 1, so CRC32 can handle a whole byte with one
// lookup instead of eight bit steps.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Writes the low bytes of value, least significant first; e.g. 0x1234 with bytes 2 gives 0x34 then
// 0x12, and bits above the given count are dropped.
void AppendLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// UTF-16 code units (little-endian) of a UTF-8 text; a malformed byte counts as U+FFFD.
void AppendUtf16LE(std::string& out, const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        unsigned char b = byte(i);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b >> 5) == 0x6 && i + 1 < s.size() && (byte(i + 1) & 0xC0) == 0x80) {
            cp = ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
            len = 2;
        } else if ((b >> 4) == 0xE && i + 2 < s.size() && (byte(i + 1) & 0xC0) == 0x80 &&
                   (byte(i + 2) & 0xC0) == 0x80) {
            cp = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            len = 3;
        } else if ((b >> 3) == 0x1E && i + 3 < s.size() && (byte(i + 1) & 0xC0) == 0x80 &&
                   (byte(i + 2) & 0xC0) == 0x80 && (byte(i + 3) & 0xC0) == 0x80) {
            cp = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                 (byte(i + 3) & 0x3Fu);
            len = 4;
        }
        i += len;
        // A code point above 16 bits becomes a surrogate pair; e.g. U+1F600 minus 0x10000 is
        // 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 =
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendLE(out, 0xD800 + (cp >> 10), 2);
            AppendLE(out, 0xDC00 + (cp & 0x3FF), 2);
        } else {
            AppendLE(out, cp, 2);
        }
    }
}

// Copies the bytes of the double without conversion, so the checksum sees its exact bit pattern.
uint64_t DoubleBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// The value is narrowed to float first, so the four bytes are those of a single-precision value.
uint32_t SingleBits(double d) {
    float f = static_cast<float>(d);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The width of an element's bytes comes from its variant type alone, so the same number held as
// varSmallint (2 bytes) and as varInteger (4 bytes) gives different bytes.
void AppendElementBytes(std::string& out, const Variant& v) {
    // Every integer type reads the raw integer and keeps only its own number of low bytes; a
    // negative small integer thus adds its two's-complement low bytes.
    auto raw = static_cast<uint64_t>(v.RawInt());
    switch (v.VarType()) {
    case TVarType::varSmallint:
    case TVarType::varWord:
        AppendLE(out, raw, 2);
        break;
    case TVarType::varInteger:
    case TVarType::varLongWord:
        AppendLE(out, raw, 4);
        break;
    case TVarType::varShortInt:
    case TVarType::varByte:
        AppendLE(out, raw, 1);
        break;
    case TVarType::varInt64:
    case TVarType::varCurrency: // the scaled integer the currency is stored as
        AppendLE(out, raw, 8);
        break;
    case TVarType::varSingle:
        AppendLE(out, SingleBits(v.RawFloat()), 4);
        break;
    case TVarType::varDouble:
    case TVarType::varDate:
        AppendLE(out, DoubleBits(v.RawFloat()), 8);
        break;
    case TVarType::varBoolean: // a 16-bit Boolean: true is all bits set
        AppendLE(out, raw != 0 ? 0xFFFFu : 0u, 2);
        break;
    case TVarType::varOleStr:
    case TVarType::varUString: // wide strings: two bytes per character
        AppendUtf16LE(out, v.RawString());
        break;
    // An 8-bit string adds its bytes with no length or separator, so the rows ("ab","c") and
    // ("a","bc") yield the same bytes and checksum.
    case TVarType::varString:
        out += v.RawString();
        break;
    default: // empty, null, nested arrays
        break;
    }
}

} // namespace

// ---- TDBItem ----

TDBItem::TDBItem(const Variant& values) : values_(values) {
    // A non-array is reported through the dialog, but construction goes on and the item keeps the
    // scalar; GetID will then throw for it.
    if (!values.IsArray())
        ShowError("TDBItem.Create(const mas: Variant): \r mas is not an array", TranslateAplText(rstrError));
}

// The row is a one-element array, so GetID returns key and KeyList prints it.
TDBItem::TDBItem(double key, const std::string& name) : Name(name), values_(Variant::Array({Variant(key)})) {}

// The empty, non-array and empty-array cases are each refused with their own message before
// element 0 is read; element 0 is converted with AsFloat whatever type it holds.
double TDBItem::GetID() const {
    if (values_.IsEmpty())
        throw EAssertionFailed("TDBItem.GetID: \rVarIsEmpty");
    if (!values_.IsArray())
        throw EAssertionFailed("TDBItem.GetID: Param is not array");
    if (values_.Elements().empty())
        throw EAssertionFailed("TDBItem.GetID: no elements in array");
    return values_.Elements().front().AsFloat();
}

std::string TDBItem::ValuesText() const {
    std::string text;
    // Nested arrays inside the row add nothing to the text.
    if (values_.IsArray()) {
        for (const auto& element : values_.Elements())
            if (!element.IsArray())
                text += element.AsString() + " ";
    } else {
        text = values_.AsString();
    }
    return Format("[%s] %s", text.c_str(), Name.c_str());
}

std::string TDBItem::DisplayText() const {
    if (!Caption.empty())
        return Caption;
    // E.g. with ShowKey set, values {7, "x"} and Name "Bank", this gives "[7] Bank".
    if (ShowKey)
        return Format("[%s] %s", KeyText(values_).c_str(), Name.c_str());
    return Name;
}

// ---- TDBItemList ----

bool TDBItemList::Add(std::unique_ptr<TDBItem>& item) {
    // The assertion comes before IsDuplicate, which dereferences the item.
    Assert(item != nullptr, "TDBItemList.Add: item is nil");
    // A duplicate returns true without touching item, so with this overload the caller still holds
    // it.
    if (IsDuplicate(*item))
        return true;
    // The owner is set and the item is moved in before Accepted runs, so the hook sees an item
    // already in items_; the caller's pointer is null from here on.
    item->owner_ = this;
    items_.push_back(std::move(item));
    Accepted(*items_.back());
    return false;
}

bool TDBItemList::Add(std::unique_ptr<TDBItem>&& item) {
    // Moving into a local means a refused duplicate is destroyed when held goes out of scope,
    // while an accepted item has already moved on into items_.
    std::unique_ptr<TDBItem> held = std::move(item);
    return Add(held);
}

// Compares against every held item, so adding n items costs on the order of n² comparisons;
// TDBItemListEx overrides this.
bool TDBItemList::IsDuplicate(const TDBItem& item) {
    // Whole rows are compared: a row that only begins like a held one is another object.
    return std::any_of(items_.begin(), items_.end(),
                       [&](const std::unique_ptr<TDBItem>& held) { return held->Values() == item.Values(); });
}

// The vector destroys the items; KeyFieldName keeps its value.
void TDBItemList::Clear() {
    items_.clear();
    All = false;
}

std::string TDBItemList::ValuesText() const {
    std::string text;
    for (const auto& item : items_)
        text += item->ValuesText() + "; ";
    return text;
}

std::string TDBItemList::GetsParamList(int index) const {
    // point keeps '.' as the decimal separator while the list is built, so a floating value such
    // as 2.5 prints with a point.
    TDecimalSeparatorScope point('.');
    std::string list;
    for (size_t i = 0; i < items_.size(); ++i) {
        const Variant& values = items_[i]->Values();
        // Every item is checked: its row must be an array and index must lie in 0..HighBound; e.g.
        // with row {1, "a"}, index 1 passes and index 2 fails the assertion.
        Assert(values.IsArray(), "TDBItemList.GetsParamList: Param is not VarArray");
        Assert(index >= 0 && index <= values.HighBound(),
               "\nTDBItemList.GetsParamList: Incorrect index ind = " + std::to_string(index));
        const Variant& element = values.Elements()[static_cast<size_t>(index)];
        // A nested array at that position gives an empty entry, so the number of entries still
        // equals the number of items.
        std::string text = element.IsArray() ? "" : element.AsString();
        // A comma inside a value would silently split it into two entries of the list.
        if (text.find(',') != std::string::npos)
            throw Exception(Format(TranslateAplText(rstr_fmtmsg_ListValueHoldsComma).c_str(), text.c_str(),
                                   static_cast<int>(i)));
        // Commas go only between entries: one item gives no comma, and an empty list gives an
        // empty text.
        if (i > 0)
            list += ',';
        list += text;
    }
    return list;
}

std::string TDBItemList::KeyList() const {
    std::string list;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0)
            list += ',';
        // GetID throws for an item whose row is not a usable array, so one bad item stops the
        // whole list.
        list += FloatToStrSep(items_[i]->GetID(), '.');
    }
    return list;
}

std::string TDBItemList::AllText() { return TranslateAplText(rstrAll); }

// ---- TCardinalList ----

TCardinalList::TAddResult TCardinalList::Add(uint32_t value) {
    // lower_bound finds the first element not less than value, which is the match when present and
    // the insertion point otherwise; e.g. in {2,5,9}, adding 5 gives index 1 found, and adding 7
    // gives index 2 and {2,5,7,9}.
    auto it = std::lower_bound(values_.begin(), values_.end(), value);
    int index = static_cast<int>(it - values_.begin());
    if (it != values_.end() && *it == value)
        return {index, true};
    // capacity_ is tracked apart from the vector, so reserve follows the steps of Grow.
    if (Count() == capacity_)
        Grow();
    values_.insert(values_.begin() + index, value);
    return {index, false};
}

void TCardinalList::Grow() {
    // Steps: up to 8 grow by 4, 9 to 64 by 16, and above 64 by a quarter; e.g. 0, 4, 8, 12, 28,
    // 44, 60, 76, 95.
    int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    capacity_ += delta;
    values_.reserve(static_cast<size_t>(capacity_));
}

void TCardinalList::Clear() {
    // Swapping with an empty vector releases the storage as well, matching capacity_ going back to
    // 0, so later growth restarts from the first step.
    std::vector<uint32_t>().swap(values_);
    capacity_ = 0;
}

// ---- checksums ----

uint32_t CRC32(const void* data, size_t size, uint32_t start) {
    // Byte-at-a-time update: the low byte of crc XOR the data byte picks a table entry, which is
    // XORed with crc shifted right by eight. With size 0 the start value comes back unchanged.
    auto p = static_cast<const unsigned char*>(data);
    uint32_t crc = start;
    for (size_t i = 0; i < size; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::string ItemValueBytes(const Variant& values) {
    std::string bytes;
    // A scalar row is handled as a one-element row, so 5 and {5} give the same bytes.
    if (values.IsArray())
        for (const auto& element : values.Elements())
            AppendElementBytes(bytes, element);
    else
        AppendElementBytes(bytes, values);
    return bytes;
}

uint32_t ItemChecksum(const Variant& values) {
    std::string bytes = ItemValueBytes(values);
    return CRC32(bytes.data(), bytes.size());
}

// ---- TDBItemListEx ----

bool TDBItemListEx::IsDuplicate(const TDBItem& item) {
    // Adding to checksums_ is itself the lookup: Found false means the checksum is new, and the
    // set already holds it when false is returned.
    uint32_t checksum = ItemChecksum(item.Values());
    if (!checksums_.Add(checksum).Found)
        return false;
    // The checksum is the fast test; a hit is a duplicate only when the values are the same too.
    auto [first, last] = byChecksum_.equal_range(checksum);
    // Only items with this same checksum are compared, and SameAs decides the duplicate.
    for (auto it = first; it != last; ++it)
        if (it->second->Values().SameAs(item.Values()))
            return true;
    return false;
}

void TDBItemListEx::Accepted(const TDBItem& item) {
    // The checksum is computed again here; the stored pointer stays valid because items_ owns the
    // item, through unique_ptr, until Clear.
    byChecksum_.emplace(ItemChecksum(item.Values()), &item);
}

void TDBItemListEx::Clear() {
    // The three stores are cleared together, because byChecksum_ points into items that the base
    // Clear destroys.
    TDBItemList::Clear();
    checksums_.Clear();
    byChecksum_.clear();
}

} // namespace hub
