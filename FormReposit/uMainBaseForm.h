// The service window base: the console check, the handshake that brings the console's version,
// schema and session, the window's identity and the close notification to the console.
#pragma once

#include <string>

#include "FormReposit/uBaseForm.h"
#include "outside/console/ConsoleIntf.h"
#include "outside/rtl/Messaging.h"

namespace hub {

// Six strings of the console's version information; [2] is the file version, [4] the product version.
struct TFileVerInfo {
    std::string Items[6];
    const std::string& FileVersion() const { return Items[2]; }
    const std::string& ProductVersion() const { return Items[4]; }
};

// What the console told about itself, kept once per process.
struct TConsoleInfo {
    bool IsStandardConsole = false;
    std::string RequiredVersion = "4.0.1.0";
    bool VersionOk = false;
    TFileVerInfo FileVerInfo;
};

// Compares dotted version numbers part by part as numbers ("10.0.0.0" is newer than "4.0.1.0");
// missing parts count as 0, a part that is not a number makes the version the lowest.
int CompareVersions(const std::string& a, const std::string& b);

// The process-wide console binding (handshake result).
struct TConsoleBinding {
    bool HandshakeDone = false;
    TConsoleInfo Info;
    std::string SchemaName;
    db::TOraSession* Session = nullptr;
};
TConsoleBinding& ConsoleBinding();
// Forgets the handshake (tests that play several consoles in one process).
void ResetConsoleBinding();

// The hidden message window of the handshake: stores what the console sends with 2025 and 2026.
class TApplicationMessaging : public TMessageWindow {
public:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool InHandshake = false;
};

// Performs the handshake once per process; later calls reuse its result. True when it is done.
bool PerformConsoleHandshake();

// Raises the console-check exception unless the console is standard and new enough.
void CheckConsole(const TConsoleInfo& info);

class TMainBaseForm : public TBaseForm, public console::IServiceForm {
public:
    // The service-window constructor: checks the console, binds the console's schema and session
    // (handshake), runs the common construction and stores the identity.
    TMainBaseForm(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                  const std::string& serviceId, const std::string& iconName);
    ~TMainBaseForm() override;

    const std::string& ServiceId() const { return serviceId_; }
    console::IConsoleCallback* ConsoleCallback() const { return consoleCallback_; }
    bool FreeOnClose() const { return freeOnClose_; }
    const std::string& IconName() const { return iconName_; }

    // console::IServiceForm
    const char* Caption() const override { return TBaseForm::Caption().c_str(); }
    // Closes the window: the window's closing step, the session's commit, then the window frees itself.
    void Close() override;

protected:
    // The window's own closing step (stores its state); may refuse by returning false.
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose() {}

private:
    // The common construction on the console's binding, taken once (check and handshake first).
    TMainBaseForm(const TConsoleBinding& binding, const std::string& accessMode,
                  console::IConsoleCallback* consoleCallback, const std::string& serviceId,
                  const std::string& iconName);

    std::string serviceId_;
    console::IConsoleCallback* consoleCallback_ = nullptr;
    bool freeOnClose_ = false;
    std::string iconName_;
};

} // namespace hub
