// Message texts: a text with a Russian and an English wording, chosen by the process-wide
// interface language. The texts themselves live in outside/texts (uResourcePack.h).
#pragma once

#include <string>

namespace hub {

enum class TInterfaceLanguage { Russian, English };

TInterfaceLanguage InterfaceLanguage();
void SetInterfaceLanguage(TInterfaceLanguage language);
// Parses "ru"/"en" (any case, also "russian"/"english"); false for anything else.
bool ParseInterfaceLanguage(const std::string& text, TInterfaceLanguage& language);

// A resource text: the two wordings (UTF-8).
struct TResString {
    const char* Ru;
    const char* En;
    // The wording of the current interface language.
    std::string Text() const;
    operator std::string() const { return Text(); }
};

// The wording of the current language of a pair of built-in texts.
std::string CaseMessageTxt(const std::string& russian, const std::string& english);
// Translates an application text into the interface language: a text that is the Russian wording of
// a known resource text is given in English when the language is English; others stay as they are.
std::string TranslateAplText(const std::string& text);
std::string TranslateAplText(const TResString& text);
// Makes a resource text known to TranslateAplText (outside/texts registers its whole table).
void RegisterResString(const TResString& text);

} // namespace hub
