// TIniFile: typed values, what another program changes, wrong values, unreadable and unwritable files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <signal.h>
#include <sys/resource.h>

#include "TempFolder.h"
#include "outside/rtl/IniFiles.h"

namespace hub {
namespace {

// Members are initialized in declaration order: the temporary folder exists before fileName is
// built from it, and ini opens that name without creating the file.
class IniFileTest : public ::testing::Test {
protected:
    test::TTempFolder dir;
    std::string fileName = dir / "Test.ini";
    TIniFile ini{fileName};
};

TEST_F(IniFileTest, TypedValuesReadBackAndNamesIgnoreCase) {
    // A comma locale to show that WriteFloat still writes a point.
    test::TLocaleScope comma(',');
    ini.WriteString("Main", "Name", "Отчёт по картам");
    ini.WriteString("Main", "Padded", "  two blanks  ");
    ini.WriteString("Main", "Quoted", "\"q\"");
    // An empty string is written as an empty value; ReadString returns it as "", while ReadInteger
    // treats it as missing.
    ini.WriteString("Main", "Empty", "");
    ini.WriteInteger("Main", "Count", -42);
    ini.WriteBool("Main", "Flag", true);
    ini.WriteFloat("Main", "Rate", 2.5);
    ini.WriteDateTime("Main", "Start", EncodeDateTime(2024, 2, 29, 23, 59, 59));
    // The 250 milliseconds survive the round trip, although the file text for "Start" shows whole
    // seconds only.
    ini.WriteDateTime("Main", "Precise", EncodeDateTime(2024, 2, 29, 10, 0, 0, 250));
    // WriteDate drops the time 18:30, so the value read back is midnight of the same day.
    ini.WriteDate("Main", "Closing", EncodeDateTime(2024, 3, 1, 18, 30, 0));

    EXPECT_EQ(ini.ReadString("MAIN", "name", ""), "Отчёт по картам");
    EXPECT_EQ(ini.ReadString("main", "Padded", ""), "  two blanks  ");
    EXPECT_EQ(ini.ReadString("main", "Quoted", ""), "\"q\"");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadInteger("Main", "Count", 0), -42);
    EXPECT_EQ(ini.ReadInteger("Main", "Empty", 7), 7) << "an empty value reads as the default";
    EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
    EXPECT_EQ(ini.ReadFloat("Main", "Rate", 0), 2.5);
    EXPECT_EQ(ini.ReadDateTime("Main", "Start", 0), EncodeDateTime(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(ini.ReadDateTime("Main", "Precise", 0), EncodeDateTime(2024, 2, 29, 10, 0, 0, 250));
    EXPECT_EQ(ini.ReadDate("Main", "Closing", 0), EncodeDate(2024, 3, 1));

    std::string text = dir.ReadFile("Test.ini");
    EXPECT_NE(text.find("Rate=2.5\n"), std::string::npos) << "a point even with a comma locale:\n" << text;
    EXPECT_NE(text.find("Start=2024-02-29 23:59:59\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Closing=2024-03-01\n"), std::string::npos) << text;
    // Writes go through a temporary file that is renamed into place, so the listing must show only
    // Test.ini.
    EXPECT_EQ(dir.Listing(), "Test.ini ") << "no temporary file stays behind";
}

TEST_F(IniFileTest, ChangesByAnotherProgramAreSeenAndForeignLinesKept) {
    // The foreign file has a UTF-8 byte order mark, CRLF line ends, a comment and blanks around
    // '='; the reads show that the mark and the blanks are skipped.
    dir.WriteFile("Test.ini", "\xEF\xBB\xBF; settings of the console\r\n[Other]\r\nKeep = me \r\n\r\n[Main]\r\nA=1\r\n");
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "me");
    EXPECT_EQ(ini.ReadInteger("Main", "A", 0), 1);

    // The file is replaced behind the open TIniFile, and the next read still sees the new value.
    dir.WriteFile("Test.ini", "[Main]\nA=2\n");
    EXPECT_EQ(ini.ReadInteger("Main", "A", 0), 2) << "every read goes to the file";

    dir.WriteFile("Test.ini", "; comment\n[Other]\nKeep = me\n\n[Main]\nA=2\n");
    ini.WriteString("Main", "B", "new");
    ini.WriteString("Other", "Added", "x");
    ini.WriteString("Third", "C", "y");
    // New keys go at the end of their own section, before its blank line; a new section is
    // appended after a blank line; the comment and the spacing of "Keep = me" stay as they were.
    EXPECT_EQ(dir.ReadFile("Test.ini"), "; comment\n[Other]\nKeep = me\nAdded=x\n\n[Main]\nA=2\nB=new\n\n[Third]\nC=y\n");
}

TEST_F(IniFileTest, WindowsFileAndLinkedFile) {
    // "Папка" in Windows-1251, as the Windows console writes its files.
    dir.WriteFile("Test.ini", "[Main]\r\nFolder=\xCF\xE0\xEF\xEA\xE0\r\n");
    // The Windows-1251 text is read as UTF-8 "Папка", and the CRLF line ends are accepted.
    EXPECT_EQ(ini.ReadString("Main", "Folder", ""), "Папка");
    ini.WriteString("Main", "Other", "x");
    // Any write rewrites the whole file in UTF-8 with LF line ends.
    EXPECT_EQ(dir.ReadFile("Test.ini"), "[Main]\nFolder=Папка\nOther=x\n");

    // A settings file shared through a link stays shared: the write replaces the linked file.
    dir.WriteFile("Shared.ini", "[Main]\nA=1\n");
    std::filesystem::create_symlink(dir / "Shared.ini", dir / "Link.ini");
    TIniFile linked(dir / "Link.ini");
    linked.WriteString("Main", "A", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Link.ini"));
    EXPECT_EQ(dir.ReadFile("Shared.ini"), "[Main]\nA=2\n");
}

// Reads, existence checks and deletes on a missing file all behave as if it were empty, and none
// of them creates it.
TEST_F(IniFileTest, MissingFileReadsAsEmptyAndStaysMissing) {
    EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("S", "K", 3), 3);
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_FALSE(ini.ValueExists("S", "K"));
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.DeleteKey("S", "K");
    ini.EraseSection("S");
    EXPECT_FALSE(std::filesystem::exists(fileName));
}

TEST_F(IniFileTest, WrongValuesNameFileSectionKeyAndValue) {
    struct TCase {
        std::string value;
        std::function<void(const TIniFile&)> read;
        std::string expected;
    };
    // Each bad value must raise EIniFileError with a message naming the file, section, key and
    // value, followed by the reason. A value of 99999999999 parses but does not fit in 32 bits, so
    // it gets its own reason.
    const TCase cases[] = {
        {"abc", [](const TIniFile& f) { f.ReadInteger("Sec", "Key", 0); }, "is not an integer"},
        {"12x", [](const TIniFile& f) { f.ReadInteger("Sec", "Key", 0); }, "is not an integer"},
        {"99999999999", [](const TIniFile& f) { f.ReadInteger("Sec", "Key", 0); }, "is not an integer within 32 bits"},
        {"maybe", [](const TIniFile& f) { f.ReadBool("Sec", "Key", false); }, "is not a Boolean"},
        {"1.2.3", [](const TIniFile& f) { f.ReadFloat("Sec", "Key", 0); }, "is not a number"},
        {"2024-13-01", [](const TIniFile& f) { f.ReadDateTime("Sec", "Key", 0); }, "is not a date and time"},
        {"yesterday", [](const TIniFile& f) { f.ReadDate("Sec", "Key", 0); }, "is not a date"},
    };
    test::TLanguageScope english(TInterfaceLanguage::English);
    for (const auto& c : cases) {
        dir.WriteFile("Test.ini", "[Sec]\nKey=" + c.value + "\n");
        try {
            c.read(ini);
            ADD_FAILURE() << "no error for " << c.value;
        } catch (const EIniFileError& e) {
            std::string expected = "settings file \"" + fileName + "\", section [Sec], key \"Key\": value \"" +
                                   c.value + "\" " + c.expected;
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
        }
    }
    // A key that is missing is not an error: the default comes back.
    EXPECT_EQ(ini.ReadInteger("Sec", "Hex", 5), 5);
    // Integers accept the 0x and $ hex prefixes (0x1F is 31, $10 is 16), and Booleans accept TRUE
    // in upper case.
    dir.WriteFile("Test.ini", "[Sec]\nHex=0x1F\nPascal=$10\nBool=TRUE\n");
    EXPECT_EQ(ini.ReadInteger("Sec", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Sec", "Pascal", 0), 16);
    EXPECT_TRUE(ini.ReadBool("Sec", "Bool", false));
}

TEST_F(IniFileTest, UnreadableFileIsAnErrorNamingIt) {
    // A folder stands at the file's path, so opening it for reading fails with EISDIR instead of
    // reading as a missing file.
    std::filesystem::create_directory(fileName); // a folder where the file should be
    test::TLanguageScope english(TInterfaceLanguage::English);
    try {
        ini.ReadString("Sec", "Key", "");
        FAIL() << "a folder was read as a settings file";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "settings file \"" + fileName + "\" cannot be read, section [Sec], key \"Key\": " +
                                             std::strerror(EISDIR));
    }
}

TEST_F(IniFileTest, FailedWriteLeavesNothingBehind) {
    // A folder at the file's path, with a file inside, shows that a failed write neither removes
    // nor replaces it.
    std::filesystem::create_directory(fileName);
    dir.WriteFile("Test.ini/inside", "kept");
    test::TLanguageScope english(TInterfaceLanguage::English);
    // Reading the folder fails first; a rename onto a folder would fail the same way.
    EXPECT_THROW(ini.WriteString("Sec", "Key", "v"), EIniFileError);
    // Neither a temporary file nor anything else is left next to the folder.
    EXPECT_EQ(dir.Listing(), "Test.ini ");
    EXPECT_EQ(dir.ReadFile("Test.ini/inside"), "kept");

    // The parent folder does not exist, so the write fails and the error message names the full
    // path.
    TIniFile noFolder(dir / "missing/Test.ini");
    try {
        noFolder.WriteString("Sec", "Key", "v");
        FAIL() << "written into a missing folder";
    } catch (const EIniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be written (section [Sec], key \"Key\")"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(dir / "missing/Test.ini"), std::string::npos) << e.what();
    }
}

// A file-size limit makes the write of the temporary file fail half-way, like a full disk.
TEST_F(IniFileTest, WriteFailingHalfWayKeepsTheOldFile) {
    std::string old = "[Sec]\nKey=old\n";
    dir.WriteFile("Test.ini", old);
    // The old limit is saved so that it can be restored before any check; otherwise the later
    // writes of gtest and of the fixture would fail too.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going over the limit makes the write return an error instead of
    // killing the test process.
    auto savedHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 64 bytes is below the size of the new file, because the value alone is 500 bytes.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    try {
        ini.WriteString("Sec", "Key", std::string(500, 'x'));
    } catch (const EIniFileError&) {
        thrown = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedHandler);
    EXPECT_TRUE(thrown);
    // The old file is untouched and the partly written temporary file was removed.
    EXPECT_EQ(dir.ReadFile("Test.ini"), old);
    EXPECT_EQ(dir.Listing(), "Test.ini ");
}

TEST_F(IniFileTest, ValuesTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    dir.WriteFile("Test.ini", "[Sec]\nKey=old\n");
    // A line break in a value, '=' in a key and an empty section name cannot be stored in the
    // file, so each is refused.
    EXPECT_THROW(ini.WriteString("Sec", "Key", "two\nlines"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Sec", "a=b", "v"), EIniFileError);
    EXPECT_THROW(ini.WriteString("", "Key", "v"), EIniFileError);
    // WriteValues checks every pair before writing, so the valid "Key" is not written either.
    EXPECT_THROW(ini.WriteValues("Sec", {{"Key", "new"}, {"Bad", "x\ny"}}), EIniFileError);
    EXPECT_EQ(dir.ReadFile("Test.ini"), "[Sec]\nKey=old\n");
}

TEST_F(IniFileTest, DeleteEraseAndListing) {
    // The file has sections "A" and "a", which differ only in case, so the duplicate-name rules
    // can be checked.
    dir.WriteFile("Test.ini", "[A]\nx=1\ny=2\n\n[B]\nz=3\n\n[a]\nw=4\n");
    // ReadSections lists both spellings, in file order.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B", "a"}));
    EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"x", "y"})) << "the first matching section wins";
    ini.DeleteKey("A", "X");
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    EXPECT_TRUE(ini.ValueExists("A", "y"));
    // EraseSection removes every section whose name matches without case, here both [A] and [a].
    ini.EraseSection("A");
    EXPECT_EQ(dir.ReadFile("Test.ini"), "[B]\nz=3\n") << "every section of the name goes";

    // A nullopt value deletes the key, and the other pairs are written in the same pass.
    ini.WriteValues("B", {{"z", std::nullopt}, {"n", "5"}});
    EXPECT_EQ(dir.ReadFile("Test.ini"), "[B]\nn=5\n");
}

} // namespace
} // namespace hub
