#include "plugin/RepRedoRade_Hub.h"

#include "outside/rtl/Dialogs.h"
#include "outside/rtl/SysUtils.h"
#include "outside/rtl/Texts.h"
#include "outside/texts/uResourcePack.h"
#include "plugin/uRedoRade_Hub.h"
#include "plugin/uReportCatalog.h"
#include "plugin/view/uRedoRade_HubView.h"

namespace hub {

namespace {

// The service table, with the console's Windows-1251 texts; built once when the library loads.
struct TServiceTable {
    std::string Name = Utf8ToCp1251(kServiceName);
    std::string Caption = Utf8ToCp1251(kServiceName);
    const char* List[2] = {kServiceId, nullptr};
    // The loaded group icon; its address serves as the icon handle.
    struct TIcon {
        const char* Name = kServiceIconName;
    } Icon;
};

TServiceTable& ServiceTable() {
    static TServiceTable table;
    return table;
}

void ShowServiceNotFound(const char* serviceId) {
    ShowError(Format(TranslateAplText(rstr_fmtmsg_ServiceIsNotFound).c_str(), serviceId ? serviceId : ""), "");
}

// Loading the library widens the process-wide short date format to a four-digit year.
__attribute__((constructor)) void OnLibraryLoad() {
    TFormatSettings& fs = FormatSettings();
    fs.ShortDateFormat = RewriteShortDateFormat(fs.ShortDateFormat, fs.DateSeparator);
    RegisterResourcePack();
    ServiceTable();
    ReportTable();
}

} // namespace

int FindService(const char* serviceId) {
    if (serviceId == nullptr)
        return -1;
    const char* const* list = ServiceTable().List;
    for (int i = 0; list[i] != nullptr; ++i)
        if (SameText(list[i], serviceId))
            return i;
    return -1;
}

} // namespace hub

using namespace hub;

const char* const* GetServiceList() { return ServiceTable().List; }

void GetServiceAttribute(console::ServiceAttribute* attr, const char* serviceId) {
    int index = FindService(serviceId);
    if (index < 0) {
        ShowServiceNotFound(serviceId);
        index = 0;
    }
    if (attr == nullptr)
        return;
    TServiceTable& table = ServiceTable();
    attr->Name = table.Name.c_str();
    attr->Caption = table.Caption.c_str();
    attr->Icon = reinterpret_cast<intptr_t>(&table.Icon);
    attr->IconName = table.Icon.Name;
}

const console::TReportRecord* GetReportList(const char* serviceId) {
    if (FindService(serviceId) < 0) {
        ShowServiceNotFound(serviceId);
        return nullptr;
    }
    return ReportTable();
}

console::IServiceForm* InitServiceForm(const char* serviceId, const char* accessMode,
                                       console::IConsoleCallback* consoleCallback) {
    int index = FindService(serviceId);
    if (index < 0) {
        ShowServiceNotFound(serviceId);
        return nullptr;
    }
    // The library keeps its own copy of the rights string for the duration of the call.
    std::string mode = accessMode ? accessMode : "";
    try {
        auto* form = new TRedoRade_Hub(mode, consoleCallback, ServiceTable().List[index], kServiceIconName);
        form->SetCaption(kServiceName);
        // A console that runs a desktop application gets the window as a real window; any other
        // host drives the same window without one.
        AttachDesktopView(*form);
        return form;
    } catch (const EAssertionFailed&) {
        throw;
    } catch (const ETerminated&) {
        throw;
    } catch (const std::exception& e) {
        // Only exception types of the shared run-time library cross to the console: a type whose
        // code lives in this library would vanish with it when the console unloads the library.
        throw Exception(e.what());
    }
}
