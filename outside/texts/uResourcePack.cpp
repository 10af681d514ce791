#include "outside/texts/uResourcePack.h"

namespace hub {

#define HUB_RSTR(name, russian, english) const TResString name{russian, english};
#include "outside/texts/uResourcePackSections.inc"
#undef HUB_RSTR

const std::vector<TResourcePackEntry>& ResourcePackEntries() {
    static const std::vector<TResourcePackEntry> entries = {
#define HUB_RSTR(name, russian, english) {#name, &name},
#include "outside/texts/uResourcePackSections.inc"
#undef HUB_RSTR
    };
    return entries;
}

void RegisterResourcePack() {
    static const bool registered = [] {
        for (const auto& entry : ResourcePackEntries())
            RegisterResString(*entry.Text);
        return true;
    }();
    (void)registered;
}

namespace {
// The table is known to TranslateAplText as soon as the program or library holding it is loaded.
[[maybe_unused]] const bool registeredAtStartUp = (RegisterResourcePack(), true);
} // namespace

} // namespace hub
