// A real mail server for the tests: Debian's aiosmtpd on 127.0.0.1 at a free port, started by the
// test and stopped with it, plain or with STARTTLS and a login (certificate made with openssl).
// It keeps every accepted message and every login attempt in its folder.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Declared here so that posix_spawn below can give the server child this test process's own
// environment.
extern char** environ;

namespace hub::testing_mail {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the CRLF line ends of stored messages reach the caller
// unchanged. A file that cannot be opened streams nothing and gives an empty string. Logins()
// relies on that when no login was ever tried.
inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command through the shell; standard output and error together.
inline std::string Capture(const std::string& command, int* status = nullptr) {
    // The " 2>&1" appended below merges the error stream into the returned text. Callers put that
    // text into their failure messages, so whatever a tool printed on error shows up in the test
    // report.
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    // pclose returns a wait status, not the exit code. A command ended by a signal reports -1
    // through status; otherwise it reports its exit code.
    int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

inline std::string Quote(const std::string& s) {
    // Wraps the text for a POSIX shell: everything inside single quotes is literal, and each
    // embedded quote becomes '\'' (close, escaped quote, reopen). For example, a'b becomes
    // 'a'\''b'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A self-signed certificate for 127.0.0.1 in the folder (cert.pem, key.pem).
inline void MakeCertificate(const fs::path& folder) {
    // Created first because openssl writes the two files into the folder but does not make it.
    fs::create_directories(folder);
    int status = 0;
    // -nodes leaves the key unencrypted, so the server can load it without a passphrase. The IP
    // subjectAltName lets a client that checks the name accept 127.0.0.1. -days 2 is enough for
    // one test run.
    std::string out = Capture("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                                  Quote((folder / "key.pem").string()) + " -out " +
                                  Quote((folder / "cert.pem").string()),
                              &status);
    if (status != 0) throw std::runtime_error("openssl: " + out);
}

// One accepted message: the envelope sender, the envelope recipients as the server saw them, and
// the path of the stored .eml file.
struct TReceived {
    std::string MailFrom;
    std::vector<std::string> Recipients;
    fs::path File;
};

class TMailServer {
public:
    // Tests fill this by aggregate order {Tls, Reject, User, Password, CertFolder}. User, Password
    // and CertFolder take effect only when Tls is set.
    struct TOptions {
        bool Tls = false;
        std::vector<std::string> Reject;
        std::string User = "reports";
        std::string Password;
        fs::path CertFolder;
    };

    TMailServer(const fs::path& folder, const TOptions& options) : folder_(folder) {
        fs::create_directories(folder_);
        // The argument list is the interpreter, the HUB_SMTP_SERVER script, the storage folder and
        // the mode word "tls" or "plain".
        std::vector<std::string> args = {"/usr/bin/python3", HUB_SMTP_SERVER, folder_.string(),
                                         options.Tls ? "tls" : "plain"};
        // Each refused address becomes its own --reject pair. With two addresses the list grows by
        // four entries.
        for (const std::string& r : options.Reject) args.insert(args.end(), {"--reject", r});
        // The certificate and the login are passed only in tls mode, so a plain server is never
        // given the expected password.
        if (options.Tls)
            args.insert(args.end(), {"--cert", (options.CertFolder / "cert.pem").string(), "--key",
                                     (options.CertFolder / "key.pem").string(), "--user", options.User,
                                     "--password", options.Password});
        // in carries data to the child's standard input and out carries the child's standard
        // output back. The destructor closes the write end of in and then waits, so the server has
        // to end once its input ends.
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child closes the parent's ends. Otherwise the child would hold its own input open,
        // and the end of input on which the destructor relies could never arrive.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        // The pointers point into the strings in args, so args must stay alive until posix_spawn
        // has returned.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends. Closing out[1] matters: if the server dies before
        // printing its port, the read loop below sees end of file instead of blocking forever.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        if (rc != 0) throw std::runtime_error("the mail server did not start");
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        // Nothing after the first line is read, so the read end is closed.
        close(out[0]);
        // atoi gives 0 for empty or non-numeric text. An error printed instead of a port therefore
        // leads to the exception below, which quotes that line.
        Port = std::atoi(line.c_str());
        if (Port <= 0) throw std::runtime_error("the mail server gave no port: \"" + line + "\"");
    }
    ~TMailServer() {
        // Closing the server's input asks it to stop. waitpid then blocks until the child has
        // exited and reaps it.
        close(stdin_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // The messages accepted so far, in the order they arrived.
    std::vector<TReceived> Messages() const {
        // Stored messages are numbered 1.eml, 2.eml and so on. The loop stops at the first missing
        // number, so the list covers only an unbroken run from 1.
        std::vector<TReceived> result;
        for (int n = 1;; ++n) {
            fs::path eml = folder_ / (std::to_string(n) + ".eml");
            if (!fs::exists(eml)) break;
            TReceived r;
            r.File = eml;
            // The matching .env file holds the envelope sender on its first line and one recipient
            // per following line. A missing .env reads as empty and gives an empty sender and no
            // recipients.
            std::istringstream env(ReadText(folder_ / (std::to_string(n) + ".env")));
            std::getline(env, r.MailFrom);
            for (std::string line; std::getline(env, line);)
                if (!line.empty()) r.Recipients.push_back(line);
            result.push_back(r);
        }
        return result;
    }
    // The login attempts: "user<TAB>ok|fail<TAB>tls|plain".
    std::vector<std::string> Logins() const {
        std::vector<std::string> lines;
        // Each non-empty line of auth.log is one attempt. With no auth.log at all, the list is
        // empty.
        std::istringstream in(ReadText(folder_ / "auth.log"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    // Stays 0 until the constructor has read the handshake line; after a successful construction
    // it is always positive.
    int Port = 0;

private:
    fs::path folder_;
    pid_t pid_ = 0;
    int stdin_ = -1;
};

// What an independent reader (Python's email package and openpyxl) sees in a received message:
// "header<TAB>name<TAB>decoded value", "text<TAB>body", "attachment<TAB>name<TAB>content type",
// "zip<TAB>entry", "sheet<TAB>workbook<TAB>sheet name<TAB>rows".
inline std::multimap<std::string, std::string> Inspect(const fs::path& eml) {
    // The HUB_INSPECT_MAIL script is run with python3. A non-zero exit becomes an exception
    // carrying the script's combined output.
    int status = 0;
    std::string out = Capture("/usr/bin/python3 " + Quote(HUB_INSPECT_MAIL) + " " + Quote(eml.string()), &status);
    if (status != 0) throw std::runtime_error("inspect_mail.py: " + out);
    std::multimap<std::string, std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Each line is split at its first tab only, so the value keeps any later tabs.
        // "header\tTo\tx" gives key "header" and value "To\tx". A line without a tab is dropped,
        // and the multimap keeps repeated keys.
        size_t tab = line.find('\t');
        if (tab != std::string::npos) result.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return result;
}

inline std::vector<std::string> Values(const std::multimap<std::string, std::string>& m, const std::string& key) {
    std::vector<std::string> v;
    auto range = m.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) v.push_back(it->second);
    // Sorted so that comparisons do not depend on the order in which the script printed the lines,
    // for example the order of entries inside a zip.
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace hub::testing_mail
