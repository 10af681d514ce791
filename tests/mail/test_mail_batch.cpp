// The batch front end's e-mail mode end to end: hubconsole prepares the built-in reports on a copy
// of the test database for several recipients and sends them to a real mail server in the same
// process; the messages are read back with Python's email package and openpyxl.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/mail/MailServer.h"

using namespace hub::testing_mail;

namespace {

class MailBatch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per test suite, named with the process id. The database is copied into it so
        // that hubconsole's writes never reach HUB_TEST_DB.
        folder_ = fs::temp_directory_path() / ("hubmailbatch-" + std::to_string(getpid()));
        // Clears anything left by an earlier run that had the same process id.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(HUB_TEST_DB, folder_ / "hub.sqlite", fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // Runs hubconsole on the database copy; the status and everything it printed.
    std::string Run(const std::vector<std::string>& args, int& status, const std::string& env = "") {
        // env goes in front of the command as shell variable assignments, so they apply to this
        // hubconsole run only. With the default empty env, the command merely starts with a space.
        std::string cmd = env + " " + Quote(HUB_CONSOLE) + " --db " + Quote((folder_ / "hub.sqlite").string());
        for (const std::string& a : args) cmd += " " + Quote(a);
        return Capture(cmd, &status);
    }
    std::vector<std::string> MailArgs(const TMailServer& server, const std::string& send) {
        // Every run asks for report 0 in mail mode, with its own send folder under the suite
        // folder and the test server's address and port. ISPswrd=0 leaves the login off, as the
        // window test of the mail records shows for "0".
        return {"run", "--report", "0", "--mode", "mail", "--folder", (folder_ / send).string(), "--from", "2025-12-01",
                "--to", "2026-11-30", "--param", "E-MAIL&Srv=127.0.0.1", "--param",
                "E-MAIL&Port=" + std::to_string(server.Port), "--param", "E-MAIL&ISPswrd=0"};
    }
    // Static so that the suite set-up and tear-down, which are static, share the path with every
    // test.
    static fs::path folder_;
};
fs::path MailBatch::folder_;

TEST_F(MailBatch, ThreeReportsForTwoRecipientsArriveAsTwoMessagesWithTheirWorkbooks) {
    // Default options: a plain server that refuses nobody.
    TMailServer server(folder_ / "server1", {});
    std::vector<std::string> args = MailArgs(server, "send1");
    // The first address is given twice. The test expects two messages, one per distinct address,
    // and the first one carries both prepared workbooks.
    for (const char* a : {"--email", "a@example.org", "--email", "b@example.org", "--email", "a@example.org", "--send"})
        args.push_back(a);
    int status = -1;
    std::string out = Run(args, status);
    EXPECT_EQ(status, 0) << out;
    // The absence of this phrase shows that no recipient was left in the queue.
    EXPECT_EQ(out.find("queued, not sent"), std::string::npos) << out;
    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u) << out;
    EXPECT_EQ(messages[0].Recipients, std::vector<std::string>{"a@example.org"});
    EXPECT_EQ(messages[1].Recipients, std::vector<std::string>{"b@example.org"});
    auto a = Inspect(messages[0].File);
    auto b = Inspect(messages[1].File);
    EXPECT_EQ(Values(a, "header"),
              (std::vector<std::string>{"From\tАдминистратор системы <reports@pc-hub.example>",
                                        "Organization\tАО «ТопливоЦентр»",
                                        "Subject\tСтатистические отчеты процессингового центра", "To\ta@example.org",
                                        "X-Mailer\tR-Iduzeda"}));
    EXPECT_EQ(Values(a, "text"), std::vector<std::string>{"Добрый день! Отчеты во вложении."});
    EXPECT_EQ(Values(a, "attachment"), std::vector<std::string>{"Reports.zip\tapplication/zip"});
    // The same report prepared twice for one recipient is stored under a second name with a 0
    // appended, so the zip holds both files.
    EXPECT_EQ(Values(a, "zip"), (std::vector<std::string>{"Статистика_по_картам.xlsx", "Статистика_по_картам0.xlsx"}));
    EXPECT_EQ(Values(b, "zip"), std::vector<std::string>{"Статистика_по_картам.xlsx"});
    // Every workbook inside opens in openpyxl with the report's sheet and its rows.
    std::vector<std::string> sheets = Values(a, "sheet");
    std::vector<std::string> sheetsB = Values(b, "sheet");
    ASSERT_EQ(sheets.size(), 2u);
    ASSERT_EQ(sheetsB.size(), 1u);
    for (const std::string& line : {sheets[0], sheets[1], sheetsB[0]}) {
        // The row count is the last tab-separated field of a sheet line; each workbook must have
        // more than 5 rows.
        std::string rows = line.substr(line.rfind('\t') + 1);
        EXPECT_GT(std::stoi(rows), 5) << line;
    }
    // Values strip the "sheet" key, so a line reads "workbook\tsheet name\trows". Cutting at the
    // first tab compares the sheet name and row count while ignoring the workbook's file name.
    EXPECT_EQ(sheets[0].substr(sheets[0].find('\t')), sheetsB[0].substr(sheetsB[0].find('\t')));
}

TEST_F(MailBatch, ARejectedRecipientStaysQueuedAndTheRunFails) {
    // A plain server with an empty login that answers the second recipient with a refusal. The
    // output is expected to show code 550.
    TMailServer server(folder_ / "server2", {false, {"b@example.org"}, "", "", {}});
    std::vector<std::string> args = MailArgs(server, "send2");
    for (const char* a : {"--email", "a@example.org", "--email", "b@example.org", "--send"}) args.push_back(a);
    int status = -1;
    std::string out = Run(args, status);
    // A non-zero exit status is expected even though the first recipient still gets its message.
    EXPECT_NE(status, 0) << out;
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0].Recipients, std::vector<std::string>{"a@example.org"});
    EXPECT_NE(out.find("b@example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("550"), std::string::npos) << out;
    // The run must report exactly one recipient left in the queue.
    EXPECT_NE(out.find("queued, not sent: 1 recipient(s)"), std::string::npos) << out;
    // Nothing prepared is lost.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "send2" / "b@example.org" / ""),
                            fs::directory_iterator()),
              1);
}

// The password given through the environment works over STARTTLS and appears in no output and no
// settings file, also when it is wrong.
TEST_F(MailBatch, ThePasswordComesFromTheEnvironmentAndIsNeverPrinted) {
    // The check at the end looks for only a prefix of this value, so a partly printed password is
    // caught as well.
    const std::string password = "Batch-7c1e55-secret";
    MakeCertificate(folder_ / "certs");
    // The certificate folder is passed so the server runs STARTTLS with the expected login
    // "reports".
    TMailServer server(folder_ / "server3", {true, {}, "reports", password, folder_ / "certs"});
    std::string seen;
    // The wrong password is tried before the right one against the same server. The collected
    // output therefore contains both a refusal and a success.
    for (const std::string& given : {password + "-wrong", password}) {
        std::vector<std::string> args = MailArgs(server, "send3");
        // English is chosen so that the refusal text checked below can be matched.
        args.insert(args.begin(), {"--lang", "en"});
        for (const std::string& a :
             {std::string("--email"), std::string("a@example.org"), std::string("--send"), std::string("--param"),
              std::string("E-MAIL&ISPswrd=1"), std::string("--param"), std::string("E-MAIL&Usr=reports"),
              std::string("--param"), "E-MAIL&CAFile=" + (folder_ / "certs" / "cert.pem").string(),
              std::string("--password-env"), std::string("HUB_TEST_MAILPW")})
            args.push_back(a);
        int status = -1;
        // The password reaches hubconsole only as an environment variable named by --password-env,
        // never as a command-line argument.
        seen += Run(args, status, "HUB_TEST_MAILPW=" + Quote(given));
        // A refused login must end with status 1, the right password with 0.
        EXPECT_EQ(status, given == password ? 0 : 1) << seen;
    }
    // Only the run with the right password delivers, so exactly one message exists.
    EXPECT_EQ(server.Messages().size(), 1u) << seen;
    // The settings files beside the hubconsole binary are added to the text searched, when they
    // exist, to show the password was not stored there.
    for (const char* settings : {"ComFormGFG.INI", "Settings.ini"}) {
        fs::path file = fs::path(HUB_CONSOLE).parent_path() / settings;
        if (fs::exists(file)) seen += ReadText(file);
    }
    for (const auto& m : server.Messages()) seen += ReadText(m.File);
    // The stored mail itself is searched too, via the loop above.
    EXPECT_EQ(seen.find("Batch-7c1e55"), std::string::npos);
    EXPECT_NE(seen.find("refused the login of the user \"reports\""), std::string::npos) << seen;
}

TEST_F(MailBatch, MailFolderSendsTheFilesOfAFolder) {
    TMailServer server(folder_ / "server4", {});
    fs::create_directories(folder_ / "ready");
    // A one-byte file is enough; the test checks only the file name inside the sent zip.
    std::ofstream(folder_ / "ready" / "statement.xlsx") << "x";
    int status = -1;
    // mail-folder sends the files already in a folder to one address, without preparing any
    // report.
    std::string out = Run({"--lang", "en", "mail-folder", "--folder", (folder_ / "ready").string(), "--email",
                           "client@example.org", "--param", "E-MAIL&Srv=127.0.0.1", "--param",
                           "E-MAIL&Port=" + std::to_string(server.Port)},
                          status);
    EXPECT_EQ(status, 0) << out;
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(Values(Inspect(server.Messages()[0].File), "zip"), std::vector<std::string>{"statement.xlsx"});
}

TEST_F(MailBatch, WrongCommandLinesAreRefused) {
    // Each case holds the arguments, the exit status expected and a piece of the text that must be
    // printed.
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Expected;
    } cases[] = {
        {{"run", "--report", "0", "--send"}, 2, "--email and --send belong to --mode mail"},
        {{"mail-folder", "--folder", "/tmp"}, 2, "mail-folder needs the folder and one recipient"},
        {{"run", "--report", "0", "--param", "E-MAIL&Srv"}, 2, "--param takes NAME=VALUE"},
        {{"run", "--report", "0", "--mode", "mail", "--password-env", "HUB_TEST_NOT_SET_ANYWHERE"}, 2,
         "HUB_TEST_NOT_SET_ANYWHERE is not set"},
        {{"--help"}, 0, "--email ADDR"},
    };
    // Usage mistakes exit with status 2 and explain themselves. --help exits with 0 and lists the
    // --email option.
    for (const TCase& c : cases) {
        int status = -1;
        std::string out = Run(c.Args, status);
        EXPECT_EQ(status, c.Status) << out;
        EXPECT_NE(out.find(c.Expected), std::string::npos) << out;
    }
}

} // namespace
