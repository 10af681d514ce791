// The standard dictionary: the common captions that templates name as "res" + entry name, kept in
// numbered groups that a report chooses by a bit mask, with groups 8 (grouping) and 10 (totals)
// also switching on the grouped and total entries of other groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/rtl/Texts.h"

namespace hub {

// A set of dictionary groups, bit n = group n.
using TDictGroups = uint32_t;
inline constexpr TDictGroups DictGroup(int n) { return TDictGroups(1) << n; }
// Only groups 0-27 take part in comparisons of group sets.
inline constexpr TDictGroups kDictGroupsUsed = 0x0FFFFFFF;

// One entry of one group: present when its group is in the set, every group of AllOf is in the set
// and (when AnyOf is not empty) one group of AnyOf is.
struct TStdDictEntry {
    int Group;
    TDictGroups AllOf;
    TDictGroups AnyOf;
    const char* Name;      // without the resource prefix
    const TResString* Text; // the capitalised text the value is composed from
};

// The whole table in group order; a name may stand in several groups.
const std::vector<TStdDictEntry>& StdDictionaryTable();

// True when the entry belongs to the dictionary of the group set.
bool StdDictEntryIn(const TStdDictEntry& entry, TDictGroups groups);
// Names of the dictionary of a group set, each once, in table order.
std::vector<std::string> StdDictionaryNames(TDictGroups groups);

// The value of an entry in the interface language: its text, lower-cased for the short and
// lower-case forms, with ", " and the currency for the currency forms, with ", %" for the VAT rate
// in percent.
std::string StdDictionaryValue(const std::string& name, const TResString& text, const std::string& currency);

// Lower-cases Latin and Cyrillic letters of a UTF-8 text.
std::string AnsiLowerCase(const std::string& text);

} // namespace hub
