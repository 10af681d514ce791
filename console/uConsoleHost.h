// The console host: plays the operator console for the plug-in. It loads the library by path,
// calls its exports, answers the handshake with its version, schema and database session, owns the
// service windows it opens and is told when they close.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/console/ConsoleIntf.h"
#include "outside/rtl/Messaging.h"

namespace hub::db {
class TOraSession;
}

namespace hub::console {

// How the host presents itself to the plug-in.
struct TConsoleIdentity {
    bool Standard = true;
    std::string FileVersion = "5.2.0.0";
    std::string ProductVersion = "5.2";
    std::string SchemaName = "HUB";
    bool AnswerHandshake = true; // false plays a host that never answers message 2024
    int CloseStatus = 0;         // what the callback answers when a window closes
};

// The plug-in library loaded with dlopen, with its four exports.
class TPluginLibrary {
public:
    // Loads the library; throws Exception naming the path and the loader's reason, or the missing export.
    explicit TPluginLibrary(const std::string& path);
    ~TPluginLibrary();
    TPluginLibrary(const TPluginLibrary&) = delete;
    TPluginLibrary& operator=(const TPluginLibrary&) = delete;

    const std::string& Path() const { return path_; }
    TGetServiceList GetServiceList = nullptr;
    TGetServiceAttribute GetServiceAttribute = nullptr;
    TGetReportList GetReportList = nullptr;
    TInitServiceForm InitServiceForm = nullptr;

private:
    std::string path_;
    void* handle_ = nullptr;
};

// The console's main window and callback object.
class TConsoleHost : public TMessageWindow, public IConsoleCallback {
public:
    TConsoleHost(TConsoleIdentity identity, db::TOraSession* session);
    ~TConsoleHost() override;

    // Answers message 2024 by sending the version record (2025) and the schema and session (2026)
    // to the plug-in's hidden window.
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Told when a service window closes; answers the configured status.
    int ServiceNotify(int code, const char* serviceId, int kind) override;

    const TConsoleIdentity& Identity() const { return identity_; }
    // How many times the plug-in asked for the handshake, and the answers the plug-in gave.
    int HandshakeRequests = 0;
    LRESULT VersionAnswer = 0;
    LRESULT SessionAnswer = 0;
    // The close notifications received: the service ids.
    std::vector<std::string> Notifications;

private:
    TConsoleIdentity identity_;
    db::TOraSession* session_;
};

} // namespace hub::console
