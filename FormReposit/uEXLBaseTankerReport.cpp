/*
 * Sets up a report module that reads the main currency and decimal-place settings from the
 * schema's parameter package after the base initialisation, and keeps the standard dictionary's
 * fields in step with the bit mask of groups held in DictGroups. AddStandardDictionary compares
 * the entry names of the current and the new group sets, deletes the names that vanish, and then
 * lets WalkStdDictionary add or refresh the new set's entries. Entry values are built with
 * DefaultCurrency as it stands at that call. MakeFormatSource maps a format entry to a dataset
 * field by the entry's name.
 */
#include "FormReposit/uEXLBaseTankerReport.h"

#include <set>

#include "ComUnits/uOraFunctions.h"
#include "outside/rtl/SysUtils.h"

namespace hub {

void TEXLBaseTankerReport::InitModule() {
    TEXLBasePDComReportDM::InitModule();
    ReadSystemParameters();
}

// With the parameter package available, PARAM_PACK is asked first and PC_PARAM_PACK is the
// fallback. Without it, only PC_PARAM_PACK is asked. If the last try fails, the currency is "руб".
// The digit settings are read only when PARAM_PACK itself answered.
void TEXLBaseTankerReport::ReadSystemParameters() {
    bool paramPack = fIsParamPackAvailable(Session(), Schema());
    auto mainCurrency = [&](const std::string& package) {
        PARAM_PACK.SetPackageName(Schema() + "." + package);
        PARAM_PACK.SetSession(Session());
        return PARAM_PACK.ExecProc("GET_MAIN_MES").AsString();
    };
    try {
        try {
            DefaultCurrency = mainCurrency(paramPack ? "PARAM_PACK" : "PC_PARAM_PACK");
        } catch (const Exception&) {
            // Without the package the first try already was PC_PARAM_PACK, so it is not repeated;
            // the outer handler sets the default currency.
            if (!paramPack) throw;
            DefaultCurrency = mainCurrency("PC_PARAM_PACK");
            // The currency came from the fallback package, so the PARAM_PACK digit variables below
            // are skipped and the digit fields keep their values.
            paramPack = false;
        }
    } catch (const Exception&) {
        DefaultCurrency = "руб";
    }
    if (!paramPack) return;
    // Set again because the currency lambda may have left the package on PC_PARAM_PACK.
    PARAM_PACK.SetPackageName(Schema() + ".PARAM_PACK");
    DigitsAmount = PARAM_PACK.GetVariable("DIGITS_AFTER_POINT_AMOUNT").AsInteger();
    DigitsCurrency = PARAM_PACK.GetVariable("DIGITS_AFTER_POINT_CURRENCY").AsInteger();
    DigitsCost = PARAM_PACK.GetVariable("DIGITS_AFTER_POINT_COST").AsInteger();
}

void TEXLBaseTankerReport::RegisterDictionary() {
    TEXLBasePDComReportDM::RegisterDictionary();
    AddStandardDictionary(DictGroup(0) | DictGroup(1) | DictGroup(14));
}

// Bits outside kDictGroupsUsed are dropped from the mask for both adding and deleting.
void TEXLBaseTankerReport::WalkStdDictionary(TDictGroups mask, bool add) {
    mask &= kDictGroupsUsed;
    if (add) {
        // The groups join before the walk, so StdDictEntryIn judges each entry against a set that
        // already holds the mask's groups.
        DictGroups |= mask;
        for (const auto& entry : StdDictionaryTable())
            if ((mask & DictGroup(entry.Group)) && StdDictEntryIn(entry, DictGroups))
                AddResFieldToDict(entry.Name, StdDictionaryValue(entry.Name, *entry.Text, DefaultCurrency));
    } else {
        for (const auto& entry : StdDictionaryTable())
            if (mask & DictGroup(entry.Group)) DelResFieldToDict(entry.Name);
        // The groups leave only after their entries are gone.
        DictGroups &= ~mask;
    }
}

void TEXLBaseTankerReport::AddStandardDictionary(TDictGroups mask) {
    mask &= kDictGroupsUsed;
    TDictGroups current = DictGroups & kDictGroupsUsed;
    // The entries the new set no longer holds go first: those of the groups that leave, and the
    // grouped and total entries whose modifier group leaves.
    auto before = StdDictionaryNames(current);
    auto after = StdDictionaryNames(mask);
    std::set<std::string> kept(after.begin(), after.end());
    for (const auto& name : before)
        if (!kept.count(name)) DelResFieldToDict(name);
    // Clears the groups that were held but are not in the mask. For example, current 0b011 and
    // mask 0b110 clear bit 0; the walk then refreshes bit 1 and adds bit 2.
    DictGroups &= ~(current & ~mask);
    WalkStdDictionary(mask, true);
}

// Strips ResPrefix, then FmtPrefix, and then everything up to the first underscore. A base of
// "POS" tries POS_FullName, POS_Name, POS_Caption and POS in that order, taking the first field
// the dataset has.
db::TField* TEXLBaseTankerReport::MakeFormatSource(xlsx::TEXLDictionaryItem& item) {
    db::TDataSet* ds = EXLReport->DataSet();
    if (ds == nullptr) return nullptr;
    // The std::min keeps the start within the name, so a name shorter than the prefix gives "" and
    // substr does not throw.
    std::string name = item.FieldName.substr(std::min(item.FieldName.size(), ResPrefix.size()));
    std::string plain = name.substr(std::min(name.size(), FmtPrefix.size()));
    auto underscore = plain.find('_');
    std::string base = underscore == std::string::npos ? plain : plain.substr(underscore + 1);
    for (const std::string& candidate : {base + "_FullName", base + "_Name", base + "_Caption", base})
        if (db::TField* field = ds->FindField(candidate)) return field;
    // No field: the entry shows the plain caption of the same name.
    if (auto* plainItem = EXLReport->Dictionary().FindField(ResPrefix + plain)) item.Value = plainItem->Value;
    return nullptr;
}

} // namespace hub
