/*
 * Loads the plug-in with dlopen and resolves its four required exports. It also implements the
 * console's message window and callback. The constructor makes the window the application main
 * window. WndProc answers the plug-in's handshake message by sending it a version record and then
 * a schema and session record. ServiceNotify records each closed service. Counters and answers
 * stay in public fields for callers to inspect.
 */
#include "console/uConsoleHost.h"

#include <dlfcn.h>

#include "outside/rtl/SysUtils.h"

namespace hub::console {

TPluginLibrary::TPluginLibrary(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        // dlerror may return null, and then the message says "unknown reason".
        throw Exception("cannot load the plug-in \"" + path + "\": " + (reason ? reason : "unknown reason"));
    }
    auto need = [&](const char* name) {
        void* symbol = dlsym(handle_, name);
        if (symbol == nullptr) {
            // A missing export unloads the library before throwing, because a destructor does not
            // run for a constructor that throws.
            dlclose(handle_);
            handle_ = nullptr;
            throw Exception("the plug-in \"" + path + "\" does not export " + name);
        }
        return symbol;
    };
    GetServiceList = reinterpret_cast<TGetServiceList>(need("GetServiceList"));
    GetServiceAttribute = reinterpret_cast<TGetServiceAttribute>(need("GetServiceAttribute"));
    GetReportList = reinterpret_cast<TGetReportList>(need("GetReportList"));
    InitServiceForm = reinterpret_cast<TInitServiceForm>(need("InitServiceForm"));
}

TPluginLibrary::~TPluginLibrary() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

TConsoleHost::TConsoleHost(TConsoleIdentity identity, db::TOraSession* session)
    : identity_(std::move(identity)), session_(session) {
    // The destructor clears the main-window registration only while it still names this window, so
    // a newer host's registration survives.
    SetApplicationMainWindow(Handle());
}

TConsoleHost::~TConsoleHost() {
    if (ApplicationMainWindow() == Handle())
        SetApplicationMainWindow(0);
}

LRESULT TConsoleHost::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_CONSOLE_HANDSHAKE)
        return TMessageWindow::WndProc(msg, wParam, lParam);
    ++HandshakeRequests;
    // With AnswerHandshake off, the request is still counted, but nothing is sent and 0 is
    // returned.
    if (!identity_.AnswerHandshake)
        return 0;
    HWND pluginWindow = static_cast<HWND>(wParam);
    const std::string empty;
    const char* info[6] = {"Processing centre", "Operator console", identity_.FileVersion.c_str(),
                           "hubconsole",        identity_.ProductVersion.c_str(), "Operator console"};
    TConsoleVersionRecord version{};
    version.IsStandardConsole = identity_.Standard ? 1 : 0;
    for (int i = 0; i < 6; ++i)
        version.FileVerInfo[i] = info[i];
    // Both records are built on this stack frame and sent in this order, version before session.
    // Each answer is kept in VersionAnswer and SessionAnswer.
    VersionAnswer = SendMessage(pluginWindow, WM_CONSOLE_VERSION, Handle(), reinterpret_cast<LPARAM>(&version));
    TConsoleSessionRecord sessionRecord{identity_.SchemaName.c_str(), session_};
    SessionAnswer =
        SendMessage(pluginWindow, WM_CONSOLE_SESSION, Handle(), reinterpret_cast<LPARAM>(&sessionRecord));
    return kHandshakeOk;
}

int TConsoleHost::ServiceNotify(int code, const char* serviceId, int kind) {
    // A null service id is stored as an empty string, and every notification is answered with the
    // configured CloseStatus.
    Notifications.emplace_back(serviceId ? serviceId : "");
    return identity_.CloseStatus;
}

} // namespace hub::console
