// hubconsole: the console host. Loads the report plug-in as the operator console does, answers its
// handshake with a database session, and lists or opens its service.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/uConsoleHost.h"
#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"

namespace fs = std::filesystem;
using namespace hub;

namespace {

const char* const kHelp = R"(usage: hubconsole [OPTIONS] COMMAND

The operator console host for the statistical report plug-in. It loads the plug-in library with
dlopen, calls its exports as the console does, answers its handshake (version record, working
schema, database session) and opens its service window.

Commands:
  info                 list the services of the plug-in with their attributes and the report
                       table as the console receives it (texts converted from Windows-1251)
  open                 open the service window on the database and list the reports the user
                       may run (the window's check list), then close the window

Options:
  --lib PATH           the plug-in library (default: RepRedoRade_Hub.so beside hubconsole)
  --db PATH            the processing centre's database file (SQLite); needed by open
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
  --help               this text

Examples:
  hubconsole info
  hubconsole --db build/hub-demo.sqlite --user ADMIN open
  hubconsole --console-version 4.0.0.9 --db hub.sqlite open     # a console too old: refused
)";

struct TOptions {
    std::string Command;
    std::string Library;
    std::string Database;
    std::string User = "ADMIN";
    std::string ServiceId;
    std::string AccessMode;
    std::string Language = "ru";
    console::TConsoleIdentity Identity;
};

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "hubconsole: %s\n", text.c_str());
    std::exit(2);
}

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            Fail(std::string("option ") + argv[i] + " needs a value (see --help)");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (arg == "--lib") {
            options.Library = value(i);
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
        } else if (!arg.empty() && arg[0] == '-') {
            Fail("unknown option \"" + arg + "\" (see --help)");
        } else if (options.Command.empty()) {
            options.Command = arg;
        } else {
            Fail("unexpected argument \"" + arg + "\" (see --help)");
        }
    }
    if (options.Command.empty())
        Fail("no command given; commands: info, open (see --help)");
    if (options.Library.empty())
        options.Library = ExecutableFolder() + "/RepRedoRade_Hub.so";
    return options;
}

// Texts of the report table come in Windows-1251; the terminal reads UTF-8.
std::string ForTerminal(const char* cp1251) {
    std::string text = Cp1251ToUtf8(cp1251 ? cp1251 : "");
    return StringReplaceAll(text, "\r\n", "\n        ");
}

int CommandInfo(console::TPluginLibrary& plugin) {
    const char* const* services = plugin.GetServiceList();
    std::printf("plug-in: %s\n", plugin.Path().c_str());
    for (int s = 0; services && services[s]; ++s) {
        console::ServiceAttribute attr{};
        plugin.GetServiceAttribute(&attr, services[s]);
        std::printf("service %d: %s\n  name:    %s\n  caption: %s\n  icon:    %s (handle %s)\n", s, services[s],
                    ForTerminal(attr.Name).c_str(), ForTerminal(attr.Caption).c_str(),
                    attr.IconName ? attr.IconName : "", attr.Icon ? "loaded" : "none");
        const console::TReportRecord* reports = plugin.GetReportList(services[s]);
        int count = 0;
        while (reports && reports[count].Id)
            ++count;
        std::printf("  reports: %d\n", count);
        for (int r = 0; r < count; ++r) {
            std::printf("  %2d  %s  %s\n", r, reports[r].Id, ForTerminal(reports[r].Caption).c_str());
            if (std::strcmp(reports[r].Caption, reports[r].Description) != 0)
                std::printf("        %s\n", ForTerminal(reports[r].Description).c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options = ParseOptions(argc, argv);
    TInterfaceLanguage language;
    if (!ParseInterfaceLanguage(options.Language, language))
        Fail("--lang takes ru or en, not \"" + options.Language + "\"");
    SetInterfaceLanguage(language);
    TTerminalMessageBoxes boxes(TMsgAnswer::No);
    SetMessageBoxes(&boxes);
    try {
        console::TPluginLibrary plugin(options.Library);
        if (options.Command == "info")
            return CommandInfo(plugin);
        if (options.Command == "open") {
            if (options.Database.empty())
                Fail("open needs the database: --db PATH");
            std::unique_ptr<db::TOraSession> session = db::OpenSession(
                {"sqlite", options.Database, options.Identity.SchemaName, options.User});
            console::TConsoleHost host(options.Identity, session.get());
            const char* const* services = plugin.GetServiceList();
            std::string serviceId = options.ServiceId.empty() ? services[0] : options.ServiceId;
            console::IServiceForm* form = plugin.InitServiceForm(serviceId.c_str(), options.AccessMode.c_str(), &host);
            if (form == nullptr)
                return 1;
            std::printf("window: %s\nuser %s, schema %s: %d reports offered\n", form->Caption(),
                        UpperCase(options.User).c_str(), options.Identity.SchemaName.c_str(), form->ListCount());
            for (int i = 0; i < form->ListCount(); ++i)
                std::printf("  [%d] report %2d  %s\n", i, form->ListReportNumber(i), form->ListCaption(i));
            form->Close();
            return 0;
        }
        Fail("unknown command \"" + options.Command + "\"; commands: info, open (see --help)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hubconsole: %s\n", e.what());
        return 1;
    }
}
