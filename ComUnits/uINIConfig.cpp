/*
 * Locates Settings.ini and reads the options the plug-ins share; each option getter opens the file
 * afresh and supplies its own default. The settings folder is the executable's folder unless
 * SetSettingsFolder stored an override in a process-wide static. Folder getters go through
 * ReadFolder or the same steps: trim the value, fall back to a default, add the trailing "/" and
 * create the folder with ForceFolder, which throws when it cannot.
 */
#include "ComUnits/uINIConfig.h"

#include <filesystem>
#include <system_error>

#include "outside/texts/uResourcePack.h"

namespace hub {

namespace fs = std::filesystem;

namespace {

// A function-local static is initialized on first use, so the override works even when it is
// called from other static initializers.
std::string& SettingsFolderOverride() {
    static std::string folder;
    return folder;
}

const char* const kComSettings = "COM_SETTINGS";
const char* const kDbgSettings = "DBG_SETTINGS";
const char* const kEMail = "E-MAIL";
const char* const kExportSettings = "EXPORT_SETTINGS";

// The folder a key names, or the default when the key is absent or empty (an empty folder would
// otherwise turn into the root "/"); created and returned with a trailing "/".
std::string ReadFolder(const std::string& section, const std::string& key, const std::string& def) {
    TIniFile ini = SettingsIni();
    std::string folder = Trim(ini.ReadString(section, key, ""));
    if (folder.empty())
        folder = def;
    folder = IncludeTrailingPathDelimiter(folder);
    ForceFolder(folder, key, section, ini.FileName());
    return folder;
}

} // namespace

const char* const kAutoSaveSections[kAutoSaveSectionCount] = {
    "FACT_AUTOSAVE",          "NAKL_AUTOSAVE",        "ACCOUNT_AUTOSAVE",        "AGENT_AUTOSAVE",
    "DECAGENT_AUTOSAVE",      "INVOICEUKR_AUTOSAVE",  "KAZAKHINVOICE_AUTOSAVE",  "BASHINVOICE_AUTOSAVE",
    "PREPINVOICE_AUTOSAVE",   "ACCEPTANCEREP_AUTOSAVE", "ACTSERVICES_AUTOSAVE",  "MUTSETTL_AUTOSAVE",
    "CHECKACT_AUTOSAVE",      "ACTSALE_AUTOSAVE",     "CHECKACT2_AUTOSAVE",      "ACCEPTANCEREP2_AUTOSAVE",
    "COMMISSION_AUTOSAVE",    "CDRBLNC_AUTOSAVE",     "ACCEPTANCEREP3_AUTOSAVE",
};

std::string ExeFolder() {
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running executable. When it cannot be read, the
    // folder is empty and SettingsIni falls back to the current directory.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "";
    return exe.parent_path().string();
}

std::string SettingsFolder() {
    const std::string& chosen = SettingsFolderOverride();
    if (!chosen.empty())
        return chosen;
    return ExeFolder();
}

void SetSettingsFolder(const std::string& folder) {
    std::string f = folder;
    // Trailing slashes are stripped but a lone "/" is kept, so "/tmp/s//" becomes "/tmp/s". An
    // empty string clears the override.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    SettingsFolderOverride() = f;
}

std::string IncludeTrailingPathDelimiter(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + "/";
}

void ForceFolder(const std::string& folder, const std::string& key, const std::string& section,
                 const std::string& fileName) {
    std::error_code ec;
    // create_directories reports no error when the folder already exists, so the is_directory test
    // is what catches a path that exists as a plain file.
    fs::create_directories(fs::path(folder), ec);
    if (!ec && !fs::is_directory(fs::path(folder), ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        throw Exception(Format(TranslateAplText(rstr_fmtmsg_CannotCreateFolder).c_str(), folder.c_str(), key.c_str(),
                               section.c_str(), fileName.c_str(), ec.message().c_str()));
}

TIniFile SettingsIni() {
    std::string folder = SettingsFolder();
    return TIniFile((folder.empty() ? std::string(".") : folder) + "/Settings.ini");
}

std::string GetAutoSavePath(int index) {
    Assert(index >= 0 && index < kAutoSaveSectionCount,
           Format("uINIConfig.GetAutoSavePath: index %d is outside 0..%d", index, kAutoSaveSectionCount - 1));
    std::string base = SettingsFolder();
    return ReadFolder(kAutoSaveSections[index], "Path", (base.empty() ? std::string(".") : base) + "/Reports");
}

std::string GetAutoSaveFolder() {
    TIniFile ini = SettingsIni();
    std::string folder = Trim(ini.ReadString(kComSettings, "AutoSaveFolder", ""));
    // Without its own value, the base folder is the folder of index 0, FACT_AUTOSAVE.
    if (folder.empty())
        return GetAutoSavePath(0);
    folder = IncludeTrailingPathDelimiter(folder);
    ForceFolder(folder, "AutoSaveFolder", kComSettings, ini.FileName());
    return folder;
}

std::string GetRepTempFolder() {
    // SettingsFolder has no trailing slash, so one is added before "ReportTemp/".
    std::string def = IncludeTrailingPathDelimiter(SettingsFolder());
    def.append("ReportTemp/");
    return ReadFolder(kComSettings, "RepTempFldr", def);
}

int GetDefRepPeriod() {
    int value = SettingsIni().ReadInteger(kComSettings, "DefRepPeriod", 0);
    // Any stored value other than 1 gives 0, the previous month.
    return value == 1 ? 1 : 0;
}

bool GetCurrDay() { return SettingsIni().ReadBool(kComSettings, "CurrDay", false); }
bool GetStoreSelect() { return SettingsIni().ReadBool(kComSettings, "StoreSelect", true); }
bool GetDbgApply() { return SettingsIni().ReadBool(kDbgSettings, "Apply", false); }
bool GetDbgLastPeriod() { return SettingsIni().ReadBool(kDbgSettings, "LastPeriod", false); }
bool GetDbgCan() { return SettingsIni().ReadBool(kDbgSettings, "CAN", false); }
bool GetMailRecyClear() { return SettingsIni().ReadBool(kEMail, "RecyClear", true); }
bool GetMailToPack() { return SettingsIni().ReadBool(kEMail, "ToPack", true); }

std::string GetSendRepFolder() {
    std::error_code ec;
    std::string current = fs::current_path(ec).string();
    // A failed or empty current path falls back to ".", which gives the default "./Out".
    if (ec || current.empty())
        current.assign(1, '.');
    std::string def = IncludeTrailingPathDelimiter(current);
    def.append("Out");
    return ReadFolder(kEMail, "SendRepFldr", def);
}

int GetExportType() { return SettingsIni().ReadInteger(kExportSettings, "Export_Type", 0); }

std::string ChangeToExportExt(const std::string& fileName) {
    // The workbook is Office Open XML either way; ".xls" on it would make spreadsheet programs warn.
    const char* ext = GetExportType() == 0 ? ".xlsx" : ".xlsm";
    // A dot counts as the extension only when it comes after the last slash. With type 0,
    // "a/b.xls" becomes "a/b.xlsx", while "dir.v2/report" gets ".xlsx" appended.
    size_t slash = fileName.rfind('/');
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

} // namespace hub
