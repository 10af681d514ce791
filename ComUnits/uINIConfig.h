// Settings.ini: the folders, report period, e-mail and export options that the console's plug-ins
// share, with their defaults; every function reads the file afresh.
#pragma once

#include <string>

#include "outside/rtl/IniFiles.h"

namespace hub {

// Folder of the host executable (the folder part of /proc/self/exe), without a trailing "/".
std::string ExeFolder();
// Folder of the settings files and base of the default folders: the host executable's folder unless
// SetSettingsFolder chose another one (tests, a console run from a copy).
std::string SettingsFolder();
// An empty folder restores the host executable's folder.
void SetSettingsFolder(const std::string& folder);

// The folder with exactly one trailing "/".
std::string IncludeTrailingPathDelimiter(const std::string& folder);
// Creates the folder with all missing parents; a failure throws Exception naming the folder and the
// key, section and file it comes from.
void ForceFolder(const std::string& folder, const std::string& key, const std::string& section,
                 const std::string& fileName);

// Settings.ini in the settings folder.
TIniFile SettingsIni();

// The automatic-save sections of the document kinds, in their fixed order (index 0-18).
inline constexpr int kAutoSaveSectionCount = 19;
extern const char* const kAutoSaveSections[kAutoSaveSectionCount];

// Folder where a document kind is saved automatically ("Path" of its section; default: the
// executable's folder + "/Reports"); created when missing, returned with a trailing "/".
std::string GetAutoSavePath(int index);
// Base folder under which the runner saves reports (default: the "Path" of "FACT_AUTOSAVE");
// created when missing, returned with a trailing "/".
std::string GetAutoSaveFolder();
// Folder of workbooks being built (default: the executable's folder + "/ReportTemp/"); created
// when missing, returned with a trailing "/".
std::string GetRepTempFolder();
// Default report period: 0 the previous calendar month, 1 the current one; other values give 0.
int GetDefRepPeriod();
// Restore the period stored earlier on the same day.
bool GetCurrDay();
// Stored record selections in the database are used.
bool GetStoreSelect();
// Debug rule of the initial period: applies when both Apply and CAN are on.
bool GetDbgApply();
bool GetDbgLastPeriod();
bool GetDbgCan();
// Clear sent files after e-mail sending.
bool GetMailRecyClear();
// Pack files before sending.
bool GetMailToPack();
// Folder of files to send (default: the current directory + "/Out"); created when missing,
// returned with a trailing "/".
std::string GetSendRepFolder();
// Workbook format: 0 gives ".xlsx", any other value ".xlsm".
int GetExportType();
// The file name with its extension replaced by the one of GetExportType (appended when it has none).
std::string ChangeToExportExt(const std::string& fileName);

} // namespace hub
