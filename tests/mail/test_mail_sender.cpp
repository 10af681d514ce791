// The mail sender without a window: address checks, header texts as mail clients read them, the
// refusal of line breaks in headers, the settings failures that stop a send before it connects, and
// the queue of prepared reports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "FormReposit/uFilesForEMail.h"
#include "outside/formlibs/uMailSender.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "tests/mail/MailServer.h"

using namespace hub;
using namespace hub::testing_mail;

namespace {

fs::path TempFolder(const std::string& name) {
    // A per-process folder for one test, emptied before use, so leftovers of an earlier run with
    // the same name never count.
    fs::path p = fs::temp_directory_path() / ("hubmail-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

TEST(MailSender, AddressesAreNameAtDomainWithoutHeaderSyntax) {
    struct TCase {
        const char* Address;
        bool Valid;
    } cases[] = {
        {"client@example.org", true},
        {"first.last+reports@mail.example.org", true},
        {"o'brien@example.org", true},
        {"клиент@пример.рф", true},
        {"", false},
        {"client", false},
        {"@example.org", false},
        {"client@", false},
        {"client@example.org\r\nBcc: all@example.org", false},
        {"cli:ent@example.org", false},
        {"\"client\"@example.org", false},
        {"Client <client@example.org>", false},
        {"client @example.org", false},
        {"client@exa mple.org", false},
        {"client@example..org", false},
        {".client@example.org", false},
    };
    // Accepted addresses are checked with the field name "To"; refused ones with a settings name.
    // The error text must name the field it was given and stay on one line, so it cannot carry
    // header text of its own.
    for (const TCase& c : cases) {
        if (c.Valid) {
            EXPECT_NO_THROW(CheckMailAddress(c.Address, "To")) << c.Address;
        } else {
            try {
                CheckMailAddress(c.Address, "E-MAIL&Copy");
                ADD_FAILURE() << "accepted: " << c.Address;
            } catch (const Exception& e) {
                EXPECT_NE(std::string(e.what()).find("E-MAIL&Copy"), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
            }
        }
    }
    // Pieces are split at ';' and ',', trimmed, and empty pieces between doubled separators are
    // dropped. The input here gives exactly three addresses.
    EXPECT_EQ(SplitMailAddresses(" a@x.org; b@y.org ,,c@z.org "),
              (std::vector<std::string>{"a@x.org", "b@y.org", "c@z.org"}));
}

TEST(MailSender, LineBreaksInHeaderTextsAreRefusedNamingTheField) {
    // Switched to English so that the expected text can be built from the same translated
    // resource; it is set back to Russian at the end.
    SetInterfaceLanguage(TInterfaceLanguage::English);
    struct TCase {
        const char* Field;
        // Each case puts a CR, an LF, a CRLF or a lone CR into exactly one field of the two
        // records.
        std::function<void(TEMailMessageComInfo&, TEMailMessageToInfo&)> Spoil;
    } cases[] = {
        {"E-MAIL&Sbct", [](auto&, auto& to) { to.Subject = "Reports\r\nBcc: all@example.org"; }},
        {"E-MAIL&Sbct", [](auto&, auto& to) { to.Subject = "Reports\nX-Injected: 1"; }},
        {"To", [](auto&, auto& to) { to.To = "a@example.org\r\nBcc: b@example.org"; }},
        {"E-MAIL&Copy", [](auto&, auto& to) { to.Copy = "a@example.org\nBcc: b@example.org"; }},
        {"E-MAIL&From", [](auto& com, auto&) { com.From = "r@example.org\r\nX: y"; }},
        {"EML_USER_NAME / USER_NAME", [](auto& com, auto&) { com.SenderName = "Desk\r\nBcc: b@example.org"; }},
        {"EML_FIRM_NAME / FIRM_NAME", [](auto& com, auto&) { com.Organization = "Firm\rX: y"; }},
    };
    for (const TCase& c : cases) {
        TEMailMessageComInfo com;
        com.From = "reports@example.org";
        TEMailMessageToInfo to;
        to.To = "client@example.org";
        c.Spoil(com, to);
        try {
            // Built with no attachments; any line break in the spoiled field must raise an
            // exception before a message exists.
            BuildMailMessage(com, to, "R-Iduzeda", {});
            ADD_FAILURE() << "accepted a line break in " << c.Field;
        } catch (const Exception& e) {
            // The expected text is the translated line-break message with the field's name filled
            // in, so the operator learns which setting to change.
            EXPECT_EQ(e.what(), Format(TranslateAplText(rstr_fmtmsg_MailLineBreak).c_str(), c.Field));
        }
    }
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
}

// The message as an independent reader decodes it: long Cyrillic headers cut into encoded words at
// whole characters, a text with line breaks and header-like lines staying in the body, attachment
// names in Cyrillic.
TEST(MailSender, MailClientsReadTheHeadersTextAndAttachmentsBack) {
    // The built message is written here so that the Python reader can decode it as a file.
    fs::path folder = TempFolder("build");
    TEMailMessageComInfo com;
    com.From = "reports@pc-hub.example";
    com.SenderName = "Служба отчетности процессингового центра «Топливо»";
    com.Organization = "АО \"Топливо\"";
    TEMailMessageToInfo to;
    to.To = "client@example.org";
    to.Copy = "boss@example.org; audit@example.org";
    // Long enough that the encoded subject must be split into several encoded words; ёЁ at the end
    // tests a split between two-byte characters.
    to.Subject = std::string("Статистические отчеты процессингового центра за ноябрь 2026 года ") + "ёЁ";
    // The body holds a header-like line and a line with a single dot. Both must stay plain text in
    // the body.
    to.Text = "Добрый день!\r\nBcc: all@example.org\r\n.\r\nОтчеты во вложении.";
    std::string message = BuildMailMessage(com, to, "R-Iduzeda",
                                           {{"Выписка за ноябрь.pdf", "%PDF"}, {"plain.txt", "x"}});
    // The headers end at the first empty line, that is, the first CRLF CRLF.
    std::string headers = message.substr(0, message.find("\r\n\r\n"));
    std::istringstream lines(headers);
    // Every header line except the From line must stay within 78 characters, the line length that
    // RFC 5322 recommends.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("From:", 0) != 0) {
            EXPECT_LE(line.size(), 78u) << line;
        }
    // No Bcc in the headers shows that the header-like body line did not leak into the header
    // block.
    EXPECT_EQ(headers.find("Bcc"), std::string::npos);
    std::ofstream(folder / "m.eml", std::ios::binary) << message;

    auto seen = Inspect(folder / "m.eml");
    EXPECT_EQ(Values(seen, "header"),
              (std::vector<std::string>{"Cc\tboss@example.org, audit@example.org",
                                        "From\t" + com.SenderName + " <reports@pc-hub.example>",
                                        "Organization\t" + com.Organization, "Subject\t" + to.Subject,
                                        "To\tclient@example.org", "X-Mailer\tR-Iduzeda"}));
    // The reader prints the body with CR and LF written as \r and \n, so the expected value is the
    // text with those two replacements.
    EXPECT_EQ(Values(seen, "text"), (std::vector<std::string>{StringReplaceAll(
                                        StringReplaceAll(to.Text, "\r", "\\r"), "\n", "\\n")}));
    // Sorted by Values: the ASCII name comes before the Cyrillic one because its first byte is
    // lower than any UTF-8 lead byte.
    EXPECT_EQ(Values(seen, "attachment"),
              (std::vector<std::string>{"plain.txt\ttext/plain", "Выписка за ноябрь.pdf\tapplication/pdf"}));
    fs::remove_all(folder);
}

// Settings that cannot work stop every job before a connection is made, with a text that names the
// parameter to fix; a server that is not there is named with its port.
TEST(MailSender, SettingsFailuresNameWhatToFix) {
    SetInterfaceLanguage(TInterfaceLanguage::English);
    // a.xlsx stands in as the prepared report each job sends.
    fs::path folder = TempFolder("settings");
    std::ofstream(folder / "a.xlsx") << "workbook";
    // A port nobody listens on: bound and closed again.
    int closedPort = 0;
    {
        // The zeroed address has port 0, so bind lets the kernel choose a free loopback port.
        // getsockname reads it back, and closing the socket leaves a port on which nothing
        // listens.
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        close(s);
    }
    struct TCase {
        // Each case spoils one setting in the four records and gives a piece of the error text it
        // must cause.
        std::function<void(TSMTPConnectInfo&, TEMailMessageComInfo&, TEMailMessageToInfo&, TMailJob&)> Spoil;
        std::string Expected;
    } cases[] = {
        {[](auto& s, auto&, auto&, auto&) { s.Host = " "; }, TranslateAplText(rstr_fmtmsg_MailNoServer)},
        {[](auto& s, auto&, auto&, auto&) { s.Host = "evil.org/path?x"; }, "\"evil.org/path?x\" (E-MAIL&Srv)"},
        {[](auto& s, auto&, auto&, auto&) { s.Port = 0; }, "port 0 (E-MAIL&Port)"},
        {[](auto& s, auto&, auto&, auto&) { s.Port = 70000; }, "port 70000 (E-MAIL&Port)"},
        {[](auto& s, auto&, auto&, auto&) { s.UseAuth = true; s.UserName = ""; }, "E-MAIL&Usr"},
        {[](auto&, auto& c, auto&, auto&) { c.From = ""; }, TranslateAplText(rstr_msg_MailNoFrom)},
        {[](auto&, auto& c, auto&, auto&) { c.From = "reports"; }, "\"reports\" (E-MAIL&From)"},
        {[](auto&, auto&, auto& t, auto&) { t.Copy = "boss:x@example.org"; }, "\"boss:x@example.org\" (E-MAIL&Copy)"},
        {[](auto&, auto&, auto&, auto& j) { j.Address = "\"client\"@example.org"; }, "\"\"client\"@example.org\" (To)"},
        {[&](auto&, auto&, auto&, auto& j) { j.Files.push_back((folder / "gone.xlsx").string()); },
         Format(TranslateAplText(rstr_fmtmsg_MailFileMissing).c_str(), (folder / "gone.xlsx").c_str())},
        {[&](auto& s, auto&, auto&, auto&) { s.Port = closedPort; },
         "The mail server 127.0.0.1:" + std::to_string(closedPort) + " cannot be reached"},
    };
    // The last case sets the port the records already have, so it runs with every setting valid
    // and reaches only the connection attempt. The other cases must fail earlier, on the setting
    // they spoil.
    for (const TCase& c : cases) {
        TSMTPConnectInfo smtp;
        smtp.Host = "127.0.0.1";
        // Every job starts on the closed port, so a case that passed its settings check would end
        // in the unreachable-server text, not the one expected.
        smtp.Port = closedPort;
        TEMailMessageComInfo com;
        com.From = "reports@example.org";
        TEMailMessageToInfo to;
        TMailJob job{"client@example.org", {(folder / "a.xlsx").string()}};
        c.Spoil(smtp, com, to, job);
        // One job with one file; the archive path Reports.zip lies in the test folder.
        auto outcomes = _RunMailSenderEx({job}, smtp, com, to, (folder / "Reports.zip").string(), true, true);
        // One outcome per job, undelivered in every case.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_FALSE(outcomes[0].Delivered);
        EXPECT_NE(outcomes[0].Error.find(c.Expected), std::string::npos) << outcomes[0].Error;
        // Nothing is lost and nothing is left behind.
        EXPECT_TRUE(fs::exists(folder / "a.xlsx"));
        EXPECT_FALSE(fs::exists(folder / "Reports.zip"));
    }
    fs::remove_all(folder);
    SetInterfaceLanguage(TInterfaceLanguage::Russian);
}

TEST(FilesForEMail, RecipientsSortedOnceWithTheirFilesInOrder) {
    // The queue holds one entry per address, comparing addresses without regard to case. Each
    // entry keeps the spelling first added and its own list of files, with duplicate file paths
    // dropped.
    TFilesForEMail queue;
    queue.Add("b@example.org", "/out/b/1.xlsx");
    queue.Add("A@example.org", "/out/a/1.xlsx");
    queue.Add("b@example.org", "/out/b/two words.xlsx");
    queue.Add("a@EXAMPLE.org", "/out/a/2,3.xlsx");
    queue.Add("a@example.org", "/out/a/1.xlsx");
    ASSERT_EQ(queue.Count(), 2);
    // Entries are ordered by address without regard to case. The entry for a was added second, yet
    // it comes first and keeps the spelling it was first added with.
    EXPECT_EQ(queue.Address(0), "A@example.org");
    // Files are joined with commas, and a name holding a comma or a space is put in quotes. The
    // entry for a has two files, because the repeated first file was not added again.
    EXPECT_EQ(queue.Files(0), "/out/a/1.xlsx,\"/out/a/2,3.xlsx\"");
    EXPECT_EQ(queue.Files(1), "/out/b/1.xlsx,\"/out/b/two words.xlsx\"");
    EXPECT_EQ(ParseCommaText(queue.Files(1)), queue.FileList(1));
    // Inside quotes a doubled quote stands for one quote, so this text parses to two items.
    EXPECT_EQ(ParseCommaText("\"say \"\"hi\"\"\",x"), (std::vector<std::string>{"say \"hi\"", "x"}));
    // Index 5 is beyond the two entries; Delete leaves the queue unchanged.
    queue.Delete(5);
    EXPECT_EQ(queue.Count(), 2);
    // Upkeep: an entry goes when none of its files is left.
    fs::path folder = TempFolder("queue");
    queue.Clear();
    std::ofstream(folder / "kept.xlsx") << "x";
    queue.Add("a@example.org", (folder / "gone.xlsx").string());
    queue.Add("b@example.org", (folder / "gone.xlsx").string());
    queue.Add("b@example.org", (folder / "kept.xlsx").string());
    // DropVanished reports that it removed something. The first address had only the missing file,
    // so its entry goes. The second keeps its entry because one of its files still exists.
    EXPECT_TRUE(queue.DropVanished());
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Address(0), "b@example.org");
    fs::remove_all(folder);
}

} // namespace
