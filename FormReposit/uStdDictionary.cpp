/*
 * Holds the standard dictionary table, built once from the included entry list, and answers which
 * entries a group set contains and what text each one shows. StdDictionaryNames filters the table
 * through StdDictEntryIn and drops repeated names, keeping table order. StdDictionaryValue derives
 * the text from the entry name alone: a fixed suffix for the VAT rate, lower-casing for lower-case
 * forms and a currency suffix for currency forms.
 */
#include "FormReposit/uStdDictionary.h"

#include <cctype>
#include <set>

#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

constexpr TDictGroups G(int n) { return DictGroup(n); }

bool EndsWith(const std::string& s, const char* suffix) {
    std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// "smlCard", "SmlCard", "smServicingCards": a lower-case-form prefix followed by a capital.
bool HasShortPrefix(const std::string& s) {
    for (const char* prefix : {"sml", "Sml", "sm"}) {
        std::string p(prefix);
        if (s.size() > p.size() && s.compare(0, p.size(), p) == 0 &&
            std::isupper(static_cast<unsigned char>(s[p.size()])))
            return true;
    }
    return false;
}

bool IsLowerForm(const std::string& name) {
    static const std::set<std::string> named = {"UnitShortLower", "FromPeriod", "ToPeriod", "CardsHolder",
                                                "totalSumma"};
    // A lower-case form has the suffix "Small" or "Sml", a short prefix, or one of the five listed
    // names.
    return EndsWith(name, "Small") || EndsWith(name, "Sml") || HasShortPrefix(name) || named.count(name) > 0;
}

bool IsCurrencyForm(const std::string& name) {
    return EndsWith(name, "WithCurr") || EndsWith(name, "Curr") || name == "CompensationCurrency";
}

} // namespace

const std::vector<TStdDictEntry>& StdDictionaryTable() {
    static const std::vector<TStdDictEntry> table = {
#define STD_ENTRY(group, allOf, anyOf, name, text) {group, allOf, anyOf, name, &text},
#include "FormReposit/uStdDictionaryTable.inc"
#undef STD_ENTRY
    };
    return table;
}

// Example: an entry of group 3 with AllOf = DictGroup(8) and an empty AnyOf is present only when
// bits 3 and 8 are both set.
bool StdDictEntryIn(const TStdDictEntry& entry, TDictGroups groups) {
    if ((groups & DictGroup(entry.Group)) == 0) return false;
    if ((groups & entry.AllOf) != entry.AllOf) return false;
    if (entry.AnyOf != 0 && (groups & entry.AnyOf) == 0) return false;
    return true;
}

std::vector<std::string> StdDictionaryNames(TDictGroups groups) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& e : StdDictionaryTable())
        if (StdDictEntryIn(e, groups) && seen.insert(e.Name).second) names.push_back(e.Name);
    return names;
}

std::string AnsiLowerCase(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // ASCII bytes go through tolower. For two-byte Cyrillic with lead byte 0xD0, А-П raise the
        // second byte by 0x20, Р-Я switch to lead 0xD1 and lower it by 0x20, and Ё becomes ё;
        // every other byte passes unchanged.
        if (c < 0x80) {
            out += static_cast<char>(std::tolower(c));
            continue;
        }
        if ((c == 0xD0) && i + 1 < text.size()) {
            unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0x90 && d <= 0x9F) { // А-П -> а-п
                out += static_cast<char>(0xD0);
                out += static_cast<char>(d + 0x20);
                ++i;
                continue;
            }
            if (d >= 0xA0 && d <= 0xAF) { // Р-Я -> р-я
                out += static_cast<char>(0xD1);
                out += static_cast<char>(d - 0x20);
                ++i;
                continue;
            }
            if (d == 0x81) { // Ё -> ё
                out += static_cast<char>(0xD1);
                out += static_cast<char>(0x91);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string StdDictionaryValue(const std::string& name, const TResString& text, const std::string& currency) {
    std::string value = text.Text();
    // Returns before the other rules, so the VAT rate is never lower-cased and gets only ", %".
    if (name == "VATRateWithPrcnt") return value + ", %";
    // Lower-casing runs before the currency is appended, so the currency text keeps its own case.
    if (IsLowerForm(name)) value = AnsiLowerCase(value);
    if (IsCurrencyForm(name)) value += ", " + currency;
    return value;
}

} // namespace hub
