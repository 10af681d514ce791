// The batch front end end to end: the console host runs the plug-in's reports on a copy of the test
// database, saves the workbooks and prints the summary; bad input gets a message and a non-zero exit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Status holds the exit code, or -1 when the process did not exit normally, for example when a
// signal ended it.
struct TResult {
    int Status = -1;
    std::string Output; // standard output and standard error together
};

// Wraps s in single quotes for the shell that popen starts; each embedded quote becomes '\''
// (close the quote, add an escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class BatchFrontEnd : public testing::Test {
protected:
    // The whole suite works on one copy of the test database, in a temporary folder named after
    // the process id, so the file at HUB_TEST_DB is never written and concurrent test processes do
    // not share a folder.
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("hubbatch-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        fs::copy_file(HUB_TEST_DB, folder_ / "hub.sqlite", fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // Puts --db with the copy's path in front of the given arguments and quotes every word. It
    // merges standard error into standard output with 2>&1 and reads the pipe to its end before
    // pclose, which waits for the host to exit.
    TResult Run(const std::vector<std::string>& args) {
        std::string cmd = Quote(HUB_CONSOLE) + " --db " + Quote((folder_ / "hub.sqlite").string());
        for (const std::string& a : args) cmd += " " + Quote(a);
        cmd += " 2>&1";
        TResult result;
        FILE* pipe = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.Output.append(buf, n);
        int rc = pclose(pipe);
        result.Status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return result;
    }

    // The names are sorted so that comparisons do not depend on directory order; a folder that
    // does not exist gives an empty list.
    static std::vector<std::string> Files(const fs::path& dir) {
        std::vector<std::string> names;
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static fs::path folder_;
};
fs::path BatchFrontEnd::folder_;

} // namespace

TEST_F(BatchFrontEnd, RunsSeveralReportsIntoTheFolderAndPrintsTheSummary) {
    fs::path out = folder_ / "run1";
    TResult r = Run({"run", "--report", "0,Карты в черном списке", "--report", "6", "--set", "CheckBoxGroup=1",
                     "--from", "2025-12-01", "--to", "2026-11-30", "--folder", out.string()});
    EXPECT_EQ(r.Status, 0) << r.Output;
    // The expected names are listed in sorted order, the same order Files returns.
    EXPECT_EQ(Files(out), (std::vector<std::string>{"Карты_в_черном_списке.xlsx", "Обязательства_по_счетам_и_кошелькам.xlsx",
                                                    "Статистика_по_картам.xlsx"}))
        << r.Output;
    EXPECT_NE(r.Output.find("Сохраненные отчеты:"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("Статистика по картам\t <" + (out / "Статистика_по_картам.xlsx").string() + ">"),
              std::string::npos)
        << r.Output;
    // Every saved file must begin with the zip local-file signature, the container format of an
    // xlsx workbook.
    for (const std::string& name : Files(out)) {
        std::string head(4, '\0');
        FILE* file = fopen((out / name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fread(head.data(), 1, 4, file), 4u);
        fclose(file);
        EXPECT_EQ(head, std::string("PK\x03\x04", 4)) << name << " is a zip package";
    }

    // The same run again picks new names and keeps the first workbooks.
    r = Run({"run", "--report", "6", "--folder", out.string()});
    EXPECT_EQ(r.Status, 0) << r.Output;
    // Four files: the three of the first run plus one new name with the suffix 0, made because the
    // plain name was already taken.
    EXPECT_EQ(Files(out).size(), 4u);
    EXPECT_TRUE(fs::exists(out / "Обязательства_по_счетам_и_кошелькам0.xlsx"));
}

TEST_F(BatchFrontEnd, AReportWithoutAModuleIsListedAsNotCreatedAndFailsTheRun) {
    fs::path out = folder_ / "run2";
    // Report 9 has a module; the first of these reports that has none in this build stage is run
    // beside it.
    const std::pair<const char*, const char*> candidates[] = {
        {"27", "Условная прибыль компании от не обслужившихся карт"},
        {"22", "Оборот по категориям с учетом смен на терминале"},
        {"5", "Карты с несколькими обслуживаниями за день"},
        {"2", "Транзит за период"}};
    // The candidates are tried in order. The first whose output lists "Не сформированы:" must exit
    // with status 1, name its caption followed by a tab, and print a warning, and the test ends
    // there. When no candidate is refused, the test is skipped.
    for (auto [report, caption] : candidates) {
        TResult r = Run({"run", "--report", "9", "--report", report, "--folder", out.string()});
        if (r.Output.find("Не сформированы:") == std::string::npos) continue;
        EXPECT_EQ(r.Status, 1) << r.Output;
        EXPECT_NE(r.Output.find(std::string(caption) + "\t "), std::string::npos) << r.Output;
        EXPECT_NE(r.Output.find("[warning]"), std::string::npos) << "the not-realised warning: " << r.Output;
        return;
    }
    GTEST_SKIP() << "every report has a module now";
}

TEST_F(BatchFrontEnd, BadInputNamesTheValueAndWhatIsAccepted) {
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::vector<std::string> Says;
    } cases[] = {
        {{"run", "--report", "0", "--set", "chkNoSuch=1"}, 1, {"\"chkNoSuch\"", "chbFormatSelect"}},
        {{"run", "--report", "0", "--set", "rgMark=7"}, 1, {"\"7\"", "\"Пополнения и списания\""}},
        {{"run", "--report", "99"}, 2, {"\"99\"", "Статистика по картам"}},
        {{"run", "--report", "0", "--set", "chkDetailServices=0"}, 1, {"disabled"}},
        {{"run", "--report", "0", "--pick", "edpEmit=1"}, 1, {"--set RadioGroupEmit=1"}},
        {{"run", "--report", "0", "--from", "2026-11-30", "--to", "2026-11-01", "--folder",
          (folder_ / "never").string()},
         1,
         {"[warning]"}},
        {{"run", "--report", "10", "--folder", (folder_ / "never").string()}, 1, {"Не сформированы:"}},
        {{"run"}, 2, {"--report"}},
        {{"run", "--report", "0", "--mode", "print"}, 2, {"show, save or mail"}},
    };
    // Each case runs the host and checks its exit status, 1 or 2 as the table gives it, and checks
    // that every expected fragment appears in the output.
    for (const TCase& c : cases) {
        TResult r = Run(c.Args);
        // The failure label is the last argument when there are more than two, otherwise the
        // first, for example "chkNoSuch=1" or "run".
        std::string what = c.Args.size() > 2 ? c.Args[c.Args.size() - 1] : c.Args[0];
        EXPECT_EQ(r.Status, c.Status) << what << "\n" << r.Output;
        for (const std::string& text : c.Says) EXPECT_NE(r.Output.find(text), std::string::npos) << text << "\n" << r.Output;
    }
    // The reversed-period case points its folder at "never", and so does the case of report 10;
    // neither refused run may leave a workbook there.
    EXPECT_FALSE(fs::exists(folder_ / "never" / "Статистика_по_картам.xlsx")) << "a refused run writes nothing";
}

TEST_F(BatchFrontEnd, OperatorSeesOnlyTheirReportsAndHelpDocumentsEveryOption) {
    // The reports offered depend on --user: report 18 is refused for OPERATOR with status 2 and a
    // message naming the user.
    TResult r = Run({"--user", "OPERATOR", "run", "--report", "18"});
    EXPECT_EQ(r.Status, 2) << r.Output;
    EXPECT_NE(r.Output.find("not offered to the user OPERATOR"), std::string::npos) << r.Output;

    r = Run({"--help"});
    EXPECT_EQ(r.Status, 0);
    // The help text must mention every option and the controls command.
    for (const char* option : {"--report", "--set", "--pick", "--question", "--from", "--to", "--mode", "--folder",
                               "--overwrite", "--viewer", "--lang", "--user", "controls"})
        EXPECT_NE(r.Output.find(option), std::string::npos) << option;

    // The controls command lists control names; nedBeginRange must be among them.
    r = Run({"controls"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Output.find("nedBeginRange"), std::string::npos);
}

TEST_F(BatchFrontEnd, ShowModeHandsEachWorkbookToTheViewer) {
    // The viewer is a program with arguments, started without a shell; the host does not wait for it.
    TResult r = Run({"run", "--report", "0,6", "--mode", "show", "--viewer", "true", "--folder",
                     (folder_ / "unused").string()});
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(Files(folder_ / "unused").empty()) << "showing saves nothing into the report folder";
    // A viewer that cannot be started fails the run with status 1, and the output names its path.
    r = Run({"run", "--report", "0", "--mode", "show", "--viewer", "/nonexistent/viewer"});
    EXPECT_EQ(r.Status, 1) << r.Output;
    EXPECT_NE(r.Output.find("/nonexistent/viewer"), std::string::npos) << r.Output;
}
