// The message-text table: both wordings present, the same format conversions, translation.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "TempFolder.h"
#include "outside/texts/uResourcePack.h"

namespace hub {
namespace {

// The printf conversions of a text, in order ("%s%d"); "%%" is no conversion.
std::string Conversions(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < text.size() && std::string("-+ #0123456789.l").find(text[j]) != std::string::npos)
            ++j;
        if (j < text.size() && text[j] != '%')
            out += text.substr(i, j - i + 1);
        i = j;
    }
    return out;
}

TEST(ResourcePackTest, EveryTextHasBothWordingsWithTheSameConversions) {
    // Translation goes from the Russian wording to the English one, so one Russian wording of an
    // operator message must not stand for two English ones. Dictionary captions ("rrstr...") are
    // left out here: several of them share a Russian wording.
    std::map<std::string, std::string> english;
    for (const auto& entry : ResourcePackEntries()) {
        SCOPED_TRACE(entry.Name);
        ASSERT_NE(entry.Text->Ru, nullptr);
        ASSERT_NE(entry.Text->En, nullptr);
        EXPECT_FALSE(std::string(entry.Text->Ru).empty());
        EXPECT_FALSE(std::string(entry.Text->En).empty());
        EXPECT_FALSE(HasCyrillic(entry.Text->En)) << entry.Text->En;
        EXPECT_EQ(Conversions(entry.Text->Ru), Conversions(entry.Text->En));
        if (std::string(entry.Name).rfind("rstr", 0) != 0)
            continue;
        auto [it, added] = english.emplace(entry.Text->Ru, entry.Text->En);
        EXPECT_TRUE(added || it->second == entry.Text->En)
            << "\"" << entry.Text->Ru << "\" translates as \"" << it->second << "\" and \"" << entry.Text->En << "\"";
    }
}

TEST(ResourcePackTest, TextsOfTheServiceBoundaryAndCommonServicesArePresent) {
    std::set<std::string> names;
    for (const auto& entry : ResourcePackEntries())
        names.insert(entry.Name);
    for (const char* name :
         {"rstr_fmtmsg_ServiceIsNotFound", "rstrConsole", "rstrCheckVer", "rstr_fmt_FileVer", "rstr_fmt_ProductVer",
          "rstr_fmtmsg_IsNecessaryConsoleFileVer", "rstr_msg_IncorrectAccessMode", "rstr_msg_IncorrectAccessRights",
          "rstr_msg_FulfilServiceRewrite", "rstrErrorOfLoading", "rstr_stt_NotFound", "rstrUnknownError",
          "rstr_fmt_AplService", "rstrAll", "rstrError", "rstrTrue", "rstrFalse"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(ResourcePackTest, TranslationFollowsTheInterfaceLanguage) {
    RegisterResourcePack(); // a second call changes nothing
    {
        test::TLanguageScope russian(TInterfaceLanguage::Russian);
        EXPECT_EQ(TranslateAplText(std::string(rstrAll.Ru)), "Все");
        EXPECT_EQ(TranslateAplText(rstr_stt_NotFound), "Не найден");
    }
    test::TLanguageScope english(TInterfaceLanguage::English);
    EXPECT_EQ(TranslateAplText(std::string(rstrAll.Ru)), "All") << "registered at start-up";
    EXPECT_EQ(TranslateAplText(std::string(rstr_fmtmsg_ServiceIsNotFound.Ru)), rstr_fmtmsg_ServiceIsNotFound.En);
    EXPECT_EQ(Format(TranslateAplText(rstr_fmtmsg_ServiceIsNotFound).c_str(), "X-1"),
              "The service with the id \"X-1\" is not found.");
    EXPECT_EQ(TranslateAplText("Текст не из таблицы"), "Текст не из таблицы");
}

} // namespace
} // namespace hub
