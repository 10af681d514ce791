// The plug-in's boundary: the four exports the console calls, the service table and the
// library's own service id.
#pragma once

#include <string>

#include "outside/console/ConsoleIntf.h"

#define HUB_EXPORT extern "C" __attribute__((visibility("default")))

HUB_EXPORT const char* const* GetServiceList();
HUB_EXPORT void GetServiceAttribute(hub::console::ServiceAttribute* attr, const char* serviceId);
HUB_EXPORT const hub::console::TReportRecord* GetReportList(const char* serviceId);
HUB_EXPORT hub::console::IServiceForm* InitServiceForm(const char* serviceId, const char* accessMode,
                                                        hub::console::IConsoleCallback* consoleCallback);

namespace hub {

inline constexpr const char* kServiceId = "DA178F2B-5155-474E-B06C-4F290928CD18";
inline constexpr const char* kServiceName = "Статистические отчеты"; // UTF-8; the console gets Windows-1251
inline constexpr const char* kServiceIconName = "ICON1";

// Index of the service whose id equals the given one ignoring case; -1 when none does.
int FindService(const char* serviceId);

// The library's own service id, found by loading its own module and calling its GetServiceList.
std::string GetServiceGUID();

// Rewrites a short date format to a four-digit year: upper-cased; the run of "Y" from the first
// "Y" widened to four letters; without "Y" the date separator and "YYYY" are appended.
std::string RewriteShortDateFormat(const std::string& format, char dateSeparator);

} // namespace hub
