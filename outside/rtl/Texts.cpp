/*
 * Keeps the process-wide interface language and a Russian-to-English table of registered resource
 * texts, and picks one wording from them. Resource texts answer from their own pair, while plain
 * application texts are looked up by their Russian wording, so only texts registered beforehand
 * are translated.
 */
#include "outside/rtl/Texts.h"

#include <mutex>
#include <unordered_map>

#include "outside/rtl/SysUtils.h"

namespace hub {

namespace {

// Every lookup reads this without locking; the default is Russian.
TInterfaceLanguage language = TInterfaceLanguage::Russian;

// Russian wording -> English wording of every registered resource text.
std::unordered_map<std::string, std::string>& Translations() {
    static std::unordered_map<std::string, std::string> table;
    return table;
}

} // namespace

TInterfaceLanguage InterfaceLanguage() { return language; }

void SetInterfaceLanguage(TInterfaceLanguage value) { language = value; }

bool ParseInterfaceLanguage(const std::string& text, TInterfaceLanguage& value) {
    std::string t = LowerCase(Trim(text));
    if (t == "ru" || t == "rus" || t == "russian") {
        value = TInterfaceLanguage::Russian;
        return true;
    }
    if (t == "en" || t == "eng" || t == "english") {
        value = TInterfaceLanguage::English;
        return true;
    }
    return false;
}

std::string TResString::Text() const {
    const char* t = language == TInterfaceLanguage::English ? En : Ru;
    // A missing wording yields an empty text rather than a null pointer.
    return t ? t : "";
}

std::string CaseMessageTxt(const std::string& russian, const std::string& english) {
    return language == TInterfaceLanguage::English ? english : russian;
}

void RegisterResString(const TResString& text) {
    // Pairs lacking either wording are skipped; emplace keeps the first English wording when the
    // same Russian wording is registered twice.
    if (text.Ru && text.En)
        Translations().emplace(text.Ru, text.En);
}

std::string TranslateAplText(const std::string& text) {
    if (language == TInterfaceLanguage::Russian)
        return text;
    auto it = Translations().find(text);
    return it == Translations().end() ? text : it->second;
}

std::string TranslateAplText(const TResString& text) { return text.Text(); }

} // namespace hub
