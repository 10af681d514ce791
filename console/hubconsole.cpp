// hubconsole: the console host. Loads the report plug-in as the operator console does, answers its
// handshake with a database session, and lists or opens its service.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/uConsoleGui.h"
#include "console/uConsoleHost.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/DateUtils.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {

// Printed as is for --help or -h, followed by exit status 0.
const char* const kHelp = R"(usage: hubconsole [OPTIONS] COMMAND

The operator console host for the statistical report plug-in. It loads the plug-in library with
dlopen, calls its exports as the console does, answers its handshake (version record, working
schema, database session) and opens its service window; the run command drives that window in
batch: tick reports, set any parameter control, run, print the summary.

Commands:
  info                 list the services of the plug-in with their attributes and the report
                       table as the console receives it (texts converted from Windows-1251)
  open                 open the service window on the database and list the reports the user
                       may run (the window's check list), then close the window
  controls             list every parameter control of the window: name, report (page), kind,
                       value now, enabled, what it accepts and its caption
  gui                  open the desktop console: its main window lists the plug-in's services
                       and their reports and opens the service window on the database; with
                       --screenshot it saves the drawn service window as a PNG picture and exits
  run                  tick the reports of --report, apply --set/--pick/--question in the order
                       given, run them and print the summary. Exit status: 0 when every report
                       was saved (or shown, or had no data), 1 when any was not saved, not
                       created or refused, the run did not start, or (with --send) the mail
                       server did not accept a message; 130 when cancelled (Ctrl-C)
  mail-folder          mail the files lying in --folder to --email in one message ("Reports.zip"
                       when the settings pack files); exit status 1 when it was not accepted

Connection and console:
  --lib PATH           the plug-in library (default: RepRedoRade_Hub.so beside hubconsole)
  --db PATH|URI        the processing centre's database: an SQLite file, or a PostgreSQL server as a
                       libpq URI (postgresql://user@host/dbname; the password from the URI, PGPASSWORD
                       or ~/.pgpass, never printed); needed by open, controls, run
  --user NAME          the login the session runs under (default: ADMIN)
  --schema NAME        the working schema the console lends (default: HUB)
  --service ID         the service id to ask for (default: the first of the plug-in's list)
  --access MODE        the console's rights string for the service's functions (default: empty)
  --console-version V  the console's file version (default: 5.2.0.0)
  --product-version V  the console's product version (default: 5.2)
  --standard 0|1       whether the console presents itself as standard (default: 1)
  --no-handshake       play a console that never answers the handshake
  --close-status N     what the console answers when a window closes (0 fine, 1 loading
                       error, 3 not found, other: unknown error)
  --lang ru|en         the interface language (default: ru)

Desktop options (gui):
  --screenshot FILE    save the service window as a PNG picture once it is drawn, then exit
  --page N             the report (0-30) whose parameter page the picture shows
                         hubconsole --db build/hub-demo.sqlite gui --screenshot window.png --page 18

Run options (run):
  --report REPORT      a report to tick, repeatable or comma-separated: its number (0-30), its
                       caption, its id, "all" for every report the user may run, or
                       "implemented" for those whose module the plug-in holds
                         --report 2 --report "Должники" --report all
  --set NAME=VALUE     set a control of any page by its name, as the operator would (the page's
                       rules run; a disabled control is refused). Check boxes take 1/0, radio
                       groups and lists the item index or caption, number edits a number, dates
                       YYYY-MM-DD[ HH:MM:SS], date pairs START..END
                         --set chbDebtorsGroupByClient=0 --set nedBeginRange=100
                         --set ScrollDateTime2=2026-11-01..2026-11-30
  --pick PANEL=KEYS    pick objects by key into a selection panel (or its list): comma-separated
                       keys, "all" for no restriction; enable the panel first
                         --set RadioGroupEmit=1 --pick edpEmit=2,3
                         --set chkGroupCln=1 --pick ClientGroupList=1,6
  --question R=Q[:F]   choose question Q (of questionnaire F) for report 10, 17 or 20
                         --question 10=1:1
  --from DATE          the period start (default: the window's initial period)
  --to DATE            the period end; a bare date means the end of that day
                         --from 2026-11-01 --to 2026-11-30
  --mode MODE          show (build and open with the viewer), save (default) or mail (save
                       into the recipient's dated folder below the send folder and queue it)
  --folder DIR         the folder reports are saved into (default: the configured one); in
                       mail mode the send folder (default: "SendRepFldr" of the settings)
  --email ADDR         mail mode: the recipient; repeatable, the ticked reports are prepared
                       once for every --email in the order given
  --send               mail mode: send the queue when the reports are prepared, one message per
                       recipient; what the server does not accept stays queued (exit status 1)
  --param NAME=VALUE   override a system parameter of the window for this run, repeatable:
                       E-MAIL&Srv, E-MAIL&Port (465: SMTPS), E-MAIL&ISPswrd (1: log in, only
                       over an encrypted connection), E-MAIL&Usr, E-MAIL&From, E-MAIL&Copy,
                       E-MAIL&Sbct, E-MAIL&Txt, E-MAIL&CAFile (trusted certificates), ...
  --password-env VAR   the mail password (E-MAIL&Wrd) from the environment variable VAR, so that
                       it appears on no command line
  --overwrite          overwrite a workbook of the same name (default: pick a new name:
                       Report.xlsx, Report0.xlsx, Report1.xlsx, ...)
  --viewer CMD         the viewer of --mode show, started without a shell (default: xdg-open)
  --yes                answer the window's questions with yes (default: no)
  --help               this text

Examples:
  hubconsole info
  hubconsole --db build/hub-demo.sqlite --user ADMIN open
  hubconsole --db build/hub-demo.sqlite controls
  hubconsole --db build/hub-demo.sqlite run --report all --folder Reports
  hubconsole --db build/hub-test.sqlite --user OPERATOR run --report 3 \
      --set RadioGroupDebtor=1 --set chbDebtorsShowManager=1 --folder /tmp/out
  hubconsole --console-version 4.0.0.9 --db hub.sqlite open     # a console too old: refused
  hubconsole --db hub.sqlite run --report 2 --mode mail --folder /tmp/send \
      --email client@example.org --email other@example.org --send \
      --param "E-MAIL&Srv=127.0.0.1" --param "E-MAIL&Port=2525" --param "E-MAIL&ISPswrd=0"
  MAILPW=... hubconsole --db hub.sqlite mail-folder --folder /tmp/send/client@example.org/2026-12-04 \
      --email client@example.org --param "E-MAIL&Srv=smtp.example.org" --param "E-MAIL&Port=587" \
      --param "E-MAIL&ISPswrd=1" --param "E-MAIL&Usr=reports" --password-env MAILPW
)";

// A window setting of the run command, applied in command-line order.
struct TAction {
    // Set, Pick and Question act on the window's controls and Param on its system parameters;
    // mail-folder applies only the Param ones.
    enum TKind { Set, Pick, Question, Param } Kind;
    // Trimmed; Value keeps everything after the first '=' untrimmed.
    std::string Name;
    std::string Value;
};

// Identity gathers the options that describe the console (schema, versions, standard, handshake,
// close status) and goes to TConsoleHost whole; Page stays -1 unless --page gives 0 to 30.
struct TOptions {
    std::string Command;
    std::vector<std::string> Reports;
    std::vector<TAction> Actions;
    std::string From, To, Mode = "save", Folder, Viewer;
    bool Overwrite = false;
    bool Yes = false;
    std::vector<std::string> Emails;
    bool Send = false;
    std::string PasswordEnv;
    std::string Library;
    std::string Database;
    std::string User = "ADMIN";
    std::string ServiceId;
    std::string AccessMode;
    std::string Language = "ru";
    std::string Screenshot;
    int Page = -1;
    console::TConsoleIdentity Identity;
};

// Usage errors end the process with status 2, apart from the 1 of a failed command; std::exit does
// not unwind the stack, so local objects such as an open window are not destroyed.
[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "hubconsole: %s\n", text.c_str());
    std::exit(2);
}

std::string ExecutableFolder() {
    std::error_code ec;
    // /proc/self/exe links to the running binary; when it cannot be read, "." is returned and the
    // default plug-in is looked for in the current folder.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    // Takes argv[i + 1] as the option's value and moves i past it; an option in last place with no
    // value fails.
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            Fail(std::string("option ") + argv[i] + " needs a value (see --help)");
        return argv[++i];
    };
    // Options and the command may come in any order; exactly one bare word is taken as the
    // command.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (arg == "--lib") {
            options.Library = value(i);
        } else if (arg == "--screenshot") {
            options.Screenshot = value(i);
        } else if (arg == "--page") {
            long long page = -1;
            std::string text = value(i);
            // The range 0 to 30 is the range of report numbers; text that is not a whole number
            // fails as well.
            if (!TryStrToInt(text, page) || page < 0 || page > 30)
                Fail("--page takes a report number from 0 to 30, not \"" + text + "\"");
            options.Page = static_cast<int>(page);
        } else if (arg == "--db") {
            options.Database = value(i);
        } else if (arg == "--user") {
            options.User = value(i);
        } else if (arg == "--schema") {
            options.Identity.SchemaName = value(i);
        } else if (arg == "--service") {
            options.ServiceId = value(i);
        } else if (arg == "--access") {
            options.AccessMode = value(i);
        } else if (arg == "--console-version") {
            options.Identity.FileVersion = value(i);
        } else if (arg == "--product-version") {
            options.Identity.ProductVersion = value(i);
        } else if (arg == "--standard") {
            std::string v = value(i);
            if (v != "0" && v != "1")
                Fail("--standard takes 0 or 1, not \"" + v + "\"");
            options.Identity.Standard = v == "1";
        } else if (arg == "--no-handshake") {
            options.Identity.AnswerHandshake = false;
        } else if (arg == "--close-status") {
            long long v = 0;
            std::string text = value(i);
            if (!TryStrToInt(text, v))
                Fail("--close-status takes a whole number, not \"" + text + "\"");
            options.Identity.CloseStatus = static_cast<int>(v);
        } else if (arg == "--lang") {
            options.Language = value(i);
        } else if (arg == "--report") {
            // "--report 2,all" adds "2" and "all"; blanks around the pieces and empty pieces are
            // dropped, and repeated options append.
            for (const std::string& r : SplitString(value(i), ','))
                if (!Trim(r).empty()) options.Reports.push_back(Trim(r));
        } else if (arg == "--set" || arg == "--pick" || arg == "--question" || arg == "--param") {
            std::string v = value(i);
            size_t eq = v.find('=');
            // The text is split at its first '=', so "a=b=c" gives name "a" and value "b=c"; an
            // empty name ("=x") fails. For --param the message quotes only the part before '='
            // (all of it when there is none), so a parameter's value is not echoed.
            if (eq == std::string::npos || eq == 0)
                Fail(arg + " takes NAME=VALUE, not \"" + (arg == "--param" ? v.substr(0, eq) : v) + "\" (see --help)");
            TAction::TKind kind = arg == "--set"    ? TAction::Set
                                  : arg == "--pick" ? TAction::Pick
                                  : arg == "--param" ? TAction::Param
                                                     : TAction::Question;
            // Kept in command-line order, the order CommandRun applies them in.
            options.Actions.push_back({kind, Trim(v.substr(0, eq)), v.substr(eq + 1)});
        } else if (arg == "--email") {
            options.Emails.push_back(Trim(value(i)));
        } else if (arg == "--send") {
            options.Send = true;
        } else if (arg == "--password-env") {
            options.PasswordEnv = value(i);
        } else if (arg == "--from") {
            options.From = value(i);
        } else if (arg == "--to") {
            options.To = value(i);
        } else if (arg == "--mode") {
            options.Mode = value(i);
            if (options.Mode != "show" && options.Mode != "save" && options.Mode != "mail")
                Fail("--mode takes show, save or mail, not \"" + options.Mode + "\"");
        } else if (arg == "--folder") {
            options.Folder = value(i);
        } else if (arg == "--overwrite") {
            options.Overwrite = true;
        } else if (arg == "--viewer") {
            options.Viewer = value(i);
        } else if (arg == "--yes") {
            options.Yes = true;
        } else if (!arg.empty() && arg[0] == '-') {
            Fail("unknown option \"" + arg + "\" (see --help)");
        } else if (options.Command.empty()) {
            options.Command = arg;
        } else {
            Fail("unexpected argument \"" + arg + "\" (see --help)");
        }
    }
    // These checks run after the loop, so they hold whatever order the options came in.
    if (options.Command.empty())
        Fail("no command given; commands: info, open, controls, gui, run, mail-folder (see --help)");
    // Only run is checked here; mail-folder needs exactly one --email and so gets a check of its
    // own.
    if ((!options.Emails.empty() || options.Send) && options.Command == "run" && options.Mode != "mail")
        Fail("--email and --send belong to --mode mail");
    if (options.Command == "mail-folder" && (options.Folder.empty() || options.Emails.size() != 1))
        Fail("mail-folder needs the folder and one recipient: --folder DIR --email ADDR");
    if (options.Library.empty())
        options.Library = ExecutableFolder() + "/RepRedoRade_Hub.so";
    return options;
}

// Texts of the report table come in Windows-1251; the terminal reads UTF-8.
std::string ForTerminal(const char* cp1251) {
    // A null pointer gives an empty text; each "\r\n" becomes a newline and eight spaces, so
    // continued lines sit indented under the report columns that CommandInfo prints.
    std::string text = Cp1251ToUtf8(cp1251 ? cp1251 : "");
    return StringReplaceAll(text, "\r\n", "\n        ");
}

// Calls only the plug-in's exports, so info needs no database and no window.
int CommandInfo(console::TPluginLibrary& plugin) {
    const char* const* services = plugin.GetServiceList();
    std::printf("plug-in: %s\n", plugin.Path().c_str());
    // The service list ends at its first null entry; a null list prints no services.
    for (int s = 0; services && services[s]; ++s) {
        console::ServiceAttribute attr{};
        plugin.GetServiceAttribute(&attr, services[s]);
        std::printf("service %d: %s\n  name:    %s\n  caption: %s\n  icon:    %s (handle %s)\n", s, services[s],
                    ForTerminal(attr.Name).c_str(), ForTerminal(attr.Caption).c_str(),
                    attr.IconName ? attr.IconName : "", attr.Icon ? "loaded" : "none");
        const console::TReportRecord* reports = plugin.GetReportList(services[s]);
        int count = 0;
        // The report table ends at the first record whose Id is null; its index r is the report
        // number.
        while (reports && reports[count].Id)
            ++count;
        std::printf("  reports: %d\n", count);
        for (int r = 0; r < count; ++r) {
            std::printf("  %2d  %s  %s\n", r, reports[r].Id, ForTerminal(reports[r].Caption).c_str());
            // The description is printed only when its raw Windows-1251 bytes differ from the
            // caption's.
            if (std::strcmp(reports[r].Caption, reports[r].Description) != 0)
                std::printf("        %s\n", ForTerminal(reports[r].Description).c_str());
        }
    }
    return 0;
}


// The window being run, for the interrupt key.
console::IServiceForm* volatile gRunningForm = nullptr;
// Set by the handler; CommandRun stops starting runs for further recipients and returns 130 when
// it is set.
volatile sig_atomic_t gInterrupted = 0;

// Installed only while RunReports runs, so gRunningForm is set whenever it can be called; it asks
// the window to stop rather than ending the process.
void OnInterrupt(int) {
    gInterrupted = 1;
    if (gRunningForm != nullptr) gRunningForm->RequestCancel();
}

// Counts the messages the window shows during a run (a run refused by its checks shows one).
class TCountingMessageBoxes : public TTerminalMessageBoxes {
public:
    using TTerminalMessageBoxes::TTerminalMessageBoxes;
    // Counted before showing, so CommandRun can tell from the counts before and after a run
    // whether that run showed any message.
    void Show(TMsgKind kind, const std::string& text, const std::string& caption) override {
        ++Count;
        TTerminalMessageBoxes::Show(kind, text, caption);
    }
    int Count = 0;
};

// Finds the list positions of a report given by number, caption or id; "all" gives every enabled one.
std::vector<int> ResolveReport(console::IServiceForm& form, const console::TReportRecord* table, const std::string& wanted,
                               const std::string& user) {
    std::vector<int> positions;
    // Both words are compared without case; "all" takes every enabled list entry, "implemented"
    // only the enabled ones whose module the plug-in holds.
    if (SameText(wanted, "all") || SameText(wanted, "implemented")) {
        for (int i = 0; i < form.ListCount(); ++i)
            if (form.ListEnabled(i) && (SameText(wanted, "all") || form.ListHasModule(i))) positions.push_back(i);
        return positions;
    }
    int number = -1;
    long long n = 0;
    // A number is taken as the report number directly; otherwise the plug-in table's ids and
    // converted captions are tried, then the window list's captions.
    if (TryStrToInt(wanted, n)) number = static_cast<int>(n);
    // Each search runs only while number is still unset, so the first match wins.
    for (int r = 0; number < 0 && table && table[r].Id; ++r)
        if (SameText(table[r].Id, wanted) || AnsiSameText(Cp1251ToUtf8(table[r].Caption), wanted)) number = r;
    for (int i = 0; number < 0 && i < form.ListCount(); ++i)
        if (AnsiSameText(form.ListCaption(i), wanted)) number = form.ListReportNumber(i);
    // Only a report that appears in the window's list resolves, as a one-element list of its
    // position.
    for (int i = 0; i < form.ListCount(); ++i)
        if (form.ListReportNumber(i) == number) return {i};
    std::string offered;
    for (int i = 0; i < form.ListCount(); ++i)
        offered += Format("\n  %2d  %s", form.ListReportNumber(i), form.ListCaption(i));
    // "--report 5" missing from the list fails as not offered to the user; "--report 40" or an
    // unknown caption fails as no such report; both messages list what is offered.
    if (number >= 0 && number <= 30)
        Fail("report " + std::to_string(number) + " is not offered to the user " + UpperCase(user) +
             "; the reports offered are:" + offered);
    Fail("there is no report \"" + wanted + "\"; give a number, a caption or an id of:" + offered);
}

TDateTime ParseDateOption(const std::string& option, const std::string& text, bool endOfDay) {
    TDateTime value = 0;
    // The ISO form is tried first, then StrToDateTime's own format.
    if (!TryIsoToDateTime(Trim(text), value) && !TryStrToDateTime(Trim(text), value))
        Fail(option + " takes a date YYYY-MM-DD or a date and time YYYY-MM-DD HH:MM:SS, not \"" + text + "\"");
    // Only --to passes endOfDay: "--to 2026-11-30" becomes the end of that day, while "2026-11-30
    // 12:00:00" is kept as given because it holds a ':'.
    if (endOfDay && Trim(text).find(':') == std::string::npos) value = EndOfTheDay(value);
    return value;
}

int CommandControls(console::IServiceForm& form) {
    std::printf("%-38s %4s  %-18s %-28s %s\n", "control", "page", "kind", "value", "enabled");
    // Each tab-separated line holds name, page, kind, value, enabled ("1"), what it accepts and
    // caption; lines with fewer than seven fields are skipped.
    for (const std::string& line : SplitString(form.ControlTable(), '\n')) {
        std::vector<std::string> f = SplitString(line, '\t');
        if (f.size() < 7) continue;
        std::printf("%-38s %4s  %-18s %-28s %s\n      %s; accepts %s\n", f[0].c_str(), f[1].c_str(), f[2].c_str(),
                    f[3].c_str(), f[4] == "1" ? "yes" : "no", f[6].c_str(), f[5].c_str());
    }
    return 0;
}

// The mail password from the environment variable of --password-env.
void ApplyPassword(console::IServiceForm& form, const TOptions& options) {
    // Without --password-env no password is set and the configured one stays.
    if (options.PasswordEnv.empty()) return;
    const char* word = std::getenv(options.PasswordEnv.c_str());
    if (word == nullptr)
        Fail("--password-env: the environment variable " + options.PasswordEnv + " is not set");
    // Called after the --param actions, so it overrides an E-MAIL&Wrd given by --param.
    form.SetSystemParam("E-MAIL&Wrd", word);
}

int CommandRun(console::IServiceForm& form, const console::TReportRecord* table, const TOptions& options,
               TCountingMessageBoxes& boxes) {
    if (options.Reports.empty()) Fail("run needs at least one --report (a number, caption, id or all)");
    // Every resolved position is ticked; repeated reports are ticked again and nothing is
    // unticked.
    for (const std::string& wanted : options.Reports)
        for (int position : ResolveReport(form, table, wanted, options.User)) form.SetListChecked(position, true);
    // Each step runs the page's rules, so an enabling --set has to come before the --pick or
    // --question that depends on it.
    for (const TAction& action : options.Actions) {
        if (action.Kind == TAction::Param) {
            form.SetSystemParam(action.Name.c_str(), action.Value.c_str());
        } else if (action.Kind == TAction::Set) {
            form.SetControl(action.Name.c_str(), action.Value.c_str());
        } else if (action.Kind == TAction::Pick) {
            form.PickKeys(action.Name.c_str(), action.Value.c_str());
        } else {
            long long report = 0;
            if (!TryStrToInt(action.Name, report))
                Fail("--question takes REPORT=QUESTION[:FORM] with a report number, not \"" + action.Name + "\"");
            // The value after '=', such as "1:1", goes to the window as text.
            form.PickQuestion(static_cast<int>(report), action.Value.c_str());
        }
    }
    // When only one bound is given, the other is the window's current one.
    if (!options.From.empty() || !options.To.empty()) {
        TDateTime start = options.From.empty() ? form.PeriodStart() : ParseDateOption("--from", options.From, false);
        TDateTime end = options.To.empty() ? form.PeriodEnd() : ParseDateOption("--to", options.To, true);
        form.SetPeriod(start, end);
    }
    std::string folder = options.Folder;
    if (!folder.empty()) {
        std::error_code ec;
        // A relative folder is made absolute against the current directory; if that fails the text
        // is passed as given, and an empty folder leaves the configured one.
        fs::path absolute = fs::absolute(folder, ec);
        if (!ec) folder = absolute.string();
    }
    // show is 0, mail 2, and save (the default) 1.
    int mode = options.Mode == "show" ? 0 : options.Mode == "mail" ? 2 : 1;
    // The third argument is true unless --overwrite, so by default an existing workbook keeps its
    // name and the new one gets another.
    form.SetOutput(mode, folder.c_str(), !options.Overwrite);
    if (!options.Viewer.empty()) form.SetViewer(options.Viewer.c_str());

    ApplyPassword(form, options);

    // Mail mode prepares the ticked reports once for every recipient; other modes run once.
    std::vector<std::string> recipients = options.Emails;
    // One empty recipient makes the other modes run exactly once without setting an address.
    if (recipients.empty()) recipients.push_back("");
    int failures = 0;
    bool stopped = false;
    for (size_t r = 0; r < recipients.size() && !gInterrupted; ++r) {
        // The address is set before each run, so that run's output is prepared for it.
        if (mode == 2 && !recipients[r].empty()) form.SetEMailAddress(recipients[r].c_str());
        // The run button ignores a press within a second of the last run's end (the clock counts
        // whole seconds), so the next recipient's run waits two.
        if (r > 0) usleep(2050 * 1000);
        int messagesBefore = boxes.Count;
        struct sigaction action {}, previous {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        // The Ctrl-C handler covers RunReports alone and the previous one is restored on the
        // normal and the exception path, so the window pointer is never left behind.
        sigaction(SIGINT, &action, &previous);
        gRunningForm = &form;
        try {
            form.RunReports();
        } catch (...) {
            gRunningForm = nullptr;
            sigaction(SIGINT, &previous, nullptr);
            throw;
        }
        gRunningForm = nullptr;
        sigaction(SIGINT, &previous, nullptr);

        std::string summary = form.SummaryText();
        if (!recipients[r].empty()) std::printf("\n%s:", recipients[r].c_str());
        std::printf("%s", summary.c_str());
        // Counts 2, 4 and 5 are summed as failures over all recipients; counts 0, 1 and 3 count as
        // delivered for the check below.
        failures += form.ResultCount(2) + form.ResultCount(4) + form.ResultCount(5);
        int done = form.ResultCount(0) + form.ResultCount(1) + form.ResultCount(3);
        // A run stopped by its checks shows a message and delivers nothing.
        if (done == 0 && boxes.Count > messagesBefore) stopped = true;
    }
    // An interrupt returns before sending, so nothing queued is sent.
    if (gInterrupted) return 130;
    int notSent = 0;
    if (options.Send) {
        // A non-zero count means some messages were not accepted; they stay queued and the exit
        // status becomes 1.
        notSent = form.SendPreparedReports();
        std::printf("\n%s", form.SendResultText());
    }
    if (mode == 2 && form.QueuedJobCount() > 0)
        std::printf("\nqueued, not sent: %d recipient(s); the prepared files stay in the send folder\n",
                    form.QueuedJobCount());
    // Also 1 when a run delivered nothing but showed a message, which a run refused by its checks
    // does.
    if (failures > 0 || stopped || notSent != 0) return 1;
    return 0;
}

// Mails the files of a folder to one address.
int CommandMailFolder(console::IServiceForm& form, const TOptions& options) {
    // Only --param actions apply; --set, --pick and --question are ignored here.
    for (const TAction& action : options.Actions)
        if (action.Kind == TAction::Param) form.SetSystemParam(action.Name.c_str(), action.Value.c_str());
    ApplyPassword(form, options);
    std::error_code ec;
    fs::path folder = fs::absolute(options.Folder, ec);
    // ParseOptions has ensured exactly one --email, so Emails[0] exists.
    int status = form.SendFolder((ec ? fs::path(options.Folder) : folder).string().c_str(), options.Emails[0].c_str());
    std::printf("%s", form.SendResultText());
    return status == 0 ? 0 : 1;
}

// Closes the window; the question about queued e-mail jobs is answered "no", so that the prepared
// files stay whatever --yes says.
void CloseKeepingPreparedFiles(console::IServiceForm& form) {
    // Answers No for the duration of Close only, and the previous boxes return on both paths.
    TTerminalMessageBoxes keep(TMsgAnswer::No);
    IMessageBoxes* previous = SetMessageBoxes(&keep);
    try {
        form.Close();
    } catch (...) {
        SetMessageBoxes(previous);
        throw;
    }
    SetMessageBoxes(previous);
}

} // namespace

int main(int argc, char** argv) {
    TOptions options = ParseOptions(argc, argv);
    TInterfaceLanguage language;
    if (!ParseInterfaceLanguage(options.Language, language))
        Fail("--lang takes ru or en, not \"" + options.Language + "\"");
    SetInterfaceLanguage(language);
    // Installed before the plug-in is loaded, so every message of every command passes through it
    // and answers Yes only with --yes.
    TCountingMessageBoxes boxes(options.Yes ? TMsgAnswer::Yes : TMsgAnswer::No);
    SetMessageBoxes(&boxes);
    try {
        console::TPluginLibrary plugin(options.Library);
        if (options.Command == "info")
            return CommandInfo(plugin);
        if (options.Command == "gui") {
            if (options.Database.empty()) Fail("gui needs the database: --db PATH");
            // The session uses the schema the console lends and the --user login.
            std::unique_ptr<db::TOraSession> session = db::OpenSession(
                {"sqlite", options.Database, options.Identity.SchemaName, options.User});
            console::TConsoleHost host(options.Identity, session.get());
            // The desktop window shows its own dialogs; the terminal's message boxes step aside.
            SetMessageBoxes(nullptr);
            console::TGuiOptions gui{options.ServiceId, options.AccessMode, options.Screenshot, options.Page};
            int status = console::RunConsoleGui(argc, argv, plugin, host, gui);
            SetMessageBoxes(&boxes);
            return status;
        }
        if (options.Command == "open" || options.Command == "controls" || options.Command == "run" ||
            options.Command == "mail-folder") {
            if (options.Database.empty())
                Fail(options.Command + " needs the database: --db PATH");
            std::unique_ptr<db::TOraSession> session = db::OpenSession(
                {"sqlite", options.Database, options.Identity.SchemaName, options.User});
            console::TConsoleHost host(options.Identity, session.get());
            const char* const* services = plugin.GetServiceList();
            // Without --service the first service of the plug-in's list is used.
            std::string serviceId = options.ServiceId.empty() ? services[0] : options.ServiceId;
            console::IServiceForm* form = plugin.InitServiceForm(serviceId.c_str(), options.AccessMode.c_str(), &host);
            // When no window is created there is nothing to close, and the status is 1.
            if (form == nullptr)
                return 1;
            int status = 0;
            try {
                // Shown before any command, so its list and controls exist when they are read.
                form->Show();
                if (options.Command == "open") {
                    std::printf("window: %s\nuser %s, schema %s: %d reports offered\n", form->Caption(),
                                UpperCase(options.User).c_str(), options.Identity.SchemaName.c_str(),
                                form->ListCount());
                    for (int i = 0; i < form->ListCount(); ++i)
                        std::printf("  [%d] report %2d  %s%s\n", i, form->ListReportNumber(i), form->ListCaption(i),
                                    form->ListEnabled(i) ? "" : "  (not available)");
                } else if (options.Command == "controls") {
                    status = CommandControls(*form);
                } else if (options.Command == "mail-folder") {
                    status = CommandMailFolder(*form, options);
                } else {
                    status = CommandRun(*form, plugin.GetReportList(serviceId.c_str()), options, boxes);
                }
            } catch (...) {
                // The first failure is the one to report: closing on a lost connection fails again.
                try {
                    // An error from Close is dropped, so the rethrow below reports the original
                    // one.
                    CloseKeepingPreparedFiles(*form);
                } catch (const std::exception&) {
                }
                throw;
            }
            // The normal path closes the window too, before the command's status is returned.
            CloseKeepingPreparedFiles(*form);
            return status;
        }
        // Fail exits with 2, so execution never falls out of the try block.
        Fail("unknown command \"" + options.Command + "\"; commands: info, open, controls, gui, run, mail-folder (see --help)");
    } catch (const std::exception& e) {
        // Failures while loading the plug-in, opening the session or running a command end here
        // with status 1.
        std::fprintf(stderr, "hubconsole: %s\n", e.what());
        return 1;
    }
}
