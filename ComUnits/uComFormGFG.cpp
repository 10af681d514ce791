/*
 * Keeps each window's own settings in ComFormGFG.INI, under sections built from the upper-cased
 * form name, the file name of the module holding this code and a kind, so the same form in two
 * modules keeps separate values. Each function that touches the file opens it afresh and reads or
 * writes one section. Sort orders, the last report period with its closing day, typed generic
 * settings and the report settings control each have their own kind. InitialReportPeriod chains
 * rules through TryPeriodStep, reading Settings.ini flags and this file's Period section, and
 * falls back to a computed default.
 */
#include "ComUnits/uComFormGFG.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "ComUnits/uINIConfig.h"
#include "outside/rtl/Dialogs.h"
#include "outside/texts/uResourcePack.h"

namespace hub {

namespace {

const char* const kOrderBy = "OrderBy";
const char* const kPeriod = "Period";
const char* const kSettings = "Settings";
const char* const kReportSettings = "ReportSettings";

// Runs a step of the initial period; a settings value that cannot be read is shown and the step
// gives no result.
template <class F>
bool TryPeriodStep(F step) {
    // Only EIniFileError is caught; any other exception leaves the step and reaches the caller of
    // InitialReportPeriod.
    try {
        return step();
    } catch (const EIniFileError& e) {
        ShowWarning(e.Message() + "\n" + TranslateAplText(rstr_msg_DefaultPeriodUsed), TranslateAplText(rstrWarning));
        return false;
    }
}

} // namespace

// An empty settings folder, which happens when the executable's path could not be read, falls back
// to the current directory and gives "./ComFormGFG.INI".
TIniFile ComFormGFGIni() {
    std::string folder = SettingsFolder();
    return TIniFile((folder.empty() ? std::string(".") : folder) + "/ComFormGFG.INI");
}

std::string ModuleFileName() {
    Dl_info info{};
    // dladdr is asked about the address of this very function, so the answer names the shared
    // library or executable this code was linked into rather than the host program; on failure the
    // module part of every section becomes empty.
    if (::dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) == 0 || info.dli_fname == nullptr)
        return "";
    return std::filesystem::path(info.dli_fname).filename().string();
}

std::string FormSection(const std::string& form, const std::string& kind, const std::string& module) {
    // Example: form "Orders", kind "OrderBy", an empty module and this code in libx.so give
    // "ORDERS/libx.so/OrderBy".
    return AnsiUpperCase(form) + "/" + (module.empty() ? ModuleFileName() : module) + "/" + kind;
}

bool ReadOrderBy(const std::string& form, const std::string& key, std::string& value) {
    TIniFile ini = ComFormGFGIni();
    std::string section = FormSection(form, kOrderBy);
    // The value is cleared first so that a caller sees an empty string when the key is absent;
    // ValueExists tells an absent key from one stored with an empty value.
    value.clear();
    if (!ini.ValueExists(section, key))
        return false;
    value = ini.ReadString(section, key, "");
    return true;
}

void WriteOrderBy(const std::string& form, const std::string& key, const std::string& value) {
    ComFormGFGIni().WriteString(FormSection(form, kOrderBy), key, value);
}

void DeleteOrderBy(const std::string& form, const std::string& key) {
    ComFormGFGIni().DeleteKey(FormSection(form, kOrderBy), key);
}

bool ReadOrderByDef(const std::string& form, const std::string& gridName, std::string& value) {
    return ReadOrderBy(form, gridName + "_def", value);
}

void WriteOrderByDef(const std::string& form, const std::string& gridName, const std::string& value) {
    WriteOrderBy(form, gridName + "_def", value);
}

void DeleteOrderByDef(const std::string& form, const std::string& gridName) {
    DeleteOrderBy(form, gridName + "_def");
}

bool GetSaveOrderBy(const std::string& form) {
    // Unlike FormSection, this section has no module part, so the flag is shared by the form in
    // every module.
    return ComFormGFGIni().ReadBool(AnsiUpperCase(form) + "_ORDERBY", "SAVE", true);
}

void SetSaveOrderBy(const std::string& form, bool save) {
    ComFormGFGIni().WriteBool(AnsiUpperCase(form) + "_ORDERBY", "SAVE", save);
}

void WritePeriod(const std::string& key, const TReportPeriod& period, TDateTime closingDay) {
    ComFormGFGIni().WriteValues(FormSection(key, kPeriod),
                                {{"STARTING", TIniFile::DateTimeText(period.DT1)},
                                 {"ENDING", TIniFile::DateTimeText(period.DT2)},
                                 {"CLOSING", TIniFile::DateText(closingDay)}});
}

TReportPeriod ReadPeriod(const std::string& key) {
    TIniFile ini = ComFormGFGIni();
    std::string section = FormSection(key, kPeriod);
    TReportPeriod period;
    period.DT1 = ini.ReadDateTime(section, "STARTING", 0);
    period.DT2 = ini.ReadDateTime(section, "ENDING", 0);
    return period;
}

TDateTime ReadClosingDate(const std::string& key) {
    return ComFormGFGIni().ReadDate(FormSection(key, kPeriod), "CLOSING", 0);
}

// DateOf strips the time of day from now, so any moment of the closing day matches and the day
// after does not.
bool IsClosedToday(const std::string& key, TDateTime now) { return ReadClosingDate(key) == DateOf(now); }

TReportPeriod DefaultReportPeriod(int defRepPeriod, TDateTime now) {
    // Any value other than 1 picks the previous month. Stepping back from the first of the month
    // means the month step never has to clamp a day such as the 31st.
    TDateTime month = defRepPeriod == 1 ? now : IncMonth(StartOfTheMonth(now), -1);
    return {StartOfTheMonth(month), EndOfTheMonth(month)};
}

TReportPeriod InitialReportPeriod(const std::string& key, TDateTime now) {
    TReportPeriod period;
    // The lambda stores what it reads into period as a side effect and only reports whether both
    // ends are non-zero. Because of &&, it runs, and the file is read, only when every flag before
    // it is on.
    auto stored = [&] {
        period = ReadPeriod(key);
        return period.DT1 != 0 && period.DT2 != 0;
    };
    // Each rule that gives no result hands over to the next one.
    if (TryPeriodStep([&] { return GetDbgCan() && GetDbgApply() && GetDbgLastPeriod() && stored(); }))
        return period;
    if (TryPeriodStep([&] { return GetCurrDay() && IsClosedToday(key, now) && stored(); }))
        return period;
    int defRepPeriod = 0;
    // When the setting cannot be read, defRepPeriod stays 0 and the previous month is used; the
    // result of this step is ignored.
    TryPeriodStep([&] {
        defRepPeriod = GetDefRepPeriod();
        return true;
    });
    return DefaultReportPeriod(defRepPeriod, now);
}

void SetSetting(const std::string& form, const std::string& module, const std::string& key, const Variant& value) {
    TIniFile ini = ComFormGFGIni();
    std::string section = FormSection(form, kSettings, module);
    // The tests run in this order, so a value that passes more than one of them is stored by the
    // first that matches.
    if (value.IsString())
        ini.WriteString(section, key, value.RawString());
    else if (value.IsDate())
        ini.WriteDateTime(section, key, value.AsDateTime());
    else if (value.IsBoolean())
        ini.WriteBool(section, key, value.AsBoolean());
    else if (value.IsNumeric())
        ini.WriteFloat(section, key, value.AsFloat()); // always with "."
    else
        ShowError("uComFormGFG.SetSetting:\r\nSection: " + section + "\r\n" + "Key: " + key + "\r\n" +
                      "Incorrect type of written value",
                  "Error");
}

Variant GetSetting(const std::string& form, const std::string& module, const std::string& key, const Variant& def) {
    TIniFile ini = ComFormGFGIni();
    std::string section = FormSection(form, kSettings, module);
    if (!def.IsString() && !def.IsDate() && !def.IsBoolean() && !def.IsNumeric()) {
        ShowError("uComFormGFG.GetSetting\nсекция: " + section + "\n" + "ключ: " + key + "\n" +
                      "Неверный тип считываемого значения: <" + VarTypeName(def.VarType()) + ">",
                  "Ошибка:");
        return def;
    }
    if (!ini.ValueExists(section, key))
        return def;
    if (def.IsString())
        return Variant::Typed(def.VarType(), ini.ReadString(section, key, def.RawString()));
    if (def.IsDate())
        return Variant::Date(ini.ReadDateTime(section, key, def.AsDateTime()));
    if (def.IsBoolean())
        return Variant(ini.ReadBool(section, key, def.AsBoolean()));
    double value = ini.ReadFloat(section, key, def.AsFloat());
    // An ordinal default turns a whole stored number back into an integer. Below 9.2e18 in size
    // the cast to int64_t cannot overflow, and values within the 32-bit range come back as int.
    // Examples: 42 with an int default gives int 42, 3000000000 gives int64_t, and 2.5 stays a
    // double.
    if (def.IsOrdinal() && std::trunc(value) == value && std::fabs(value) < 9.2e18) {
        auto whole = static_cast<int64_t>(value);
        if (whole >= INT32_MIN && whole <= INT32_MAX)
            return Variant(static_cast<int>(whole));
        return Variant(whole);
    }
    return Variant(value);
}

TReportSettingsValues LoadReportSettings(const std::string& form) {
    TIniFile ini = ComFormGFGIni();
    std::string section = FormSection(form, kReportSettings);
    TReportSettingsValues values;
    // An absent key leaves the optional empty, so the caller can tell it apart from a key stored
    // with an empty value.
    auto read = [&](const char* key, std::optional<std::string>& value) {
        if (ini.ValueExists(section, key))
            value = ini.ReadString(section, key, "");
    };
    read("ELst", values.ELst);
    read("EInd", values.EInd);
    read("Shrt", values.Shrt);
    read("AtAdr", values.AtAdr);
    read("EFldr", values.EFldr);
    return values;
}

void SaveReportSettings(const std::string& form, const TReportSettingsValues& values) {
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    // The list and index are kept as they were when the control gives none.
    if (values.ELst)
        changes.emplace_back("ELst", values.ELst);
    if (values.EInd)
        changes.emplace_back("EInd", values.EInd);
    // Shrt and AtAdr are always passed, so an empty optional for either one removes its key. An
    // absent EFldr is skipped like the list and index, so the stored value stays.
    changes.emplace_back("Shrt", values.Shrt);
    changes.emplace_back("AtAdr", values.AtAdr);
    if (values.EFldr)
        changes.emplace_back("EFldr", values.EFldr);
    ComFormGFGIni().WriteValues(FormSection(form, kReportSettings), changes);
}

} // namespace hub
