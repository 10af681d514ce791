// The message-text table: every operator text of the plug-in in a Russian and an English wording,
// declared as `rstr...`/`rrstr...` resource texts and made known to TranslateAplText.
#pragma once

#include <vector>

#include "outside/rtl/Texts.h"

namespace hub {

// The texts live in one file per area (listed in uResourcePackSections.inc); each line there,
// HUB_RSTR(name, russian, english), becomes `extern const TResString name;` here and the definition
// plus the registration in uResourcePack.cpp. Format texts use printf conversions (%s, %d) in the
// same order in both wordings.
#define HUB_RSTR(name, russian, english) extern const TResString name;
#include "outside/texts/uResourcePackSections.inc"
#undef HUB_RSTR

// One entry of the table: the identifier and its text.
struct TResourcePackEntry {
    const char* Name;
    const TResString* Text;
};

// Every text of the table, in section order.
const std::vector<TResourcePackEntry>& ResourcePackEntries();

// Registers the whole table with RegisterResString. Runs once at start-up; calling it again does
// nothing, so a library that cannot rely on static initialisation may call it itself.
void RegisterResourcePack();

} // namespace hub
