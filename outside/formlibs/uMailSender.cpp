/*
 * Builds MIME messages and delivers them through libcurl's SMTP transfer, one message per job.
 * _DlgSendingFilesByEMail_A turns a folder's files into one job and hands it to _RunMailSenderEx.
 * _RunMailSenderEx runs SendJob for each job inside its own try, so a failure becomes that job's
 * outcome. SendJob checks the server and the addresses and gathers the attachments, packing them
 * through a temporary zip when asked. BuildMailMessage then writes the headers and Base64 parts,
 * and SendOverSmtp uploads the text. Each error text that reaches an outcome passes through
 * WithoutSecret, which blots out the password.
 */
#include "outside/formlibs/uMailSender.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "outside/xlsx/Zip.h"

namespace fs = std::filesystem;

namespace hub {

TSMTPConnectInfo::~TSMTPConnectInfo() {
    // Writing through a volatile pointer keeps the compiler from dropping the stores as dead
    // writes to memory about to be freed.
    volatile char* p = Password.data();
    for (size_t i = 0; i < Password.size(); ++i) p[i] = 0;
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three input bytes become four 6-bit indexes into kBase64, and a one- or two-byte tail is
// padded with '='. For 5 bytes, one full group gives 4 characters and the 2-byte tail gives 3 plus
// '=', 8 in all, matching the reserved (5+2)/3*4.
std::string Base64(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < data.size()) {
        uint32_t v = uint8_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= uint8_t(data[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Base64 in lines of 76 characters, as a MIME body part.
std::string Base64Lines(std::string_view data) {
    // Every line, the last included, ends in CRLF, so empty data gives an empty part body.
    std::string encoded = Base64(data);
    std::string out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (size_t i = 0; i < encoded.size(); i += 76) {
        out.append(encoded, i, 76);
        out += "\r\n";
    }
    return out;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A CR or LF in a header value would start a new header line, so such values are refused with the
// field named.
void RefuseLineBreak(const std::string& value, const std::string& field) {
    if (HasLineBreak(value))
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailLineBreak).c_str(), field.c_str()));
}

bool IsPrintableAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// RFC 2231 form of a non-ASCII parameter value: UTF-8''%XX...
std::string PercentEncoded(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "UTF-8''";
    for (unsigned char c : s) {
        // Letters, digits, '.', '-' and '_' pass through, and each other byte becomes %XX in
        // uppercase hex. For example, the two UTF-8 bytes of "é" become "%C3%A9".
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A quoted-string parameter value for ASCII names (quotes and backslashes escaped).
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // For example, a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string RandomToken() {
    // A single generator is shared by every caller and seeded once, so the mutex serialises the
    // draws. Each token is 16 hex digits.
    static std::mt19937_64 gen{std::random_device{}()};
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    return Format("%016llx", static_cast<unsigned long long>(gen()));
}

std::string MailDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    // The day and month names of a mail date are English whatever the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_gmtoff is in seconds east of UTC. For example, -19800 s gives -330 minutes, which prints
    // as "-0530".
    long offset = tm.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                  offset % 60);
    return buf;
}

std::string ContentTypeOf(const std::string& name) {
    // The extension is lowercased so "REPORT.XLSX" and "report.xlsx" get the same type, and
    // unknown extensions fall back to octet-stream.
    std::string ext = LowerCase(fs::path(name).extension().string());
    if (ext == ".zip") return "application/zip";
    if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (ext == ".xlsm") return "application/vnd.ms-excel.sheet.macroEnabled.12";
    if (ext == ".xls") return "application/vnd.ms-excel";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".txt" || ext == ".csv") return "text/plain";
    return "application/octet-stream";
}

std::string ReadWholeFile(const std::string& path) {
    std::error_code ec;
    // Checking first gives a clearer text for a missing path or a directory than a failed open
    // would.
    if (!fs::is_regular_file(path, ec))
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailFileMissing).c_str(), path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    // An empty file reaches end of file at once, which does not count as a failure here.
    if (!in && !in.eof())
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailFileRead).c_str(), path.c_str(), std::strerror(errno)));
    return data.str();
}

// The text with every occurrence of the secret blotted out: a server's answer or a library's error
// text could quote what it was given.
std::string WithoutSecret(std::string text, const std::string& secret) {
    // An empty password leaves the text as it is.
    if (secret.size() >= 1) text = StringReplaceAll(std::move(text), secret, "********");
    return text;
}

void CheckServer(const TSMTPConnectInfo& smtp) {
    std::string host = Trim(smtp.Host);
    if (host.empty()) throw Exception(TranslateAplText(rstr_fmtmsg_MailNoServer));
    if (host.find_first_of(" \t\r\n/@?#\\") != std::string::npos)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailBadHost).c_str(), host.c_str()));
    if (smtp.Port < 1 || smtp.Port > 65535)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailBadPort).c_str(), static_cast<int>(smtp.Port)));
    if (smtp.UseAuth && Trim(smtp.UserName).empty()) throw Exception(TranslateAplText(rstr_msg_MailNoUser));
    // The user name is passed to libcurl rather than written as a header, but a line break could
    // still end up in the protocol exchange.
    RefuseLineBreak(smtp.UserName, "E-MAIL&Usr");
}

void CurlGlobalInit() {
    static std::once_flag once;
    // curl_global_init must run once before any handle is made, and call_once also covers
    // concurrent first calls.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUpload {
    const std::string* Data;
    size_t Offset = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<TUpload*>(user);
    // The copy is capped at what remains, so once Offset reaches the size it returns 0, which
    // libcurl takes as the end of the upload.
    size_t n = std::min(size * count, upload->Data->size() - upload->Offset);
    std::memcpy(buffer, upload->Data->data() + upload->Offset, n);
    upload->Offset += n;
    return n;
}

// Hands one message to the server; throws Exception with the operator's text when it was not
// accepted.
void SendOverSmtp(const TSMTPConnectInfo& smtp, const std::string& from, const std::vector<std::string>& recipients,
                  const std::string& message, const std::string& toAddress) {
    CurlGlobalInit();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailFailed).c_str(), toAddress.c_str(), "libcurl"));
    CURL* c = curl.get();
    const std::string host = Trim(smtp.Host);
    // Port 465 uses SMTPS, with TLS from the first byte. Any other port starts in plain text and
    // relies on STARTTLS as set by CURLOPT_USE_SSL below.
    const bool smtps = smtp.Port == 465;
    std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string url = std::string(smtps ? "smtps://" : "smtp://") + hostPart + ":" + std::to_string(smtp.Port);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Restricting the protocols keeps libcurl from following the URL to anything but SMTP.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // NOSIGNAL keeps libcurl's timeouts from using signals, which matters when several threads
    // send.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // The transfer is aborted when it runs below 1 byte per second for 120 seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
    // A password only over an encrypted connection: without STARTTLS the transfer stops before
    // AUTH. Without a login the connection is encrypted when the server offers it.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(smtp.UseAuth ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!smtp.CAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, smtp.CAFile.c_str());
    if (smtp.UseAuth) {
        curl_easy_setopt(c, CURLOPT_USERNAME, smtp.UserName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, smtp.Password.c_str());
    }
    std::string mailFrom = "<" + from + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_slist* rcpt = nullptr;
    for (const std::string& r : recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    // The guard frees the list on every path out, the throws included; curl_slist_append returning
    // null for an empty list is allowed.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcptGuard(rcpt, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    TUpload upload{&message};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return;
    long answer = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer);
    // libcurl's error buffer is preferred over the generic text for the code, and both may quote
    // what they were given, hence the scrubbing.
    std::string detail = WithoutSecret(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc), smtp.Password);
    std::string text;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        text = Format(TranslateAplText(rstr_fmtmsg_MailConnect).c_str(), host.c_str(), static_cast<int>(smtp.Port),
                      detail.c_str());
        break;
    case CURLE_USE_SSL_FAILED:
        text = Format(TranslateAplText(rstr_fmtmsg_MailNoTls).c_str(), host.c_str(), static_cast<int>(smtp.Port));
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        text = Format(TranslateAplText(rstr_fmtmsg_MailTls).c_str(), host.c_str(), static_cast<int>(smtp.Port),
                      detail.c_str());
        break;
    case CURLE_LOGIN_DENIED:
        text = Format(TranslateAplText(rstr_fmtmsg_MailLoginDenied).c_str(), host.c_str(), static_cast<int>(smtp.Port),
                      smtp.UserName.c_str());
        break;
    default:
        // For other failures a server reply of 400 or above is reported as a refusal with its
        // code, and anything else as a plain failure.
        if (answer >= 400)
            text = Format(TranslateAplText(rstr_fmtmsg_MailRefused).c_str(), toAddress.c_str(), static_cast<int>(answer),
                          detail.c_str());
        else
            text = Format(TranslateAplText(rstr_fmtmsg_MailFailed).c_str(), toAddress.c_str(), detail.c_str());
    }
    throw Exception(WithoutSecret(text, smtp.Password));
}

// The attachment names of a message are unique: a second "Report.xlsx" becomes "Report (2).xlsx".
std::string UniqueName(const std::string& name, std::set<std::string>& used) {
    std::string candidate = name;
    fs::path p(name);
    // Names are compared in upper case, so after "Report.xlsx" a "report.xlsx" becomes "report
    // (2).xlsx". The stem and extension always come from the original name, so the counter only
    // ever adds one suffix.
    for (int n = 2; used.count(AnsiUpperCase(candidate)) != 0; ++n)
        candidate = p.stem().string() + " (" + std::to_string(n) + ")" + p.extension().string();
    used.insert(AnsiUpperCase(candidate));
    return candidate;
}

// Sends one recipient's files; throws with the operator's text on any failure.
std::vector<std::string> SendJob(const TMailJob& job, const TSMTPConnectInfo& smtp,
                                 const TEMailMessageComInfo& common, const TEMailMessageToInfo& toInfo,
                                 const std::string& zipPath, bool toPack) {
    // Checks come before any file is read or zipped, so bad settings fail the same way for every
    // job.
    CheckServer(smtp);
    if (Trim(common.From).empty()) throw Exception(TranslateAplText(rstr_msg_MailNoFrom));
    CheckMailAddress(Trim(common.From), "E-MAIL&From");
    CheckMailAddress(job.Address, "To");
    // Copy and BlindCopy addresses join the envelope recipients. BuildMailMessage writes only To
    // and Cc headers, so the blind copies never appear in the message text.
    std::vector<std::string> recipients{job.Address};
    for (const std::string& a : SplitMailAddresses(toInfo.Copy)) {
        CheckMailAddress(a, "E-MAIL&Copy");
        recipients.push_back(a);
    }
    for (const std::string& a : SplitMailAddresses(toInfo.BlindCopy)) {
        CheckMailAddress(a, "BlindCopy");
        recipients.push_back(a);
    }
    std::vector<std::pair<std::string, std::string>> attachments;
    std::set<std::string> used;
    if (toPack) {
        // Every file is read before the archive is written, so a missing one leaves no zip behind.
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& file : job.Files)
            entries.emplace_back(UniqueName(fs::path(file).filename().string(), used), ReadWholeFile(file));
        {
            xlsx::TZipWriter zip(zipPath, 6);
            for (const auto& [name, data] : entries) zip.AddEntry(name, data);
            zip.Close();
        }
        std::string data = ReadWholeFile(zipPath);
        std::error_code ec;
        // The temporary archive is removed at once, and a failure to remove it is ignored.
        fs::remove(zipPath, ec);
        attachments.emplace_back("Reports.zip", std::move(data));
    } else {
        for (const std::string& file : job.Files)
            attachments.emplace_back(UniqueName(fs::path(file).filename().string(), used), ReadWholeFile(file));
    }
    // The shared record is copied so each job's address goes into To without touching the caller's
    // record.
    TEMailMessageToInfo to = toInfo;
    to.To = job.Address;
    std::string message = BuildMailMessage(common, to, smtp.Mailer, attachments);
    SendOverSmtp(smtp, Trim(common.From), recipients, message, job.Address);
    std::vector<std::string> names;
    for (const auto& a : attachments) names.push_back(a.first);
    return names;
}

} // namespace

void CheckMailAddress(const std::string& address, const std::string& field) {
    auto refuse = [&] {
        std::string shown = StringReplaceAll(StringReplaceAll(address, "\r", "\\r"), "\n", "\\n");
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_MailBadAddress).c_str(), shown.c_str(), field.c_str()));
    };
    size_t at = address.rfind('@');
    // Up to 254 characters are allowed, and the '@' must have at least one character on each side.
    if (address.empty() || at == std::string::npos || at == 0 || at + 1 >= address.size() || address.size() > 254)
        refuse();
    const std::string local = address.substr(0, at);
    const std::string domain = address.substr(at + 1);
    static const std::string localExtra = "!#$%&'*+-/=?^_`{|}~.";
    for (unsigned char ch : local)
        if (!(std::isalnum(ch) || localExtra.find(static_cast<char>(ch)) != std::string::npos || ch >= 0x80)) refuse();
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos) refuse();
    for (unsigned char ch : domain)
        if (!(std::isalnum(ch) || ch == '-' || ch == '.' || ch >= 0x80)) refuse();
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos) refuse();
}

std::vector<std::string> SplitMailAddresses(const std::string& list) {
    std::vector<std::string> result;
    std::string item;
    // Appending a comma flushes the last item. For example, "a@x; ,b@y" gives two addresses,
    // because the blank item between the separators is dropped.
    for (char c : list + ",") {
        if (c == ',' || c == ';') {
            std::string t = Trim(item);
            if (!t.empty()) result.push_back(t);
            item.clear();
        } else {
            item += c;
        }
    }
    return result;
}

std::string EncodeHeaderText(const std::string& text) {
    if (IsPrintableAscii(text)) return text;
    // Encoded words of at most 39 bytes of text each (52 characters of Base64), cut between
    // characters, folded onto continuation lines.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // 39 bytes encode to exactly 52 Base64 characters. If the byte at the cut is a UTF-8
        // continuation byte (10xxxxxx), the cut moves back to that character's lead byte so no
        // character is split across two words.
        size_t end = std::min(text.size(), i + 39);
        while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // Each further word goes on a continuation line that starts with a space.
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(std::string_view(text).substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string BuildMailMessage(const TEMailMessageComInfo& common, const TEMailMessageToInfo& to,
                             const std::string& mailer,
                             const std::vector<std::pair<std::string, std::string>>& attachments) {
    RefuseLineBreak(to.To, "To");
    RefuseLineBreak(to.Copy, "E-MAIL&Copy");
    RefuseLineBreak(to.BlindCopy, "BlindCopy");
    RefuseLineBreak(to.Subject, "E-MAIL&Sbct");
    RefuseLineBreak(common.From, "E-MAIL&From");
    RefuseLineBreak(common.SenderName, "EML_USER_NAME / USER_NAME");
    RefuseLineBreak(common.Organization, "EML_FIRM_NAME / FIRM_NAME");
    RefuseLineBreak(mailer, "Mailer");
    for (const auto& a : attachments) RefuseLineBreak(a.first, a.first);

    const std::string from = Trim(common.From);
    // The domain for the Message-ID is what follows the last '@'. Without an '@', npos+1 wraps to
    // 0 and the whole address is used.
    std::string domain = from.substr(from.rfind('@') + 1);
    // The random boundary makes a clash with Base64 content unlikely, and Base64 never produces
    // "=_".
    std::string boundary = "=_hub_" + RandomToken();
    std::string m;
    m += "Date: " + MailDate() + "\r\n";
    if (Trim(common.SenderName).empty())
        m += "From: <" + from + ">\r\n";
    else if (IsPrintableAscii(common.SenderName))
        m += "From: " + Quoted(common.SenderName) + " <" + from + ">\r\n";
    else
        // A display name is one encoded word: readers differ on the blank between two encoded words
        // of a name, and some show it as a space in the middle of a word.
        m += "From: =?UTF-8?B?" + Base64(common.SenderName) + "?= <" + from + ">\r\n";
    m += "To: <" + Trim(to.To) + ">\r\n";
    std::vector<std::string> copies = SplitMailAddresses(to.Copy);
    if (!copies.empty()) {
        m += "Cc: ";
        // Only Cc is listed here; the first address has no leading comma.
        for (size_t i = 0; i < copies.size(); ++i) m += (i ? ", <" : "<") + copies[i] + ">";
        m += "\r\n";
    }
    m += "Subject: " + EncodeHeaderText(to.Subject) + "\r\n";
    if (!Trim(common.Organization).empty()) m += "Organization: " + EncodeHeaderText(common.Organization) + "\r\n";
    if (!mailer.empty()) m += "X-Mailer: " + EncodeHeaderText(mailer) + "\r\n";
    m += "Message-ID: <" + RandomToken() + "." + RandomToken() + "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "This is a multi-part message in MIME format.\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // The body is always sent as Base64 UTF-8, so any bytes in the text travel unchanged.
    m += Base64Lines(to.Text);
    for (const auto& [name, data] : attachments) {
        m += "--" + boundary + "\r\n";
        if (IsPrintableAscii(name)) {
            m += "Content-Type: " + ContentTypeOf(name) + "; name=" + Quoted(name) + "\r\n";
            m += "Content-Disposition: attachment; filename=" + Quoted(name) + "\r\n";
        } else {
            // Non-ASCII names are given both ways: encoded words in the name parameter and the RFC
            // 2231 form in filename*, so readers that know only one of them still find a name.
            m += "Content-Type: " + ContentTypeOf(name) + "; name=\"" + EncodeHeaderText(name) + "\"\r\n";
            m += "Content-Disposition: attachment; filename*=" + PercentEncoded(name) + "\r\n";
        }
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += Base64Lines(data);
    }
    // The closing boundary, with its trailing "--", ends the multipart body.
    m += "--" + boundary + "--\r\n";
    return m;
}

std::vector<TMailOutcome> _RunMailSenderEx(const std::vector<TMailJob>& jobs, const TSMTPConnectInfo& smtp,
                                           const TEMailMessageComInfo& common, const TEMailMessageToInfo& to,
                                           const std::string& zipPath, bool toPack, bool recyClear) {
    std::vector<TMailOutcome> outcomes;
    for (const TMailJob& job : jobs) {
        TMailOutcome outcome;
        outcome.Address = job.Address;
        try {
            outcome.Attachments = SendJob(job, smtp, common, to, zipPath, toPack);
            outcome.Delivered = true;
        } catch (const std::exception& e) {
            // The exception text is scrubbed again, since checks and file errors raised before
            // SendOverSmtp have not passed through its scrubbing.
            outcome.Error = WithoutSecret(e.what(), smtp.Password);
            std::error_code ec;
            // A failure after the archive was written leaves it on disk, so it is removed here,
            // ignoring errors.
            if (toPack) fs::remove(zipPath, ec);
        }
        // Files are deleted only after delivery, and a file that cannot be removed is left without
        // an error.
        if (outcome.Delivered && recyClear) {
            std::error_code ec;
            for (const std::string& file : job.Files) fs::remove(file, ec);
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

TMailOutcome _DlgSendingFilesByEMail_A(const std::string& folder, int folderKind, const TSMTPConnectInfo& smtp,
                                       const TEMailMessageComInfo& common, const TEMailMessageToInfo& to,
                                       bool recyClear, bool toPack) {
    (void)folderKind;
    TMailOutcome outcome;
    outcome.Address = Trim(to.To);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        outcome.Error = Format(TranslateAplText(rstr_fmtmsg_MailFolderMissing).c_str(), folder.c_str());
        return outcome;
    }
    TMailJob job;
    job.Address = outcome.Address;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().filename() != "Reports.zip") job.Files.push_back(entry.path().string());
    // Sorting gives the attachments a fixed order and decides which duplicate name gets the "(2)"
    // suffix.
    std::sort(job.Files.begin(), job.Files.end());
    if (job.Files.empty()) {
        outcome.Error = Format(TranslateAplText(rstr_fmtmsg_MailNoFilesInFolder).c_str(), folder.c_str());
        return outcome;
    }
    if (job.Address.empty()) {
        outcome.Error = TranslateAplText(rstrNoEMail);
        return outcome;
    }
    // A random name inside the folder keeps concurrent sends from sharing one temporary archive.
    std::string zipPath = (fs::path(folder) / ("Reports-" + RandomToken() + ".zip")).string();
    std::vector<TMailOutcome> outcomes = _RunMailSenderEx({job}, smtp, common, to, zipPath, toPack, recyClear);
    return outcomes.front();
}

} // namespace hub
