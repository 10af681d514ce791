// ComFormGFG.INI: the per-form settings of the windows (saved sort orders, the last report period,
// generic form settings, the report settings control) and the initial report period.
#pragma once

#include <optional>
#include <string>

#include "outside/rtl/DateUtils.h"
#include "outside/rtl/IniFiles.h"
#include "outside/rtl/Variant.h"

namespace hub {

// ComFormGFG.INI in the settings folder (see SettingsFolder).
TIniFile ComFormGFGIni();

// File name (without folder) of the library or program that holds this code: the module part of
// the form sections.
std::string ModuleFileName();

// Section of a form: form name in upper case + "/" + module file name + "/" + kind, kind being
// "OrderBy", "Period", "Settings" or "ReportSettings". An empty module means ModuleFileName().
std::string FormSection(const std::string& form, const std::string& kind, const std::string& module = "");

// Saved sort orders of a form's grids. A read reports whether the key exists and leaves the value
// empty when it does not. The "Def" forms address the key grid name + "_def".
bool ReadOrderBy(const std::string& form, const std::string& key, std::string& value);
void WriteOrderBy(const std::string& form, const std::string& key, const std::string& value);
void DeleteOrderBy(const std::string& form, const std::string& key);
bool ReadOrderByDef(const std::string& form, const std::string& gridName, std::string& value);
void WriteOrderByDef(const std::string& form, const std::string& gridName, const std::string& value);
void DeleteOrderByDef(const std::string& form, const std::string& gridName);
// Whether the form's sort orders are saved ("SAVE" of section form + "_ORDERBY"; default true).
bool GetSaveOrderBy(const std::string& form);
void SetSaveOrderBy(const std::string& form, bool save);

// A report period: start DT1 and end DT2.
struct TReportPeriod {
    TDateTime DT1 = 0;
    TDateTime DT2 = 0;
};

// The period last used under the key ("STARTING", "ENDING"; 0 when absent) and the day the window
// was closed ("CLOSING"). WritePeriod stores all three in one rewrite of the file.
void WritePeriod(const std::string& key, const TReportPeriod& period, TDateTime closingDay);
TReportPeriod ReadPeriod(const std::string& key);
TDateTime ReadClosingDate(const std::string& key);
// True when the stored "CLOSING" day is the day of now.
bool IsClosedToday(const std::string& key, TDateTime now);

// The calendar month before now's (defRepPeriod 0) or now's own (1), from its first moment to the
// last second of its last day.
TReportPeriod DefaultReportPeriod(int defRepPeriod, TDateTime now);
// The period a report window shows when it opens, for the key of its "Period" section:
// 1. debug rule ("CAN" and "Apply" on): with "LastPeriod" on, the stored period when both ends are set;
// 2. otherwise, with "CurrDay" on and the window closed today, the stored period when both ends are set;
// 3. otherwise DefaultReportPeriod(GetDefRepPeriod(), now).
// A settings value that cannot be read is shown as a warning and the next rule applies, so the
// window always opens.
TReportPeriod InitialReportPeriod(const std::string& key, TDateTime now);

// A generic form setting in the form's "Settings" section (module as for FormSection). Strings,
// date-times and Booleans keep their type; any other number is stored as a float with "." whatever
// the locale. Another type of value is refused with an error message and nothing is written.
void SetSetting(const std::string& form, const std::string& module, const std::string& key, const Variant& value);
// Reads the key with the type of the default; the default when the key is absent. An integer
// default gives an integer when the stored number is whole. A default of another type shows an
// error message and is returned.
Variant GetSetting(const std::string& form, const std::string& module, const std::string& key, const Variant& def);

// The stored state of the window's report settings control ("ReportSettings" section). Absent
// values are not there; on saving, an absent "Shrt" or "AtAdr" (its option off) is deleted.
struct TReportSettingsValues {
    std::optional<std::string> ELst;
    std::optional<std::string> EInd;
    std::optional<std::string> Shrt;
    std::optional<std::string> AtAdr;
    // The fixed-address folder of the e-mail mode (kept as the list and index are).
    std::optional<std::string> EFldr;
};
TReportSettingsValues LoadReportSettings(const std::string& form);
void SaveReportSettings(const std::string& form, const TReportSettingsValues& values);

} // namespace hub
