// The mail sender of the console's form library: one message per recipient over SMTP (libcurl),
// the files attached one by one or packed as "Reports.zip", with the server settings and the
// message texts in three records. The password travels only over an encrypted connection and never
// appears in a message, a log or an exception text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hub {

// How to reach the mail server.
struct TSMTPConnectInfo {
    std::string Host;
    int32_t Port = 25;
    // The server requires a login: the connection must be encrypted (STARTTLS, or SMTPS on 465).
    bool UseAuth = false;
    std::string UserName;
    std::string Password;
    // The X-Mailer header.
    std::string Mailer = "R-Iduzeda";
    // A file of trusted certificates for the server's certificate (empty: the system's store).
    std::string CAFile;

    TSMTPConnectInfo() = default;
    TSMTPConnectInfo(const TSMTPConnectInfo&) = default;
    TSMTPConnectInfo& operator=(const TSMTPConnectInfo&) = default;
    // Overwrites the password before its memory is given back.
    ~TSMTPConnectInfo();
};

// What every message of a send has in common.
struct TEMailMessageComInfo {
    // Headers and text are written in UTF-8, the program's own encoding.
    std::string Charset = "UTF-8";
    std::string From;
    std::string SenderName;
    std::string Organization;
    bool Flag = false;
};

// The addressing and texts of a message; To is filled per recipient by the sender.
struct TEMailMessageToInfo {
    std::string To;
    // Further recipients, separated by "," or ";".
    std::string Copy;
    std::string BlindCopy;
    std::string Subject;
    std::string Text;
};

// One recipient's job: the real address and the files to attach (copies made for the send).
struct TMailJob {
    std::string Address;
    std::vector<std::string> Files;
};

// What happened to one recipient's message.
struct TMailOutcome {
    std::string Address;
    bool Delivered = false;
    // The operator's text of the failure (never holding the password); empty when delivered.
    std::string Error;
    // The names the message carried as attachments ("Reports.zip" or the files' names).
    std::vector<std::string> Attachments;
};

// Sends one message per job. With toPack the job's files are packed into the zip file at zipPath
// (created for each message and removed after it) and attached as "Reports.zip"; otherwise each file
// is attached under its own name. With recyClear the job's files are deleted once the server accepted
// the message. A failure of one recipient does not stop the others; settings that make every message
// fail (no server, a bad sender address, a bad port) give that failure for every job.
std::vector<TMailOutcome> _RunMailSenderEx(const std::vector<TMailJob>& jobs, const TSMTPConnectInfo& smtp,
                                           const TEMailMessageComInfo& common, const TEMailMessageToInfo& to,
                                           const std::string& zipPath, bool toPack, bool recyClear);

// Mails the files lying directly in a folder to the message record's To address, in one message
// (folder kind 0: the send folder, 1: the fixed-address folder; both mail the folder's files).
TMailOutcome _DlgSendingFilesByEMail_A(const std::string& folder, int folderKind, const TSMTPConnectInfo& smtp,
                                       const TEMailMessageComInfo& common, const TEMailMessageToInfo& to,
                                       bool recyClear, bool toPack);

// Checks an address (name@domain, no blanks, quotes, colons, angle brackets or line breaks); throws
// Exception naming the address and the field it came from.
void CheckMailAddress(const std::string& address, const std::string& field);
// Splits a list of addresses at "," and ";", trimmed, empty items left out.
std::vector<std::string> SplitMailAddresses(const std::string& list);
// A header text as mail clients expect it: itself when it is printable ASCII, else encoded words
// (=?UTF-8?B?...?=) cut at whole characters and folded.
std::string EncodeHeaderText(const std::string& text);
// The complete message (headers and MIME body) for one recipient, with the attachments given as
// (name, content) pairs. Refuses line breaks in the header texts.
std::string BuildMailMessage(const TEMailMessageComInfo& common, const TEMailMessageToInfo& to,
                             const std::string& mailer,
                             const std::vector<std::pair<std::string, std::string>>& attachments);

} // namespace hub
