/*
 * Binds a service window to the console that starts it. The public constructor first runs
 * BindConsole, which sends a handshake message to the application's main window; while that send
 * runs, a temporary message window stores the console's version and session records in the
 * process-wide binding. Only after the console check passes and a session is known does the
 * private constructor build the base form on that schema and session. Close commits the session
 * and frees the window, and the destructor reports the close to the console.
 */
#include "FormReposit/uMainBaseForm.h"

#include "outside/db/OraComponents.h"
#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

// Splits "a.b.c.d" into numbers; false when a part is not a number.
bool ParseVersion(const std::string& text, std::vector<long long>& parts) {
    // A part that is not a number or is negative makes the whole version unparsable, and at least
    // one part is required.
    parts.clear();
    for (const std::string& part : SplitString(Trim(text), '.')) {
        long long v = 0;
        if (!TryStrToInt(part, v) || v < 0)
            return false;
        parts.push_back(v);
    }
    return !parts.empty();
}

// The binding taken by the constructor before the common construction runs: the handshake, then
// the console check.
const TConsoleBinding& BindConsole() {
    TConsoleBinding& binding = ConsoleBinding();
    if (!PerformConsoleHandshake())
        throw Exception(CaseMessageTxt(
            "TMainBaseForm.Create: консоль не ответила на запрос подключения (сообщение 2024); окно отчетов "
            "работает только на сессии консоли. Запустите сервис из стандартной консоли.",
            "TMainBaseForm.Create: the console did not answer the handshake (message 2024); the report window "
            "works only on the console's session. Start the service from a standard console."));
    // Throws unless the version record described a standard console that is new enough.
    CheckConsole(binding.Info);
    if (binding.Session == nullptr)
        throw Exception(CaseMessageTxt("TMainBaseForm.Create: консоль не передала сессию базы данных.",
                                       "TMainBaseForm.Create: the console did not pass its database session."));
    return binding;
}

} // namespace

int CompareVersions(const std::string& a, const std::string& b) {
    std::vector<long long> x, y;
    bool okX = ParseVersion(a, x), okY = ParseVersion(b, y);
    // An unparsable version ranks below any parsable one, and two unparsable ones are equal: ("x",
    // "1") gives -1.
    if (!okX || !okY)
        return okX == okY ? 0 : (okX ? 1 : -1);
    size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

TConsoleBinding& ConsoleBinding() {
    static TConsoleBinding binding;
    return binding;
}

// Clears HandshakeDone with the rest, so the next PerformConsoleHandshake asks the console again.
void ResetConsoleBinding() { ConsoleBinding() = TConsoleBinding(); }

LRESULT TApplicationMessaging::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != console::WM_CONSOLE_VERSION && msg != console::WM_CONSOLE_SESSION)
        return TMessageWindow::WndProc(msg, wParam, lParam);
    // Records count only when wParam is the application main window, and only while a handshake is
    // running.
    if (static_cast<HWND>(wParam) != ApplicationMainWindow())
        return 0;
    if (!InHandshake)
        return console::kOutsideHandshake;
    TConsoleBinding& binding = ConsoleBinding();
    if (msg == console::WM_CONSOLE_VERSION) {
        const auto* record = reinterpret_cast<const console::TConsoleVersionRecord*>(lParam);
        if (record == nullptr)
            return console::kHandshakeRefused;
        TConsoleInfo& info = binding.Info;
        info.IsStandardConsole = record->IsStandardConsole != 0;
        // Null strings in the record become empty strings; item 2 is then checked as the file
        // version.
        for (int i = 0; i < 6; ++i)
            info.FileVerInfo.Items[i] = record->FileVerInfo[i] ? record->FileVerInfo[i] : "";
        info.VersionOk = CompareVersions(info.RequiredVersion, info.FileVerInfo.FileVersion()) <= 0;
        // A non-standard console is refused even though its information has been stored.
        return info.IsStandardConsole ? console::kHandshakeOk : console::kHandshakeRefused;
    }
    const auto* record = reinterpret_cast<const console::TConsoleSessionRecord*>(lParam);
    if (record == nullptr || record->SchemaName == nullptr || record->Session == nullptr)
        return console::kHandshakeRefused;
    binding.SchemaName = record->SchemaName;
    binding.Session = record->Session;
    return console::kHandshakeOk;
}

bool PerformConsoleHandshake() {
    TConsoleBinding& binding = ConsoleBinding();
    // A successful handshake is never repeated; a failed one leaves HandshakeDone false, so a
    // later call tries again.
    if (binding.HandshakeDone)
        return true;
    TApplicationMessaging messaging;
    messaging.InHandshake = true;
    LRESULT answer = console::kOutsideHandshake;
    // Without a main window, or when it is the temporary window itself, the answer stays
    // kOutsideHandshake and the handshake fails.
    if (ApplicationMainWindow() != messaging.Handle() && ApplicationMainWindow() != 0)
        answer = SendMessage(ApplicationMainWindow(), console::WM_CONSOLE_HANDSHAKE, messaging.Handle(),
                             console::WM_CONSOLE_HANDSHAKE);
    messaging.InHandshake = false;
    binding.HandshakeDone = answer == console::kHandshakeOk;
    return binding.HandshakeDone;
}

void CheckConsole(const TConsoleInfo& info) {
    if (info.IsStandardConsole && info.VersionOk)
        return;
    // A non-standard console gets the fixed bilingual text; a standard but older one gets the
    // resource text with its file, product and required versions.
    if (!info.IsStandardConsole)
        throw Exception("TMainBaseForm.CheckConsole: " +
                        CaseMessageTxt("Проверка версии консоли", "Check console version") + "\r\n" +
                        CaseMessageTxt("\"TMainBaseForm\" - запускается только из стандартной консоли с версией "
                                       "файла не менее 4.0.1.0 !",
                                       "\"TMainBaseForm\" - is started only from a standard console with the file "
                                       "version of not less than 4.0.1.0!"));
    throw Exception("TMainBaseForm.CheckConsole: " + TranslateAplText(rstrConsole) + ": " +
                    TranslateAplText(rstrCheckVer) + "\r\n" +
                    Format(TranslateAplText(rstr_fmt_FileVer).c_str(), info.FileVerInfo.FileVersion().c_str()) +
                    ";" +
                    Format(TranslateAplText(rstr_fmt_ProductVer).c_str(),
                           info.FileVerInfo.ProductVersion().c_str()) +
                    ";\r\n" +
                    Format(TranslateAplText(rstr_fmtmsg_IsNecessaryConsoleFileVer).c_str(),
                           info.RequiredVersion.c_str()) +
                    "\r\n");
}

// BindConsole runs in the delegating call, before TBaseForm is built, so a failed handshake or
// check throws before any form state exists.
TMainBaseForm::TMainBaseForm(const std::string& accessMode, console::IConsoleCallback* consoleCallback,
                             const std::string& serviceId, const std::string& iconName)
    : TMainBaseForm(BindConsole(), accessMode, consoleCallback, serviceId, iconName) {}

TMainBaseForm::TMainBaseForm(const TConsoleBinding& binding, const std::string& accessMode,
                             console::IConsoleCallback* consoleCallback, const std::string& serviceId,
                             const std::string& iconName)
    : TBaseForm(binding.SchemaName, binding.Session, accessMode), serviceId_(serviceId),
      consoleCallback_(consoleCallback), freeOnClose_(true), iconName_(iconName) {}

TMainBaseForm::~TMainBaseForm() {
    if (consoleCallback_ == nullptr)
        return;
    // Status 1 shows the loading error, 3 the not-found text, any other nonzero the unknown error,
    // and 0 nothing.
    int status = consoleCallback_->ServiceNotify(0, serviceId_.c_str(), 1);
    std::string text;
    if (status == 1)
        text = TranslateAplText(rstrErrorOfLoading);
    else if (status == 3)
        text = TranslateAplText(rstr_stt_NotFound);
    else if (status != 0)
        text = TranslateAplText(rstrUnknownError);
    if (!text.empty())
        ShowError(Format(TranslateAplText(rstr_fmt_AplService).c_str(), TBaseForm::Caption().c_str()) + "\r\n" +
                      text,
                  "TMainBaseForm.Destroy");
}

void TMainBaseForm::Close() {
    // A refused FormCloseQuery leaves the window open and the session uncommitted.
    if (!FormCloseQuery())
        return;
    FormClose();
    if (Session() != nullptr)
        Session()->Commit();
    // freeOnClose_ is always true from the constructor, so the object must not be used after Close
    // returns.
    if (freeOnClose_)
        delete this;
}

} // namespace hub
