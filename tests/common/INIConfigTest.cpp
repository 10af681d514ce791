// Settings.ini: defaults, stored values and the folders created on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ComUnits/uINIConfig.h"
#include "SettingsFixture.h"
#include "outside/rtl/Texts.h"

namespace hub {
namespace {

namespace fs = std::filesystem;

// Each test starts with an empty fixture folder; WriteSettings replaces Settings.ini there.
class INIConfigTest : public test::TSettingsFixture {};

TEST_F(INIConfigTest, DefaultsOfAnEmptyFile) {
    struct TCase {
        const char* name;
        std::function<int()> read;
        int expected;
    };
    // Defaults of an empty file: StoreSelect, RecyClear and ToPack are on, and every other value
    // is 0 or false.
    const TCase cases[] = {
        {"DefRepPeriod", GetDefRepPeriod, 0},      {"CurrDay", [] { return int(GetCurrDay()); }, 0},
        {"StoreSelect", [] { return int(GetStoreSelect()); }, 1},
        {"Apply", [] { return int(GetDbgApply()); }, 0},
        {"LastPeriod", [] { return int(GetDbgLastPeriod()); }, 0},
        {"CAN", [] { return int(GetDbgCan()); }, 0},
        {"RecyClear", [] { return int(GetMailRecyClear()); }, 1},
        {"ToPack", [] { return int(GetMailToPack()); }, 1},
        {"Export_Type", GetExportType, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(), c.expected) << c.name;
    // None of the getters creates Settings.ini when it only reads defaults.
    EXPECT_FALSE(fs::exists(dir / "Settings.ini")) << "reading writes nothing";
}

TEST_F(INIConfigTest, DefaultFoldersAreCreatedAndEndWithADelimiter) {
    struct TCase {
        const char* name;
        std::function<std::string()> read;
        std::string expected;
    };
    // Each default folder lies under the fixture folder and ends with '/'. SendRepFldr is expected
    // under dir/cwd, and the test depends on the fixture for that.
    const TCase cases[] = {
        {"FACT_AUTOSAVE Path", [] { return GetAutoSavePath(0); }, dir / "Reports/"},
        {"ACCEPTANCEREP3_AUTOSAVE Path", [] { return GetAutoSavePath(18); }, dir / "Reports/"},
        {"AutoSaveFolder", GetAutoSaveFolder, dir / "Reports/"},
        {"RepTempFldr", GetRepTempFolder, dir / "ReportTemp/"},
        {"SendRepFldr", GetSendRepFolder, dir / "cwd/Out/"},
    };
    for (const auto& c : cases) {
        // The folder is removed first, so the check after the read proves that the getter created
        // it.
        fs::remove_all(c.expected);
        EXPECT_EQ(c.read(), c.expected) << c.name;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
    }
    // Index 0 and 18 are the first and last entries of kAutoSaveSections; 19 is out of range and
    // fails an assertion instead of reading past the table.
    EXPECT_STREQ(kAutoSaveSections[0], "FACT_AUTOSAVE");
    EXPECT_STREQ(kAutoSaveSections[18], "ACCEPTANCEREP3_AUTOSAVE");
    EXPECT_THROW(GetAutoSavePath(19), EAssertionFailed);
}

TEST_F(INIConfigTest, StoredFoldersWinAndEmptyOnesFallBack) {
    WriteSettings("[FACT_AUTOSAVE]\nPath=" + (dir / "fact") + "\n"
                  "[COM_SETTINGS]\nAutoSaveFolder=\nRepTempFldr=" + (dir / "tmp/a/b/") + "\n"
                  "[E-MAIL]\nSendRepFldr=" + (dir / "send") + "\n");
    // A stored path without a trailing '/' gets one added.
    EXPECT_EQ(GetAutoSavePath(0), dir / "fact/");
    EXPECT_EQ(GetAutoSaveFolder(), dir / "fact/") << "an empty AutoSaveFolder takes the FACT_AUTOSAVE path";
    // The stored path already ends with '/', and it is returned without a second one.
    EXPECT_EQ(GetRepTempFolder(), dir / "tmp/a/b/");
    EXPECT_TRUE(fs::is_directory(dir / "tmp/a/b")) << "missing parents are created too";
    EXPECT_EQ(GetSendRepFolder(), dir / "send/");
}

TEST_F(INIConfigTest, FolderThatCannotBeCreatedNamesFolderAndKey) {
    // A plain file stands where a parent folder is needed, so creating dir/file/sub has to fail.
    dir.WriteFile("file", "not a folder");
    WriteSettings("[COM_SETTINGS]\nRepTempFldr=" + (dir / "file/sub") + "\n");
    test::TLanguageScope english(TInterfaceLanguage::English);
    try {
        GetRepTempFolder();
        FAIL() << "a folder under a file was reported as created";
    } catch (const Exception& e) {
        std::string expected = "Could not create the folder \"" + (dir / "file/sub/") +
                               "\" (key \"RepTempFldr\" of section [COM_SETTINGS] in file \"" + (dir / "Settings.ini") +
                               "\"): ";
        // Only the prefix is compared, because the system's reason text follows the colon.
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
}

TEST_F(INIConfigTest, DefRepPeriodOtherThanZeroOrOneIsZero) {
    // Any stored value other than 0 or 1 reads as 0, and an empty value reads as the default 0.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"5", 0}, {"-1", 0}, {"", 0}};
    for (const auto& [stored, expected] : cases) {
        WriteSettings(std::string("[COM_SETTINGS]\nDefRepPeriod=") + stored + "\n");
        EXPECT_EQ(GetDefRepPeriod(), expected) << stored;
    }
    WriteSettings("[COM_SETTINGS]\nDefRepPeriod=abc\n");
    // A value that is not a number is not mapped to 0 but raises the INI read error.
    EXPECT_THROW(GetDefRepPeriod(), EIniFileError);
}

TEST_F(INIConfigTest, ExportTypeChoosesTheExtension) {
    struct TCase {
        const char* exportType;
        std::string fileName;
        std::string expected;
    };
    // Export_Type 0 or empty chooses .xlsx, and 1 or 2 chooses .xlsm. Only the extension of the
    // last path element is replaced, so "dir.v2/Debtors" gets one appended and "a.b.c" loses only
    // ".c".
    const TCase cases[] = {
        {"0", "Reports/Debtors.xls", "Reports/Debtors.xlsx"},
        {"", "Debtors", "Debtors.xlsx"},
        {"2", "Reports/Debtors.xls", "Reports/Debtors.xlsm"},
        {"1", "dir.v2/Debtors", "dir.v2/Debtors.xlsm"},
        {"2", "a.b.c", "a.b.xlsm"},
    };
    for (const auto& c : cases) {
        WriteSettings(std::string("[EXPORT_SETTINGS]\nExport_Type=") + c.exportType + "\n");
        EXPECT_EQ(ChangeToExportExt(c.fileName), c.expected) << c.exportType << " " << c.fileName;
    }
}

TEST_F(INIConfigTest, StoredFlagsAreRead) {
    // The flags are written as "1", "true", "0" and "false" to show that both spellings of a
    // Boolean are accepted.
    WriteSettings("[COM_SETTINGS]\nCurrDay=1\nStoreSelect=0\n[DBG_SETTINGS]\nApply=true\nLastPeriod=1\nCAN=1\n"
                  "[E-MAIL]\nRecyClear=0\nToPack=false\n");
    EXPECT_TRUE(GetCurrDay());
    EXPECT_FALSE(GetStoreSelect());
    EXPECT_TRUE(GetDbgApply());
    EXPECT_TRUE(GetDbgLastPeriod());
    EXPECT_TRUE(GetDbgCan());
    EXPECT_FALSE(GetMailRecyClear());
    EXPECT_FALSE(GetMailToPack());
}

TEST(SettingsFolderTest, DefaultIsTheExecutablesFolder) {
    // The settings folder is process-wide state, so the test resets it at the start and at the end
    // to leave the other tests unaffected.
    SetSettingsFolder("");
    // The default is the folder of the running executable, found through the Linux /proc/self/exe
    // link.
    EXPECT_EQ(SettingsFolder(), fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(SettingsIni().FileName(), SettingsFolder() + "/Settings.ini");
    SetSettingsFolder("/tmp/x/");
    EXPECT_EQ(SettingsIni().FileName(), "/tmp/x/Settings.ini");
    SetSettingsFolder("");
}

} // namespace
} // namespace hub
