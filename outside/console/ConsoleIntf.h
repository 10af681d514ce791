// What the operator console and a service plug-in exchange: the export signatures, the handshake
// messages and their records, and the console's callback object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "outside/rtl/Messaging.h"

namespace hub::db {
class TOraSession;
}

namespace hub::console {

// Handshake messages.
inline constexpr UINT WM_CONSOLE_HANDSHAKE = 2024; // plug-in -> console main window; wParam = hidden window
inline constexpr UINT WM_CONSOLE_VERSION = 2025;   // console -> hidden window; lParam = TConsoleVersionRecord*
inline constexpr UINT WM_CONSOLE_SESSION = 2026;   // console -> hidden window; lParam = TConsoleSessionRecord*
inline constexpr LRESULT kHandshakeOk = -12345678;
inline constexpr LRESULT kHandshakeRefused = 12345678;
inline constexpr LRESULT kOutsideHandshake = -1;

// The console's version record: byte 0 is the standard-console flag; from byte 12 six strings:
// 0 company, 1 description, 2 file version, 3 internal name, 4 product version, 5 product name.
#pragma pack(push, 1)
struct TConsoleVersionRecord {
    uint8_t IsStandardConsole;
    uint8_t Reserved[11];
    const char* FileVerInfo[6];
};
#pragma pack(pop)
static_assert(offsetof(TConsoleVersionRecord, FileVerInfo) == 12);

// The working schema and the console's database session, lent to the plug-in.
struct TConsoleSessionRecord {
    const char* SchemaName;
    hub::db::TOraSession* Session;
};

// The console's callback object; its first operation is told when a service window closes.
// Answers: 0 fine, 1 loading error, 3 not found, anything else unknown error.
class IConsoleCallback {
public:
    virtual int ServiceNotify(int code, const char* serviceId, int kind) = 0;

protected:
    ~IConsoleCallback() = default;
};

// A service attribute record filled by GetServiceAttribute.
struct ServiceAttribute {
    const char* Name;
    const char* Caption;
    intptr_t Icon;
    const char* IconName;
};

// A report record of the table returned by GetReportList (Windows-1251 texts).
struct TReportRecord {
    const char* Id;
    const char* Caption;
    const char* Description;
};

// The service window as the console holds it: it owns the window after InitServiceForm and
// closes it through Close (which stores the window's state, commits the session and frees it).
class IServiceForm {
public:
    virtual ~IServiceForm() = default;
    virtual const char* Caption() const = 0;
    virtual void Close() = 0;
    // The window's list of reports the operator may run (UTF-8 captions), for hosts without a display.
    virtual int ListCount() const = 0;
    virtual const char* ListCaption(int position) const = 0;
    virtual int ListReportNumber(int position) const = 0;

    // --- what a host without a display (the batch front end) drives the window with ---
    // Every operation that refuses a value throws hub::Exception whose text names the value and
    // lists what is accepted; texts returned stay valid until the next call on the window.
    // Shows the window: selects the first report, sets the initial period and the output folders.
    virtual void Show() = 0;
    virtual bool ListChecked(int position) const = 0;
    virtual bool ListEnabled(int position) const = 0;
    // Whether the library holds the module of the item's report (as the page is set now).
    virtual bool ListHasModule(int position) = 0;
    // Ticks or unticks a list item (a disabled item cannot be ticked).
    virtual void SetListChecked(int position, bool checked) = 0;
    // The parameter controls, one line each: name, page (report number), kind, value, "1"/"0"
    // enabled, what the control accepts, caption; fields separated by tabs.
    virtual const char* ControlTable() = 0;
    // Sets a control of any page by its name, as the operator's input would (its rules run).
    virtual void SetControl(const char* name, const char* value) = 0;
    // Picks the objects of the given keys (comma-separated; "all" or "" for no restriction) into a
    // selection panel, named by the panel or by its list.
    virtual void PickKeys(const char* panelOrList, const char* keys) = 0;
    // Chooses the question of a questionnaire report (10, 17 or 20): "QUESTION" or "QUESTION:FORM";
    // "" forgets the choice.
    virtual void PickQuestion(int report, const char* key) = 0;
    virtual void SetPeriod(double start, double end) = 0;
    virtual double PeriodStart() = 0;
    virtual double PeriodEnd() = 0;
    // Output: mode 0 show, 1 save, 2 prepare for e-mail; the folder of mode 1 ("" keeps the
    // configured one); whether an existing file is kept (a new name is chosen) or overwritten.
    virtual void SetOutput(int mode, const char* folder, bool newFileName) = 0;
    // The viewer of mode 0: program and arguments separated by blanks, started without a shell.
    virtual void SetViewer(const char* command) = 0;
    // One press of the run button.
    virtual void RunReports() = 0;
    // Lines of result list 0 general, 1 saved, 2 not saved, 3 no data, 4 not created, 5 refused.
    virtual int ResultCount(int list) = 0;
    virtual const char* ResultLine(int list, int index) = 0;
    // The summary of the last run as one text (lines separated by "\n").
    virtual const char* SummaryText() = 0;
    // Asks the running modules to stop at their next progress check (the interrupt key).
    virtual void RequestCancel() = 0;

    // --- e-mail (output mode 2) ---
    // The recipient of the reports the next run prepares (the fixed address of the e-mail mode).
    virtual void SetEMailAddress(const char* address) = 0;
    // Overrides a system parameter of the window's collection ("E-MAIL&Srv", "E-MAIL&Port", ...),
    // adding it when absent; the value is never shown back.
    virtual void SetSystemParam(const char* name, const char* value) = 0;
    // Recipients with prepared reports in the process's queue.
    virtual int QueuedJobCount() = 0;
    // Sends the queue without asking: one message per recipient. Returns the number of recipients
    // whose message the server did not accept (they stay queued), -1 when there was nothing to send;
    // the outcome lines are in SendResultText.
    virtual int SendPreparedReports() = 0;
    // Mails the files lying in a folder to an address in one message; 0 when the server accepted it.
    virtual int SendFolder(const char* folder, const char* address) = 0;
    // The lines of the last send (one a recipient, "\n"-separated).
    virtual const char* SendResultText() = 0;
};

// The exports, as the console looks them up.
using TGetServiceList = const char* const* (*)();
using TGetServiceAttribute = void (*)(ServiceAttribute* attr, const char* serviceId);
using TGetReportList = const TReportRecord* (*)(const char* serviceId);
// The AccessMode string is passed as a zero-terminated text; the result is the service window,
// or null when the service id is unknown.
using TInitServiceForm = IServiceForm* (*)(const char* serviceId, const char* accessMode, IConsoleCallback* callback);

} // namespace hub::console
